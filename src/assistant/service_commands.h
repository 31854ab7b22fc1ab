// Small service commands of the document assistant, thin wrappers over one backend request or one local facility:
// which company the assistant works for, the daily legal news, the backend's health, OCR costs and providers, the
// documents the backend has indexed, and citation links (resolved, or opened in the browser).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/backend_client.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "records/fields.h"
#include "shell_services/url_opener.h"

namespace sokara::assistant {

struct RagHealth {
  std::string status;
  std::string qdrant_url;
  bool openrouter_configured = false;
  int64_t documents = 0;
  std::optional<bool> redis_ok;
  std::optional<std::string> job_worker_mode;
  static constexpr const char* kRecordName = "RagHealth";
  static auto fields() {
    using records::field;
    using H = RagHealth;
    return std::make_tuple(field("status", &H::status), field("qdrant_url", &H::qdrant_url),
                           field("openrouter_configured", &H::openrouter_configured), field("documents", &H::documents),
                           field("redis_ok", &H::redis_ok), field("job_worker_mode", &H::job_worker_mode));
  }
};

struct RagOcrProvider {
  std::string id;
  std::string name;
  bool configured = false;
  static constexpr const char* kRecordName = "RagOcrProvider";
  static auto fields() {
    using records::field;
    return std::make_tuple(field("id", &RagOcrProvider::id), field("name", &RagOcrProvider::name),
                           field("configured", &RagOcrProvider::configured));
  }
};

struct RagOcrProviders {
  std::vector<RagOcrProvider> providers;
  std::string default_provider;
  static constexpr const char* kRecordName = "RagOcrProviders";
  static auto fields() {
    using records::field;
    return std::make_tuple(field("providers", &RagOcrProviders::providers),
                           field("default_provider", &RagOcrProviders::default_provider));
  }
};

// `rag_set_active_company`: the company the assistant now works for, none when cleared.
struct ActiveCompany {
  std::optional<std::string> mst{};
  static constexpr const char* kRecordName = "ActiveCompany";
  static auto fields() { return std::make_tuple(records::field("mst", &ActiveCompany::mst, records::tax_code())); }
};

// `rag_open_external_url`: the address the browser was asked to open, once resolved.
struct OpenedUrl {
  std::string url{};
  static constexpr const char* kRecordName = "OpenedUrl";
  static auto fields() { return std::make_tuple(records::field("url", &OpenedUrl::url)); }
};

struct RagIndexedDocument {
  std::string doc_id;
  std::string title;
  std::string status;
  static constexpr const char* kRecordName = "RagIndexedDocument";
  static auto fields() {
    using records::field;
    return std::make_tuple(field("doc_id", &RagIndexedDocument::doc_id), field("title", &RagIndexedDocument::title),
                           field("status", &RagIndexedDocument::status));
  }
};

// One item of the daily news, as the backend sent it (see RagDailyUpdates).
struct RagNewsItem {
  std::optional<std::string> id{};
  std::optional<std::string> published_at{};
  std::optional<std::string> source_domain{};
  std::optional<std::string> summary{};
  std::optional<std::string> title{};
  std::optional<std::string> url{};
  records::OtherKeys other_keys{};
  static constexpr const char* kRecordName = "RagNewsItem";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &RagNewsItem::other_keys;
  static auto fields() {
    using records::field;
    using N = RagNewsItem;
    return std::make_tuple(field("id", &N::id).omitted_when_none(),
                           field("published_at", &N::published_at).omitted_when_none(),
                           field("source_domain", &N::source_domain).omitted_when_none(),
                           field("summary", &N::summary).omitted_when_none(),
                           field("title", &N::title).omitted_when_none(), field("url", &N::url).omitted_when_none());
  }
};

// `rag_daily_updates`: the backend's digest relayed as it came (records::read_relayed): the keys the news menu reads
// are declared, each absent when the backend left it out or sent another kind of value (an id as a number, a
// fractional total), and every other key passes through unchanged.
struct RagDailyUpdates {
  std::optional<std::string> digest_date{};
  std::optional<std::vector<RagNewsItem>> items{};
  std::optional<int64_t> total{};
  records::OtherKeys other_keys{};
  static constexpr const char* kRecordName = "RagDailyUpdates";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &RagDailyUpdates::other_keys;
  static auto fields() {
    using records::field;
    using D = RagDailyUpdates;
    return std::make_tuple(field("digest_date", &D::digest_date).omitted_when_none(),
                           field("items", &D::items).omitted_when_none(),
                           field("total", &D::total).omitted_when_none());
  }
};

// Records `mst` trimmed of Unicode white space as the active company (blank or absent clears it) and answers
// {"mst": the recorded text or null}. Never fails.
records::ApiReply<ActiveCompany> rag_set_active_company(const AppState& state, const std::optional<std::string>& mst);

// The query of the daily news request: date absent → "today" (an empty one is sent as it is), page absent or 0 → 1,
// size absent → 20, 0 → 1, above 50 → 50.
std::string daily_updates_path(const std::optional<std::string>& date, std::optional<uint32_t> page,
                               std::optional<uint32_t> size);

// GET /rag/updates with that query; answers the backend's reply unchanged (a reply that is no object as it came,
// none of the declared keys then present). A failed request is the error (the call is rejected with it).
Result<records::ApiReply<RagDailyUpdates>> rag_daily_updates(const RagBackend& backend,
                                                             const std::optional<std::string>& date,
                                                             std::optional<uint32_t> page,
                                                             std::optional<uint32_t> size);

// GET /rag/health as a RagHealth. A failure whose text holds "403" or "422" answers the failure envelope; any other
// failure answers success with the status "unreachable: " and the text, so the front end shows a state, not an error.
records::ApiReply<RagHealth> rag_health(const RagBackend& backend);

// GET /ocr/costs, the reply unchanged; a failure answers the failure envelope.
records::ApiResponse rag_ocr_costs(const RagBackend& backend);

// GET /ocr/providers as RagOcrProviders (providers without an id left out); a failure answers the failure envelope.
records::ApiReply<RagOcrProviders> rag_ocr_providers(const RagBackend& backend);

// The citation link as an absolute address; a blank link rejects the call with "Thiếu URL".
Result<records::ApiReply<std::string>> rag_resolve_citation_url(const RagBackend& backend, const std::string& url);

// Opens the resolved link with the desktop's default handler and answers {"url": the link}. Only http and https
// addresses are opened; anything else, or an opener that fails, rejects the call with "Không mở được trình duyệt: "
// and the reason.
Result<records::ApiReply<OpenedUrl>> rag_open_external_url(const RagBackend& backend, shell_services::UrlOpener& opener,
                                                           const std::string& url);

// Every document the backend has indexed (GET /rag/documents, page after page, at most kMaxListPages pages); a
// failed page rejects the call.
Result<records::ApiReply<std::vector<RagIndexedDocument>>> rag_list_indexed_documents(const RagBackend& backend);

}  // namespace sokara::assistant
