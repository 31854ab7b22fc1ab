/*
 * Sends four kinds of Zalo message, all along the same path. Each sender composes its JSON
 * message, hands it to post_zalo_webhook with the address and secret of its request and its own
 * wording, and lets answer() turn the outcome into the reply. The senders differ in the message,
 * the wording, the payload reported on success and the prefix of a client error. Only the daily
 * digest reads the database, and it does so before anything is posted.
 */
#include "oversight/zalo_alerts.h"

#include "oversight/radar.h"
#include "oversight/zalo_messages.h"

namespace sokara::oversight {

namespace {

// The braces are filled in by name at run time, so a misspelt name is not caught when compiling.
// The two connection texts get {url} and {error} with {status} and {body} empty; the two refusal
// texts get {url}, {status} and {body} with {error} empty.
constexpr ZaloWording kTaxRiskWording{
    .log_tag = "zalo-alert",
    .connection_log = "Không thể kết nối tới {url}: {error}",
    .connection_failure = "Không thể kết nối máy chủ Zalo ({url}): {error}",
    .refusal_log = "Lỗi phản hồi từ {url} (HTTP {status}): {body}",
    .refusal_failure = "Máy chủ Zalo Bot ({url}) trả về lỗi {status}: {body}",
};

constexpr ZaloWording kWatchdogWording{
    .log_tag = "zalo-watchdog",
    .connection_log = "Không thể kết nối tới {url}: {error}",
    .connection_failure = "Không thể kết nối máy chủ Zalo ({url}): {error}",
    .refusal_log = "Webhook trả lỗi {status} từ {url}: {body}",
    .refusal_failure = "Máy chủ Zalo Bot ({url}) trả lỗi {status}: {body}",
};

constexpr ZaloWording kDigestWording{
    .log_tag = "ceo-radar-zalo",
    .connection_log = "Không kết nối được {url}: {error}",
    .connection_failure = "Không kết nối được máy chủ Zalo ({url}): {error}",
    .refusal_log = "Webhook trả lỗi {status} từ {url}: {body}",
    .refusal_failure = "Máy chủ Zalo ({url}) trả lỗi {status}: {body}",
};

constexpr ZaloWording kBatchWording{
    .log_tag = "batch-zalo",
    .connection_log = "Không kết nối được {url}: {error}",
    .connection_failure = "Không kết nối được máy chủ Zalo ({url}): {error}",
    .refusal_log = "Webhook trả lỗi {status} từ {url}: {body}",
    .refusal_failure = "Máy chủ Zalo ({url}) trả lỗi {status}: {body}",
};

// Put before the client's error by three of the senders; the tax-risk alert passes an empty prefix
// instead.
constexpr const char* kClientErrorPrefix = "Lỗi tạo HTTP client: ";

// The reply of one delivery: `sent` as the payload when it was sent, the failure text otherwise.
template <class T>
Result<records::ApiReply<T>> answer(Result<ZaloSendOutcome> outcome, const T& sent, const char* client_error_prefix) {
  // Must come first: without a client there is no outcome whose `sent` could be read.
  if (!outcome) return Err::outside_service(client_error_prefix + outcome.error());
  // The failure is wrapped inside the reply, so the Result itself still counts as a success and
  // the caller finds the text in the ApiReply.
  if (!outcome->sent) return records::ApiReply<T>::failure(Err::outside_service(std::move(outcome->failure)));
  return records::api_ok_record(sent);
}

}  // namespace

Result<records::ApiReply<KetQuaGuiCanhBao>> ke_toan_gui_canh_bao_zalo(const ZaloDelivery& how,
                                                                      const ZaloAlertRequest& request,
                                                                      const Clock& clock) {
  // The success payload is built before the outcome is known; answer() uses it only when the
  // webhook replied with a 2xx status.
  return answer(post_zalo_webhook(how, request.webhook_url, request.secret_token,
                                  tax_risk_alert_message(request, clock), kTaxRiskWording),
                KetQuaGuiCanhBao{.success = true, .message = "Đã gửi thông báo cảnh báo đến Zalo Bot thành công!"}, "");
}

Result<records::ApiReply<KetQuaGuiZalo>> watchdog_gui_canh_bao_zalo(const ZaloDelivery& how,
                                                                    const WatchdogZaloAlertRequest& request,
                                                                    const Clock& clock) {
  // The recipient is a fixed label for the front end, taken neither from the request nor from the
  // webhook's reply.
  return answer(post_zalo_webhook(how, request.webhook_url, request.secret_token,
                                  watchdog_alert_message(request, clock), kWatchdogWording),
                KetQuaGuiZalo{.success = true,
                              .message = "Đã gửi cảnh báo hóa đơn rủi ro qua Zalo Bot thành công!",
                              .recipient = "Zalo Nhóm Kế Toán & Kế Toán Trưởng"},
                kClientErrorPrefix);
}

Result<records::ApiReply<bool>> gui_daily_digest(const ZaloDelivery& how, db::Pool& pool,
                                                 const CeoDigestZaloRequest& request, const Clock& clock) {
  // A digest of figures the radar could not read is never sent: the director would read them as zeros.
  auto radar = tinh_radar_ceo(pool, request.mst_cty, clock);
  // A failed radar read ends the call with the radar's own error, without the client prefix and
  // before any message is composed.
  if (!radar) return radar.err();
  return answer(post_zalo_webhook(how, request.webhook_url, request.secret_token,
                                  daily_digest_message(request, *radar, clock), kDigestWording),
                true, kClientErrorPrefix);
}

Result<records::ApiReply<bool>> service_hub_gui_bao_cao_tien_do_zalo(const ZaloDelivery& how,
                                                                     const BatchZaloAlertRequest& request,
                                                                     const Clock& clock) {
  // The payload `true` says only that the webhook accepted the report with a 2xx status; its reply
  // body is not looked at.
  return answer(post_zalo_webhook(how, request.webhook_url, request.secret_token, batch_report_message(request, clock),
                                  kBatchWording),
                true, kClientErrorPrefix);
}

}  // namespace sokara::oversight
