/*
 * Carries out one exchange with the backend and reduces whatever comes back to JSON or one error
 * text. The JSON, GET and paged-list calls all end in the same request function, so headers, time
 * limit and reply checks are decided there alone. A paged list repeats that call and gathers the
 * items of each reply. The path rule is shared with citation links, which are built but not
 * fetched here. No state is kept between calls.
 */
#include "assistant/backend_client.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <iterator>

#include "core/http_client.h"
#include "core/service_endpoints.h"
#include "core/utf8.h"

namespace sokara::assistant {

namespace {

// White space as ASCII sees it; a reply body is only trimmed for the error text and the empty test.
std::string_view trim_ascii(std::string_view text) {
  const char* space = " \t\r\n\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

RagBackend rag_backend(const InstallSettings& settings) {
  return RagBackend{.base_url = service_backend_url(settings)};
}

// The full prefix is tested first so that a path already complete is not prefixed twice:
// "/api/v1/docs" stays as it is, while "/docs" and "docs" both become "/api/v1/docs".
std::string rag_api_path(std::string_view path) {
  std::string trimmed(trim_unicode_space(path));
  if (trimmed.starts_with("/api/v1/")) return trimmed;
  if (trimmed.starts_with("/")) return "/api/v1" + trimmed;
  return "/api/v1/" + trimmed;
}

RagCall rag_http_call(const RagBackend& backend, std::string_view method, std::string_view path,
                      const std::optional<Json>& body) {
  auto client = http::Client::create();
  if (!client) return {client.err()};
  http::Request request;
  request.method = std::string(method);
  request.url = backend.base_url + rag_api_path(path);
  request.timeout = backend.call_limit;
  request.headers.push_back({kAppIdHeader, kAppIdValue});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = write_json(*body);
  }
  // Two kinds of failure are told apart below: a false `response` means no reply came, while a
  // reply whose body broke off still has a status and carries `body_error`.
  auto response = client->send(request);
  if (!response) return {Err::outside_service("Không kết nối được RAG backend: " + response.error())};
  const bool success = response->status >= 200 && response->status <= 299;
  // A successful reply cut off mid-body is a failure, never an empty answer; an error reply whose body could not
  // be read shows as "(empty body)".
  if (success && response->body_error) return {Err::outside_service(kCutReplyPrefix + *response->body_error)};
  const std::string_view text = response->body_error ? std::string_view() : trim_ascii(response->body);
  if (!success) {
    // The one return that fills in the status; the other failures leave it 0, so a caller testing
    // for 429 cannot mistake a lost connection for a refusal.
    return {Err::outside_service(std::string(kRefusedPrefix) + http::refusal_account(response->status, text)),
            response->status};
  }
  // An empty 2xx body counts as success and must be caught before parsing; callers have to accept
  // a null value.
  if (text.empty()) return {Json(nullptr)};
  Json parsed;
  std::string error;
  if (!parse_json(text, parsed, &error)) return {Err::outside_service("Không parse được phản hồi RAG: " + error)};
  return {std::move(parsed)};
}

Result<Json> rag_http_json(const RagBackend& backend, std::string_view method, std::string_view path,
                           const std::optional<Json>& body) {
  return rag_http_call(backend, method, path, body).result;
}

Result<Json> rag_http_get(const RagBackend& backend, std::string_view path) {
  return rag_http_json(backend, "GET", path);
}

// A reply of any other shape, null included, gives an empty list and no error, which the paging
// loop takes as the end.
std::vector<Json> json_items(const Json& reply) {
  if (reply.is_array()) return std::vector<Json>(reply.begin(), reply.end());
  if (reply.is_object()) {
    auto it = reply.find("items");
    if (it != reply.end() && it->is_array()) return std::vector<Json>(it->begin(), it->end());
  }
  return {};
}

Result<std::vector<Json>> rag_list_pages(const RagBackend& backend, std::string_view path) {
  std::vector<Json> items;
  for (int page = 1; page <= kMaxListPages; ++page) {
    auto reply = rag_http_get(backend, fmt::format("{}?page={}&size=50", path, page));
    if (!reply) return reply.err();
    std::vector<Json> got = json_items(*reply);
    std::optional<int64_t> total;
    if (reply->is_object()) {
      if (auto it = reply->find("total"); it != reply->end()) total = json_int64(*it);
    }
    // Tested before the total, so a total larger than what the backend really delivers cannot keep
    // the loop asking for empty pages.
    if (got.empty()) break;
    items.insert(items.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
    // With a total of 120 and full pages, the count goes 50, 100, 120 and the loop ends after page
    // 3 without a fourth request. A bare array has no total, so its first page is taken as the
    // whole list.
    if (!total || static_cast<int64_t>(items.size()) >= *total) break;
  }
  return items;
}

Result<std::string> resolve_citation_url(const RagBackend& backend, std::string_view url) {
  std::string_view trimmed = trim_unicode_space(url);
  if (trimmed.empty()) return Err::invalid_input("Thiếu URL");
  if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) return std::string(trimmed);
  std::string path = trimmed.starts_with("/") ? std::string(trimmed) : "/" + std::string(trimmed);
  return backend.base_url + rag_api_path(path);
}

std::string percent_encode(std::string_view text) {
  std::string out;
  // Bytes are read unsigned so that those above 0x7F format as two digits: "ă" (C4 83) becomes
  // "%C4%83", and a space "%20".
  for (unsigned char c : text) {
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace sokara::assistant
