/*
 * Posts one JSON message to the resolved Zalo webhook and sorts what happens into sent, not
 * delivered or refused. post_zalo_webhook resolves address and secret, creates the client, checks
 * both values, sends once without a retry and judges the reply by its status alone. Failures are
 * worded by the caller's ZaloWording, one text for the log and one for the user. The rest formats
 * amounts and local times for the message texts.
 */
#include "oversight/zalo_delivery.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "core/http_client.h"
#include "core/log.h"
#include "core/vn_numbers.h"
#include "oversight/zalo_endpoint.h"

namespace sokara::oversight {

namespace {

std::string with_values(std::string_view tmpl, std::string_view url, std::string_view error, std::string_view status,
                        std::string_view body) {
  // fmt ignores arguments that a template does not name, so one call serves all four templates; a
  // name outside these four throws when formatting.
  return fmt::format(fmt::runtime(tmpl), fmt::arg("url", url), fmt::arg("error", error), fmt::arg("status", status),
                     fmt::arg("body", body));
}

// For failures without a reply to quote: status and body stay empty, and the result is an ordinary
// outcome, not an error.
ZaloSendOutcome not_delivered(const ZaloWording& wording, const std::string& url, std::string_view error) {
  log_line(wording.log_tag, with_values(wording.connection_log, url, error, "", ""));
  return ZaloSendOutcome{false, with_values(wording.connection_failure, url, error, "", "")};
}

// The explicit length 3 keeps the NUL in the searched set; a plain literal would end before it.
bool splits_headers(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) != value.npos; }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Whether `url` may receive a message at an address the request chose: https, or http to this computer only.
bool admits_requested_address(std::string_view url) {
  const std::string lower = lower_ascii(url);
  if (lower.starts_with("https://")) return true;
  if (!lower.starts_with("http://")) return true;  // not an address the client can reach: it fails there
  std::string_view authority = std::string_view(lower).substr(7);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != authority.npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // An IPv6 host has colons of its own, so it is cut after the bracket and not at the first
    // colon; the brackets stay for the comparison with "[::1]".
    host = host.substr(0, host.find(']') == host.npos ? host.size() : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

}  // namespace

Result<ZaloSendOutcome> post_zalo_webhook(const ZaloDelivery& how, const std::optional<std::string>& request_url,
                                          const std::optional<std::string>& request_secret, const Json& body,
                                          const ZaloWording& wording) {
  const std::string url = resolve_zalo_webhook_url(how.settings, request_url);
  const std::string secret = resolve_zalo_webhook_secret(how.settings, request_url, request_secret);

  // Created before the two checks, so a client error takes precedence over a refused secret or
  // address.
  auto client = http::Client::create();
  if (!client) return client.err();

  if (splits_headers(secret)) {
    return not_delivered(wording, url, "khóa bí mật chứa ký tự xuống dòng hoặc NUL, không thể gửi trong tiêu đề HTTP");
  }
  // An address that comes from the settings is not held to this rule.
  if (requested_own_address(request_url) && !admits_requested_address(url)) {
    return not_delivered(wording, url,
                         "địa chỉ webhook do yêu cầu chỉ định phải dùng https (trừ địa chỉ nội bộ của máy)");
  }

  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {
      {"Content-Type", "application/json"}, {"X-Bot-Api-Secret-Token", secret}, {"Authorization", "Bearer " + secret}};
  request.body = write_json(body);
  request.timeout = how.timeout;
  // A redirect thus comes back as its 3xx status and ends as a refusal below.
  request.follow_redirects = false;
  request.max_body_bytes = kZaloReplyBodyCap;
  request.ca_file = how.ca_file;

  auto response = client->send(request);
  if (!response) return not_delivered(wording, url, response.error());
  // The status decides alone: a 2xx reply counts as sent even when its body could not be read.
  if (response->status >= 200 && response->status <= 299) return ZaloSendOutcome{true, {}};

  const std::string reply_body = response->body_error ? std::string() : response->body;
  const std::string status = http::status_in_words(response->status);
  log_line(wording.log_tag, with_values(wording.refusal_log, url, "", status, reply_body));
  // The user reads what the server said in words, never its markup (a web server's English error page).
  return ZaloSendOutcome{
      false, with_values(wording.refusal_failure, url, "", status, http::refusal_words(response->status, reply_body))};
}

std::string dinh_dang_tien_vnd(double amount) { return vn_whole_amount(amount); }

std::string zalo_short_stamp(const Clock& clock) {
  const std::tm t = local_tm(clock.now());
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min);
}

std::string zalo_long_stamp(const Clock& clock) {
  const std::tm t = local_tm(clock.now());
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                     t.tm_min, t.tm_sec);
}

std::string zalo_rfc3339_stamp(const Clock& clock) {
  using namespace std::chrono;
  // The clock is read once, so that the seconds and their fraction belong to the same moment.
  const auto now = clock.now();
  const std::tm t = local_tm(now);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                t.tm_hour, t.tm_min, t.tm_sec);
  auto nanos = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1'000'000'000;
  // The remainder keeps the sign of a time before 1970: -250,000,000 becomes 750,000,000, written
  // ".750".
  if (nanos < 0) nanos += 1'000'000'000;
  if (nanos != 0) {
    std::string fraction = fmt::format("{:09}", nanos);
    // Padding to nine digits keeps leading zeros, so cutting drops only zeros at the end:
    // 120,000,000 gives "120" and 1,500,000 gives "001500".
    if (nanos % 1'000'000 == 0) {
      fraction.resize(3);
    } else if (nanos % 1'000 == 0) {
      fraction.resize(6);
    }
    out += '.' + fraction;
  }
  const long offset = t.tm_gmtoff;
  // The offset is in seconds east of UTC. The sign is written apart, so the division works on the
  // absolute value: 25200 gives 420 minutes and "+07:00", -12600 gives 210 and "-03:30".
  const long minutes = std::labs(offset) / 60;
  out += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out;
}

}  // namespace sokara::oversight
