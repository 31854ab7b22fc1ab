/*
 * Posts to local servers through post_zalo_webhook and checks both the outcome and the request
 * that arrived, then checks the money and time texts used in messages. The fixture clears both
 * webhook variables, so address and secret come from its settings or from the arguments of post().
 * A refusal or a failed connection is no error result: the call still succeeds, with sent false
 * and the reason in failure. An unwanted status gives the refusal text; no answer, or a request
 * held back, gives the connection text.
 */
#include "oversight/zalo_delivery.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/backend_stand_in.h"
#include "support/env_guard.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"

namespace sokara::oversight {
namespace {

using namespace std::chrono_literals;
using testing::BackendStandIn;
using testing::ScriptedReply;

constexpr ZaloWording kWording{
    .log_tag = "zalo-test",
    .connection_log = "Không thể kết nối tới {url}: {error}",
    .connection_failure = "Không thể kết nối máy chủ Zalo ({url}): {error}",
    .refusal_log = "Webhook trả lỗi {status} từ {url}: {body}",
    .refusal_failure = "Máy chủ Zalo Bot ({url}) trả lỗi {status}: {body}",
};

// The keys stand out of alphabetical order and one value is not ASCII, so the body check also
// covers sorted keys and unescaped UTF-8.
const Json kBody{{"channel", "zalo_bot"}, {"a", "ư"}};

class ZaloDeliveryTest : public ::testing::Test {
 protected:
  // nullopt leaves the variables unset; a value from the environment would otherwise replace the
  // relay address or the default secret.
  ZaloDeliveryTest() : url_("ZALO_WEBHOOK_URL", std::nullopt), secret_("ZALO_WEBHOOK_SECRET", std::nullopt) {}

  ZaloDelivery delivery() const {
    ZaloDelivery how;
    // The extra slash must not double up when the path is joined: the request still arrives at
    // /api/v1/webhooks/zalo.
    how.settings.service_backend_url = stand_in_.base_url() + "/";
    how.settings.zalo_default_secret = "default-secret";
    how.timeout = 500ms;
    return how;
  }

  // Without a url the call goes to the relay under service_backend_url; with one, it carries just
  // the secret passed here. An error result is recorded as a test failure and becomes an empty
  // outcome, so callers can read its fields unchecked.
  ZaloSendOutcome post(const std::optional<std::string>& url = std::nullopt,
                       const std::optional<std::string>& secret = std::nullopt) {
    auto outcome = post_zalo_webhook(delivery(), url, secret, kBody, kWording);
    EXPECT_OK(outcome);
    return outcome ? *outcome : ZaloSendOutcome{};
  }

  std::string relay() const { return stand_in_.base_url() + "/api/v1/webhooks/zalo"; }

  testing::EnvGuard url_;
  testing::EnvGuard secret_;
  BackendStandIn stand_in_;
};

TEST_F(ZaloDeliveryTest, PostsTheBodyWithTheSecretHeadersToTheRelay) {
  stand_in_.reply("POST", "/api/v1/webhooks/zalo", 204, "");
  const ZaloSendOutcome outcome = post();
  EXPECT_TRUE(outcome.sent) << outcome.failure;
  const auto requests = stand_in_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/webhooks/zalo");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("X-Bot-Api-Secret-Token"), "default-secret");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer default-secret");
  EXPECT_EQ(requests[0].body, "{\"a\":\"ư\",\"channel\":\"zalo_bot\"}");
}

struct RefusalCase {
  const char* name;
  ScriptedReply reply;
  std::string shown;  // status and body as the failure text shows them
};

class ZaloRefusal : public ZaloDeliveryTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ZaloRefusal, FailsWithTheStatusAndTheBody) {
  stand_in_.script("POST", "/hook", {GetParam().reply});
  const ZaloSendOutcome outcome = post(stand_in_.base_url() + "/hook", "s");
  EXPECT_FALSE(outcome.sent);
  EXPECT_EQ(outcome.failure, "Máy chủ Zalo Bot (" + stand_in_.base_url() + "/hook) trả lỗi " + GetParam().shown);
}

