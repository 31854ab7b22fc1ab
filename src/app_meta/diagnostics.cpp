/*
 * Asks the network two things for the shell: whether one of two configured addresses answers, and
 * which notices the service backend holds. Both paths create an HTTP client first, and only a
 * failure there leaves as an error; a dead network or a bad answer becomes a reply the front end
 * can show. The notice path checks transport, status, body and JSON in that order, each with its
 * own warning, before it takes the list out.
 */
#include "app_meta/diagnostics.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/app_handle.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/service_endpoints.h"
#include "core/utf8.h"

namespace sokara {
namespace {

constexpr uint32_t kDefaultNoticeSize = 10;
constexpr uint32_t kMaxNoticeSize = 50;

// The envelope is a success even with a warning, so the front end gets a page to read on every
// path that had a client.
records::ApiReply<NoticePage> notices_reply(std::vector<Json> items,
                                            std::optional<std::string> warning = std::nullopt) {
  return records::api_ok_record(NoticePage{std::move(items), std::move(warning)});
}

// The list of notices in a backend answer: a bare array, or the array under "items"; anything else holds none.
std::vector<Json> notice_list(Json&& answer) {
  Json* list = answer.is_array() ? &answer : nullptr;
  if (answer.is_object()) {
    auto it = answer.find("items");
    if (it != answer.end() && it->is_array()) list = &*it;
  }
  if (!list) return {};
  std::vector<Json> items;
  items.reserve(list->size());
  // Elements are moved out of the caller's value, so `answer` must not be read after this call.
  for (Json& item : *list) items.push_back(std::move(item));
  return items;
}

}  // namespace

Result<records::ApiReply<InternetCheck>> kiem_tra_internet(const InstallSettings& settings,
                                                           std::chrono::milliseconds probe_timeout) {
  auto client = http::Client::create();
  if (!client) return client.err();
  // The probes run one after the other, so with both addresses silent the default timeout adds up
  // to about 6 + 6 = 12 seconds.
  for (const std::string* probe : {&settings.portal_probe_url, &settings.public_probe_url}) {
    http::Request request;
    request.url = *probe;
    request.timeout = probe_timeout;
    // Only the status matters: a zero cap ends the transfer as soon as the body starts, keeping the status.
    request.max_body_bytes = 0;
    auto response = client->send(request);
    // A transport error and a status such as 404 or 500 are treated alike: the next probe gets its
    // turn.
    if (response && response->status >= 200 && response->status <= 399) {
      return records::api_ok_record(InternetCheck{true, *probe});
    }
  }
  return records::ApiReply<InternetCheck>::failure(
      Err::outside_service("Không phát hiện kết nối Internet. Vui lòng kiểm tra mạng rồi thử lại."));
}

Result<records::ApiReply<NoticePage>> lay_thong_bao_app(const InstallSettings& settings, std::optional<uint32_t> page,
                                                        std::optional<uint32_t> size,
                                                        std::chrono::milliseconds timeout) {
  // None and 0 both take the first branch, so `*page` is read only when it holds a value.
  uint32_t page_no = page.value_or(0) == 0 ? 1 : *page;
  uint32_t page_size = !size ? kDefaultNoticeSize : std::clamp<uint32_t>(*size, 1, kMaxNoticeSize);

  auto client = http::Client::create();
  if (!client) return client.err();
  http::Request request;
  request.url = service_backend_url(settings) + "/api/v1/notifications?page=" + std::to_string(page_no) +
                "&size=" + std::to_string(page_size);
  request.timeout = timeout;
  auto response = client->send(request);
  if (!response) return notices_reply({}, "Không kết nối được BE thông báo: " + response.error());

  // Tested before the body's own error, so a refused request is reported by its status even when
  // its body could not be read; the warning then ends after the colon.
  if (response->status < 200 || response->status > 299) {
    // The body is the backend's, of any size: the user sees its start.
    const std::string body = response->body_error ? std::string() : clip_utf8(response->body);
    return notices_reply({}, "BE thông báo trả lỗi " + http::status_in_words(response->status) + ": " + body);
  }
  if (response->body_error) {
    return notices_reply({}, "Không parse được phản hồi thông báo: " + *response->body_error);
  }
  Json answer;
  std::string parse_error;
  if (!parse_json(response->body, answer, &parse_error)) {
    return notices_reply({}, "Không parse được phản hồi thông báo: " + parse_error);
  }
  return notices_reply(notice_list(std::move(answer)));
}

}  // namespace sokara
