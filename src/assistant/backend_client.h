// The document assistant's client of the service backend: backend paths under /api/v1, JSON requests that carry
// the client's identification, a 90-second limit per call, and the error texts callers show or pass on.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/install_settings.h"
#include "core/json.h"
#include "core/result.h"

namespace sokara::assistant {

// Where the service backend is and how long an exchange with it may last, from connecting until the last byte of
// the reply. Built from the installation settings; tests shorten the limits.
struct RagBackend {
  std::string base_url;                                               // scheme and host, no path and no trailing "/"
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
// được RAG backend: …" when no reply came, kCutReplyPrefix and the cause for a 2xx body cut short, kRefusedPrefix and
// http::refusal_account outside 2xx ("Máy chủ trợ lý trả lời mã 404 (không tìm thấy địa chỉ được gọi: …)", the
// server's own words after it when it gave some), "Không parse được phản hồi RAG: …" for a 2xx body that is not JSON
// (read under the shared limits of size and depth).
Result<Json> rag_http_json(const RagBackend& backend, std::string_view method, std::string_view path,
                           const std::optional<Json>& body = std::nullopt);

// One call with the status of a refusal kept beside its text, for callers that act on a status (a job polled again
// after 429): `refused_status` is the code of a reply outside 2xx, and 0 when the call succeeded or got no reply.
struct RagCall {
  Result<Json> result;
  int refused_status = 0;
};
RagCall rag_http_call(const RagBackend& backend, std::string_view method, std::string_view path,
                      const std::optional<Json>& body = std::nullopt);

// The start of the error of a reply outside 2xx; http::refusal_account follows.
inline constexpr const char* kRefusedPrefix = "Máy chủ trợ lý trả lời ";

// The error of a 2xx reply whose body broke off before its end (connection closed, time-out, size limit).
inline constexpr const char* kCutReplyPrefix = "Không đọc hết phản hồi RAG: ";

// `rag_http_json` with GET and no body.
Result<Json> rag_http_get(const RagBackend& backend, std::string_view path);

// The items of a backend list reply: the reply itself when it is an array, else its member "items" when that is an
// array, else none.
std::vector<Json> json_items(const Json& reply);

// Pages of a backend list fetched in turn with GET `path`?page=N&size=50 from N = 1, and their items gathered. Stops
// at a page without items, once the items reach the reply's "total" (a JSON integer), at once after a reply without
// a total, and in any case after kMaxListPages pages. A failed page fails the whole with its text.
inline constexpr int kMaxListPages = 200;
Result<std::vector<Json>> rag_list_pages(const RagBackend& backend, std::string_view path);

// A citation link as an absolute address: an "http://" or "https://" link unchanged, anything else as a path of the
// backend's API; "Thiếu URL" when the link is blank.
Result<std::string> resolve_citation_url(const RagBackend& backend, std::string_view url);

// `text` percent-encoded as one query value or one path segment: the unreserved characters of RFC 3986 (ASCII
// letters, digits, "-", ".", "_", "~") kept, every other byte as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

}  // namespace sokara::assistant
