// The document assistant's client of the service backend: backend paths under /api/v1, JSON requests that carry
// the client's identification, a 90-second limit per call, and the error texts callers show or pass on.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/install_settings.h"
#include "core/json.h"
#include "core/result.h"

namespace sokara::assistant {

// Where the service backend is and how long an exchange with it may last, from connecting until the last byte of
// the reply. Built from the installation settings; tests shorten the limits.
struct RagBackend {
  std::string base_url;  // scheme and host, no path and no trailing "/"
  std::chrono::milliseconds call_limit{std::chrono::seconds(90)};     // one JSON call
  std::chrono::milliseconds stream_limit{std::chrono::seconds(300)};  // one streamed answer
};

RagBackend rag_backend(const InstallSettings& settings);

// The header and value that identify this client on every request.
inline constexpr const char* kAppIdHeader = "X-App-Id";
inline constexpr const char* kAppIdValue = "sokara-rag";

// `path` trimmed, under "/api/v1" unless it already starts with "/api/v1/"; a query is carried along unchanged.
std::string rag_api_path(std::string_view path);

// One JSON call to the backend: the reply's JSON (null for an empty 2xx body), or the error text: "Không kết nối
// được RAG backend: …" when no reply came, kCutReplyPrefix and the cause for a 2xx body cut short, "HTTP {status} |
// detail={body or (empty body)}" outside 2xx, "Không parse được phản hồi RAG: …" for a 2xx body that is not JSON
// (read under the shared limits of size and depth).
Result<Json> rag_http_json(const RagBackend& backend, std::string_view method, std::string_view path,
                           const std::optional<Json>& body = std::nullopt);

// The error of a 2xx reply whose body broke off before its end (connection closed, time-out, size limit).
inline constexpr const char* kCutReplyPrefix = "Không đọc hết phản hồi RAG: ";

// `rag_http_json` with GET and no body.
Result<Json> rag_http_get(const RagBackend& backend, std::string_view path);

// A citation link as an absolute address: an "http://" or "https://" link unchanged, anything else as a path of the
// backend's API; "Thiếu URL" when the link is blank.
Result<std::string> resolve_citation_url(const RagBackend& backend, std::string_view url);

// `text` percent-encoded as a query value (unreserved characters kept, every other byte as %XX).
std::string query_value(std::string_view text);

}  // namespace sokara::assistant
