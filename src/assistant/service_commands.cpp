/*
 * Runs the assistant's small commands: most send a GET through the `RagBackend` passed in and
 * reshape the JSON reply into a record inside an API envelope. Failures travel by two routes.
 * Commands returning `Result` hand the error back to reject the call, while those returning a bare
 * `ApiReply` or `ApiResponse` put it inside the envelope. The only state kept between calls is the
 * active company in `AppState`, guarded by its own mutex.
 */
#include "assistant/service_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "assistant/answer_records.h"
#include "assistant/backend_client.h"
#include "core/utf8.h"
#include "shell_services/addresses.h"

namespace sokara::assistant {

records::ApiReply<ActiveCompany> rag_set_active_company(const AppState& state, const std::optional<std::string>& mst) {
  std::optional<std::string> value;
  if (mst) {
    std::string_view trimmed = trim_unicode_space(*mst);
    // `trimmed` is a view into the caller's string, so the text is copied into an owned string
    // before it is stored beyond this call.
    if (!trimmed.empty()) value = std::string(trimmed);
  }
  {
    // The lock covers just the assignment. The answer is built from the local `value`, so it
    // reports what this call stored even if another thread overwrites the shared value right
    // after.
    std::lock_guard lock(state.rag_active_mst->mu);
    state.rag_active_mst->value = value;
  }
  return records::api_ok_record(ActiveCompany{.mst = value});
}

std::string daily_updates_path(const std::optional<std::string>& date, std::optional<uint32_t> page,
                               std::optional<uint32_t> size) {
  const std::string day = date.value_or("today");
  // `*page` is read only when the page is present and nonzero, because an absent page becomes 0
  // and takes the first branch.
  const uint32_t page_no = page.value_or(0) == 0 ? 1 : *page;
  const uint32_t page_size = std::clamp<uint32_t>(size.value_or(20), 1, 50);
  // The date is the one free-text part of the query, so it alone is encoded. With no date, page 0
  // and size 80 the path is /rag/updates?date=today&page=1&size=50.
  return fmt::format("/rag/updates?date={}&page={}&size={}", percent_encode(day), page_no, page_size);
}

Result<records::ApiReply<RagDailyUpdates>> rag_daily_updates(const RagBackend& backend,
                                                             const std::optional<std::string>& date,
                                                             std::optional<uint32_t> page,
                                                             std::optional<uint32_t> size) {
  auto reply = rag_http_get(backend, daily_updates_path(date, page, size));
  if (!reply) return reply.err();
  if (!reply->is_object()) return records::ApiReply<RagDailyUpdates>{records::api_ok_free(*reply)};
  return records::api_ok_record(records::read_relayed<RagDailyUpdates>(*reply));
}

namespace {

// The pointer refers into `value` and must not outlive it. Null means a missing key or a
// non-object; a key holding JSON null still gives a pointer, so callers check the kind themselves.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Only a real JSON boolean counts: 1 or "true" gives none, which lets the caller choose between a
// default and "not known".
std::optional<bool> flag_member(const Json& value, const char* key) {
  const Json* m = member(value, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

}  // namespace

records::ApiReply<RagHealth> rag_health(const RagBackend& backend) {
  RagCall call = rag_http_call(backend, "GET", "/rag/health");
  Result<Json>& reply = call.result;
  if (!reply) {
    // The choice rests on the numeric status of the refusal, which is why this command uses
    // `rag_http_call` and not `rag_http_get`.
    if (call.refused_status == 403 || call.refused_status == 422) {
      return records::ApiReply<RagHealth>::failure(reply.err());
    }
    // Here `redis_ok` is a definite false, whereas a reply that arrives without that flag leaves
    // it none.
    return records::api_ok_record(RagHealth{.status = "unreachable: " + reply.error(),
                                            .qdrant_url = "",
                                            .openrouter_configured = false,
                                            .documents = 0,
                                            .redis_ok = false,
                                            .job_worker_mode = std::nullopt});
  }
  const Json* documents = member(*reply, "documents");
  const int64_t count = documents ? json_int64(*documents).value_or(0) : 0;
  return records::api_ok_record(
      RagHealth{.status = json_field_text(*reply, "status"),
                .qdrant_url = json_field_text(*reply, "qdrant_url"),
                .openrouter_configured = flag_member(*reply, "openrouter_configured").value_or(false),
                .documents = count,
                .redis_ok = flag_member(*reply, "redis_ok"),
                .job_worker_mode = json_opt_string(*reply, "job_worker_mode")});
}

records::ApiResponse rag_ocr_costs(const RagBackend& backend) {
  auto reply = rag_http_get(backend, "/ocr/costs");
  if (!reply) return records::api_error(reply.err());
  return records::api_ok_free(*reply);
}

records::ApiReply<RagOcrProviders> rag_ocr_providers(const RagBackend& backend) {
  auto reply = rag_http_get(backend, "/ocr/providers");
  if (!reply) return records::ApiReply<RagOcrProviders>::failure(reply.err());
  RagOcrProviders out;
  const Json* providers = member(*reply, "providers");
  // A missing or non-array list is not an error: the answer succeeds with no providers.
  if (providers && providers->is_array()) {
    for (const Json& p : *providers) {
      std::string id = json_field_text(p, "id");
      if (id.empty()) continue;
      out.providers.push_back(
          RagOcrProvider{std::move(id), json_field_text(p, "name"), flag_member(p, "configured").value_or(false)});
    }
  }
  out.default_provider = json_field_text(*reply, "default_provider");
  return records::api_ok_record(out);
}

Result<records::ApiReply<std::string>> rag_resolve_citation_url(const RagBackend& backend, const std::string& url) {
  auto resolved = resolve_citation_url(backend, url);
  if (!resolved) return resolved.err();
  return records::api_ok_record(*resolved);
}

Result<records::ApiReply<OpenedUrl>> rag_open_external_url(const RagBackend& backend, shell_services::UrlOpener& opener,
                                                           const std::string& url) {
  auto resolved = resolve_citation_url(backend, url);
  if (!resolved) return resolved.err();
  // The scheme is tested on the resolved address, the same string the opener receives, so this
  // must stay after the resolving step and before `open`.
  const std::string scheme = shell_services::uri_scheme(*resolved);
  if (scheme != "http" && scheme != "https") {
    return Err::invalid_input("Không mở được trình duyệt: chỉ mở được địa chỉ http hoặc https");
  }
  if (auto st = opener.open(*resolved); !st) return Err::failed("Không mở được trình duyệt: " + st.error());
  return records::api_ok_record(OpenedUrl{.url = *resolved});
}

Result<records::ApiReply<std::vector<RagIndexedDocument>>> rag_list_indexed_documents(const RagBackend& backend) {
  auto items = rag_list_pages(backend, "/rag/documents");
  if (!items) return items.err();
  std::vector<RagIndexedDocument> rows;
  rows.reserve(items->size());
  for (const Json& item : *items) {
    // One row per item, in backend order; unlike the OCR providers, items with an empty id are
    // kept.
    rows.push_back(RagIndexedDocument{json_field_text(item, "doc_id"), json_field_text(item, "title"),
                                      json_field_text(item, "status")});
  }
  return records::api_ok_record(rows);
}

}  // namespace sokara::assistant