// Each status is followed by an explanation; 599 has none of its own and gets a general one for
// server errors. After the colon comes the part of the body worth showing. One character over
// kZaloReplyBodyCap drops the body whole instead of cutting it, "not found" is dropped because it
// only repeats the 404, and the 429 reply shows its error text without the code.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZaloRefusal,
    ::testing::Values(
        RefusalCase{"Unauthorized", testing::reply_of(401, "bad", "text/plain"),
                    "401 (chưa đăng nhập hoặc phiên đăng nhập đã hết hạn): bad"},
        RefusalCase{"ServerError", testing::reply_of(500, "", "text/plain"), "500 (máy chủ gặp lỗi nội bộ): "},
        RefusalCase{"UnknownStatus", testing::reply_of(599, "x", "text/plain"), "599 (máy chủ gặp lỗi): x"},
        RefusalCase{"BodyOverTheCapShownEmpty",
                    testing::reply_of(400, std::string(kZaloReplyBodyCap + 1, 'x'), "text/plain"),
                    "400 (máy chủ không nhận yêu cầu này): "},
        // A web server's own error page says nothing a user can read: its markup is left out, so is its English.
        RefusalCase{"ErrorPageOfAWebServer",
                    testing::reply_of(404,
                                      "<html><head><title>404 Not Found</title></head><body><center><h1>404 Not "
                                      "Found</h1></center><hr><center>nginx</center></body></html>",
                                      "text/html"),
                    "404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai): "},
        RefusalCase{"WordsThatRepeatTheStatus", testing::reply_of(404, R"({"detail":"not found"})", "application/json"),
                    "404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai): "},
        RefusalCase{"WordsOfAJsonReply",
                    testing::reply_of(429, R"({"error":"Quá nhiều tin nhắn","code":42})", "application/json"),
                    "429 (gửi quá nhiều yêu cầu, hãy thử lại sau ít phút): Quá nhiều tin nhắn"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZaloDeliveryTest, TransportFailuresGiveTheConnectionText) {
  const std::string prefix = "Không thể kết nối máy chủ Zalo (";
  // No answer comes from this port, so the 500 ms timeout has to end the call. The 5 s limit below
  // leaves slack for a slow machine.
  testing::DeadPort silent(testing::DeadPort::Kind::silent);
  const auto started = std::chrono::steady_clock::now();
  ZaloSendOutcome outcome = post(silent.url("/hook"), "s");
  EXPECT_FALSE(outcome.sent);
  EXPECT_TRUE(outcome.failure.starts_with(prefix + silent.url("/hook") + "): ")) << outcome.failure;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  testing::DeadPort refusing(testing::DeadPort::Kind::refusing);
  outcome = post(refusing.url("/hook"), "s");
  EXPECT_TRUE(outcome.failure.starts_with(prefix + refusing.url("/hook") + "): ")) << outcome.failure;

  outcome = post("abc", "s");
  EXPECT_TRUE(outcome.failure.starts_with(prefix + "abc): ")) << outcome.failure;
}

TEST_F(ZaloDeliveryTest, AStatusBeforeAnEarlyCloseStillCounts) {
  // The connection breaks after the second body piece, but the 200 has already arrived, so the
  // message counts as sent whatever becomes of the body.
  stand_in_.script(
      "POST", "/cut",
      {ScriptedReply{
          .status = 200, .pieces = {"{\"a\":", "1}"}, .gap = 50ms, .end = ScriptedReply::End::abrupt_close}});
  EXPECT_TRUE(post(stand_in_.base_url() + "/cut", "s").sent);
}

TEST_F(ZaloDeliveryTest, ARedirectIsNotFollowedSoTheSecretStaysWithTheAddress) {
  testing::StandInServer redirecting;
  // A 307 asks the client to repeat the same POST at the new address. Following it would leave a
  // request at stand_in_, which must stay empty.
  redirecting.on("POST", "/hook", testing::redirect_to(stand_in_.base_url() + "/elsewhere", 307));
  const ZaloSendOutcome outcome = post(redirecting.url("/hook"), "s");
  EXPECT_FALSE(outcome.sent);
  EXPECT_TRUE(outcome.failure.starts_with("Máy chủ Zalo Bot (" + redirecting.url("/hook") +
                                          ") trả lỗi 307 (máy chủ chuyển sang địa chỉ khác): "))
      << outcome.failure;
  EXPECT_TRUE(stand_in_.requests().empty());
}

TEST_F(ZaloDeliveryTest, NothingIsSentWithASecretThatWouldSplitTheHeaders) {
  // Success is scripted so that a request which did go out would turn sent true and fail the test.
  stand_in_.reply("POST", "/hook", 204, "");
  // The secrets hold CR LF, a lone LF and a NUL. The last needs its length given, since the
  // constructor would otherwise stop at the NUL and pass a plain "a".
  for (const std::string& secret : std::vector<std::string>{"a\r\nX-Evil: 1", "a\nb", std::string("a\0b", 3)}) {
    const ZaloSendOutcome outcome = post(stand_in_.base_url() + "/hook", secret);
    EXPECT_FALSE(outcome.sent);
    EXPECT_TRUE(outcome.failure.starts_with("Không thể kết nối máy chủ Zalo (")) << outcome.failure;
  }
  EXPECT_TRUE(stand_in_.requests().empty());
}

TEST_F(ZaloDeliveryTest, ARequestedAddressMustBeHttpsUnlessLoopback) {
  const ZaloSendOutcome outcome = post("http://hook.example/h", "s");
  EXPECT_FALSE(outcome.sent);
  EXPECT_EQ(outcome.failure,
            "Không thể kết nối máy chủ Zalo (http://hook.example/h): địa chỉ webhook do yêu cầu chỉ định phải dùng "
            "https (trừ địa chỉ nội bộ của máy)");
  stand_in_.reply("POST", "/hook", 204, "");
  std::string localhost = stand_in_.base_url() + "/hook";
  // 9 is the length of 127.0.0.1. base_url() must contain that form, else find gives npos and
  // replace throws.
  localhost.replace(localhost.find("127.0.0.1"), 9, "localhost");
  EXPECT_TRUE(post(localhost, "s").sent);
  // A requested address gets only the request's own secret.
  EXPECT_EQ(stand_in_.requests().back().header("X-Bot-Api-Secret-Token"), "s");
  EXPECT_TRUE(post(stand_in_.base_url() + "/hook").sent);
  EXPECT_EQ(stand_in_.requests().back().header("X-Bot-Api-Secret-Token"), "");
}

struct MoneyCase {
  const char* name;
  double amount;
  const char* text;
};

class MoneyText : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyText, GroupsWholeDong) { EXPECT_EQ(dinh_dang_tien_vnd(GetParam().amount), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, MoneyText,
                         ::testing::Values(MoneyCase{"Zero", 0, "0"}, MoneyCase{"ThreeDigits", 999, "999"},
                                           MoneyCase{"Thousand", 1000, "1.000"},
                                           MoneyCase{"RoundsUp", 1234567.6, "1.234.568"},
                                           MoneyCase{"TieToEven", 2.5, "2"}, MoneyCase{"TieToEvenUp", 1.5, "2"},
                                           MoneyCase{"Negative", -2500, "-2.500"},
                                           MoneyCase{"SmallNegative", -0.3, "-0"},
                                           MoneyCase{"Billion", 1000000000, "1.000.000.000"},
                                           MoneyCase{"Huge", 1e21, "1.000.000.000.000.000.000.000"}),
                         [](const auto& info) { return std::string(info.param.name); });

class ZaloStamps : public ::testing::Test {
 protected:
  // POSIX counts offsets westward, so ICT-7 is seven hours ahead of UTC. tz_ is set before this
  // body runs; tzset then makes the C library read it.
  ZaloStamps() : tz_("TZ", "ICT-7") { ::tzset(); }
  ~ZaloStamps() override { ::tzset(); }
  testing::EnvGuard tz_;
};

TEST_F(ZaloStamps, LocalTimeTexts) {
  // 2025-03-05 01:07:09 UTC is 08:07:09 at UTC+7.
  const auto at = std::chrono::sys_days(std::chrono::year{2025} / 3 / 5) + 1h + 7min + 9s;
  FakeClock clock(at);
  EXPECT_EQ(zalo_short_stamp(clock), "05/03/2025 08:07");
  EXPECT_EQ(zalo_long_stamp(clock), "05/03/2025 08:07:09");
  EXPECT_EQ(zalo_rfc3339_stamp(clock), "2025-03-05T08:07:09+07:00");
  // The fraction takes the fewest of three, six or nine digits that hold it exactly: 123 ms gives
  // .123, 5 us gives .000005, and 123456700 ns needs all nine.
  clock.set(at + 123ms);
  EXPECT_EQ(zalo_rfc3339_stamp(clock), "2025-03-05T08:07:09.123+07:00");
  clock.set(at + 123456700ns);
  EXPECT_EQ(zalo_rfc3339_stamp(clock), "2025-03-05T08:07:09.123456700+07:00");
  clock.set(at + 5us);
  EXPECT_EQ(zalo_rfc3339_stamp(clock), "2025-03-05T08:07:09.000005+07:00");
}

}  // namespace
}  // namespace sokara::oversight
