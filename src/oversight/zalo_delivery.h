// Delivers one message object to the Zalo bot webhook: the address and secret resolved for the message, one POST
// with the secret headers and a time limit, and the outcome sorted into sent or failed in the sender's own words.
// Also the money text and the time texts that every message uses.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/install_settings.h"
#include "core/json.h"
#include "core/result.h"

namespace sokara::oversight {

// What makes one sender's failures its own. Templates name their values {url}, {error}, {status} and {body}.
struct ZaloWording {
  std::string_view log_tag;  // without brackets: "zalo-alert"
  std::string_view connection_log;
  std::string_view connection_failure;
  std::string_view refusal_log;
  std::string_view refusal_failure;
};

// The outcome of one delivery: sent (a 2xx status), or the failure text for the front end.
struct ZaloSendOutcome {
  bool sent = false;
  std::string failure;
};

// How messages are delivered: the installation's settings (relay address, default secret), the limit of one
// exchange, and for test stand-ins the certificate authorities to trust.
struct ZaloDelivery {
  InstallSettings settings;
  std::chrono::milliseconds timeout{std::chrono::seconds(12)};
  std::string ca_file;
};

// Largest reply body read from the webhook; a longer one counts as empty.
inline constexpr size_t kZaloReplyBodyCap = 64 * 1024;

// Sends `body` (written compactly, keys in byte order) to the resolved address with the headers Content-Type,
// X-Bot-Api-Secret-Token and Authorization "Bearer {secret}". Redirects are not followed (they would carry the
// secret elsewhere). Before anything is sent, the delivery fails with the connection texts when the secret holds a
// line break or NUL (it would split the headers) and when an address given by the request is neither https nor a
// loopback address. A status outside 200-299 fails with the refusal texts: the status with what it stands for in
// Vietnamese (http::status_in_words), then the body as received (capped) in the log and only its readable words
// (http::refusal_words) in the failure.
// Each failure writes one log line. The error: no HTTP client could be created (its text).
Result<ZaloSendOutcome> post_zalo_webhook(const ZaloDelivery& how, const std::optional<std::string>& request_url,
                                          const std::optional<std::string>& request_secret, const Json& body,
                                          const ZaloWording& wording);

// An amount of VND for message texts: the absolute value rounded to whole đồng (ties to even), digits grouped by
// "." in threes, "-" in front when the amount is below zero (so -0.3 gives "-0").
std::string dinh_dang_tien_vnd(double amount);

// Local time as "%d/%m/%Y %H:%M" (short) and "%d/%m/%Y %H:%M:%S" (long).
std::string zalo_short_stamp(const Clock& clock);
std::string zalo_long_stamp(const Clock& clock);

// Local time in RFC 3339 with its UTC offset ("+07:00"); the fraction of the second left out when zero, else written
// with 3, 6 or 9 digits, the fewest that show it exactly.
std::string zalo_rfc3339_stamp(const Clock& clock);

}  // namespace sokara::oversight
