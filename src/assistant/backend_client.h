// The document assistant's client of the service backend: backend paths under /api/v1, JSON requests that carry
// the client's identification, a 90-second limit per call, and the error texts callers show or pass on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/install_settings.h"
#include "core/json.h"
#include "core/result.h"

namespace sokara::assistant {

// The header and value that identify this client on every request.
inline constexpr const char* kAppIdHeader = "X-App-Id";
inline constexpr const char* kAppIdValue = "sokara-rag";

// `path` trimmed, under "/api/v1" unless it already starts with "/api/v1/"; a query is carried along unchanged.
std::string rag_api_path(std::string_view path);

// One JSON call to the backend: the reply's JSON (null for an empty 2xx body), or the error text: "Không kết nối
// được RAG backend: …" when no reply came, "HTTP {status} | detail={body or (empty body)}" outside 2xx, "Không parse
// được phản hồi RAG: …" for a 2xx body that is not JSON.
Result<Json> rag_http_json(const InstallSettings& settings, std::string_view method, std::string_view path,
                           const std::optional<Json>& body = std::nullopt);

// `rag_http_json` with GET and no body.
Result<Json> rag_http_get(const InstallSettings& settings, std::string_view path);

// `text` percent-encoded as a query value (unreserved characters kept, every other byte as %XX).
std::string query_value(std::string_view text);

}  // namespace sokara::assistant
