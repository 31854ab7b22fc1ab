#include "app_meta/diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app_meta/commands.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"
#include "support/text.h"

namespace sokara {
namespace {

using sokara::testing::repeat;

using sokara::testing::DeadPort;
using sokara::testing::redirect_to;
using sokara::testing::reply_with;
using sokara::testing::StandInServer;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The whole reply when neither probe answers in range. The call itself still resolves, and the
// failure shows only in these fields.
constexpr char kOffline[] =
    R"({"success":false,"data":null,"error":"Không phát hiện kết nối Internet. Vui lòng kiểm tra mạng rồi thử lại.","message":null})";

// A shell handle whose outside addresses the test sets.
class DiagnosticsTest : public ::testing::Test {
 protected:
  Reply call(std::string_view name, Json args = Json::object()) { return runner.call(name, std::move(args)); }

  testing::CommandRunner runner{app_meta::commands()};
  // A reference into the runner's app, so what a test writes here is what the command reads. It
  // must stay declared after runner, which has to exist first.
  InstallSettings& settings = runner.app().settings;
  StandInServer server;
  DeadPort refused{DeadPort::Kind::refusing};
};

// The target is put in without JSON escaping, so it must be a plain address with no quotes or
// backslashes.
std::string online(const std::string& target) {
  return R"({"success":true,"data":{"online":true,"target":")" + target + R"("},"error":null,"message":null})";
}

// How a probe address behaves: refused, or answered with `status` (after a redirect when `redirected`).
struct Probe {
  // This wins over the other two fields: a refused probe never reaches the server, so its status
  // is not used.
  bool refused = false;
  int status = 0;
  bool redirected = false;
};

struct ProbeCase {
  std::string name;
  Probe portal;
  Probe pub;
  // True expects the portal's address in the reply and false the public one.
  std::optional<bool> portal_answers;  // which probe the reply names; none: offline
};

class KiemTraInternet : public DiagnosticsTest, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  // Turns a probe into an address and registers its route on the way, so it has to run before the
  // command is called.
  std::string address(const Probe& probe, const std::string& path) {
    if (probe.refused) return refused.url(path);
    if (probe.redirected) {
      // The first path only redirects, and `status` belongs to the landing page: for "/" that page
      // is "/-landing".
      server.on("GET", path, redirect_to(path + "-landing"));
      server.on("GET", path + "-landing", reply_with(probe.status, "<html>page</html>", "text/html"));
    } else {
      // A 204 response carries no body, so none is set for it.
      server.on("GET", path, reply_with(probe.status, probe.status == 204 ? "" : "body", "text/plain"));
    }
    return server.url(path);
  }
};

TEST_P(KiemTraInternet, AnswersWithTheFirstProbeInRange) {
  const auto& c = GetParam();
  // Both probes may use the same server, and their different paths keep the two routes apart.
  settings.portal_probe_url = address(c.portal, "/");
  settings.public_probe_url = address(c.pub, "/generate_204");

  Reply reply = call("kiem_tra_internet");
  ASSERT_TRUE(reply.resolved) << reply.text;
  // This asks whether a value is present, not whether it is true: an optional holding false goes
  // to the other branch.
  if (!c.portal_answers) {
    EXPECT_EQ(reply.text, kOffline);
  } else {
    // The reply names the configured address even after a redirect, not the landing page.
    EXPECT_EQ(reply.text, online(*c.portal_answers ? settings.portal_probe_url : settings.public_probe_url));
  }
}

// A redirect is followed and the final status decides: 399 still counts, while 404, 500 and 503 do
// not. In Portal500PublicRedirectsTo200 the portal's 500 is passed over, the public address leads
// to a 200, and the reply names the public address.
INSTANTIATE_TEST_SUITE_P(
    Probes, KiemTraInternet,
    ::testing::Values(ProbeCase{"PortalRefusedPublic204", {true}, {false, 204}, false},
                      ProbeCase{"PortalAnswersFirst", {false, 200}, {false, 204}, true},
                      ProbeCase{"PortalRedirectsTo200", {false, 200, true}, {true}, true},
                      ProbeCase{"Portal500PublicRedirectsTo200", {false, 500}, {false, 200, true}, false},
                      ProbeCase{"Portal399Counts", {false, 399}, {true}, true},
                      ProbeCase{"RedirectTo503DoesNotCount", {false, 503, true}, {false, 404}, std::nullopt},
                      ProbeCase{"BothRefused", {true}, {true}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(DiagnosticsTest, PortalThatNeverAnswersGivesWayAfterTheProbeTimeOut) {
  // Unlike the refusing port, this one gives no answer at all, so only the time-out can end the
  // portal probe.
  DeadPort silent(DeadPort::Kind::silent);
  server.on("GET", "/generate_204", reply_with(204));
  settings.portal_probe_url = silent.url("/");
  settings.public_probe_url = server.url("/generate_204");

  auto start = std::chrono::steady_clock::now();
  auto reply = kiem_tra_internet(settings, std::chrono::milliseconds(300));
  // The limit is ten times the 300 ms passed in, which leaves room for a slow machine but still
  // fails if the portal holds up the answer for long.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_OK(reply);
  EXPECT_EQ(records::write_api_response_json(*reply), online(settings.public_probe_url));
}

struct PagingCase {
  std::string name;
  Json args;
  std::string query;
};

class LayThongBaoPaging : public DiagnosticsTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(LayThongBaoPaging, AsksForTheClampedPage) {
  server.on("GET", "/api/v1/notifications", reply_with(200, "[]"));
  settings.service_backend_url = server.url();
  Reply reply = call("lay_thong_bao_app", GetParam().args);
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(reply.text, R"({"success":true,"data":{"items":[]},"error":null,"message":null})");
  auto seen = server.requests();
  // Exactly one request: the command neither repeats the call nor fetches further pages.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/v1/notifications?" + GetParam().query);
}

// Page is raised to at least 1 and size is kept between 1 and 50, with 1 and 10 when they are left
// out. Size 500 therefore asks for 50, and 0 asks for 1. Page has no such cap: 4294967295, the
// largest unsigned 32-bit value, passes without wrapping.
INSTANTIATE_TEST_SUITE_P(
    Paging, LayThongBaoPaging,
    ::testing::Values(PagingCase{"NoArguments", Json::object(), "page=1&size=10"},
                      PagingCase{"ZeroAndZero", {{"page", 0}, {"size", 0}}, "page=1&size=1"},
                      PagingCase{"SizeAboveCap", {{"size", 500}}, "page=1&size=50"},
                      PagingCase{"SizeAtCap", {{"page", 3}, {"size", 50}}, "page=3&size=50"},
                      PagingCase{"InRangeUnchanged", {{"page", 4294967295u}, {"size", 49}}, "page=4294967295&size=49"}),
    [](const auto& info) { return info.param.name; });

struct AnswerCase {
  std::string name;
  int status;
  std::string body;
  std::string reply;  // exact reply
};

// gtest finds this by its name and prints the case name for a parameter. Without it, the raw bytes
// of the struct would be shown.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class LayThongBaoAnswer : public DiagnosticsTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LayThongBaoAnswer, PassesNoticesOnOrWarns) {
  server.on("GET", "/api/v1/notifications", reply_with(GetParam().status, GetParam().body));
  // The slash at the end must not be doubled when the path is joined on, or the request would miss
  // the route registered above.
  settings.service_backend_url = server.url() + "/";
  Reply reply = call("lay_thong_bao_app");
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(reply.text, GetParam().reply);
}

// The first notice arrives with title before id and leaves with id first, so the text compared
// here does not keep the order of the input.
constexpr char kTwoNotices[] =
    R"({"success":true,"data":{"items":[{"id":1,"title":"Bảo trì"},{"id":2,"title":"Mới"}]},"error":null,"message":null})";

// Valid JSON without an items array gives an empty list and no warning, and 201 is accepted like
// 200. An error status gives a warning with the code, an explanation and the body. In the long
// case 1000 characters of three bytes each are cut to 681, or 2043 bytes, plus an ellipsis, so no
// character is split. In the nested case 512 levels are allowed and the 513th bracket, at byte
// 513, stops the parser. Its raw string has the delimiter x because the text contains a bracket
// followed by a quote.
INSTANTIATE_TEST_SUITE_P(
    Answers, LayThongBaoAnswer,
    ::testing::Values(
        AnswerCase{"BareArray", 200, R"([{"title":"Bảo trì","id":1},{"id":2,"title":"Mới"}])", kTwoNotices},
        AnswerCase{"ItemsObject", 200, R"({"total":2,"items":[{"title":"Bảo trì","id":1},{"id":2,"title":"Mới"}]})",
                   kTwoNotices},
        AnswerCase{"ObjectWithoutItems", 200, R"({"total":0})",
                   R"({"success":true,"data":{"items":[]},"error":null,"message":null})"},
        AnswerCase{"ItemsNotAnArray", 201, R"({"items":{"id":1}})",
                   R"({"success":true,"data":{"items":[]},"error":null,"message":null})"},
        AnswerCase{"Text", 200, R"("hello")", R"({"success":true,"data":{"items":[]},"error":null,"message":null})"},
        AnswerCase{
            "Unavailable", 503, "",
            R"({"success":true,"data":{"items":[],"warning":"BE thông báo trả lỗi 503 (máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau): "},"error":null,"message":null})"},
        AnswerCase{
            "NotFoundWithBody", 404, "không có",
            R"({"success":true,"data":{"items":[],"warning":"BE thông báo trả lỗi 404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai): không có"},"error":null,"message":null})"},
        AnswerCase{
            "UnknownCode", 599, "x",
            R"({"success":true,"data":{"items":[],"warning":"BE thông báo trả lỗi 599 (máy chủ gặp lỗi): x"},"error":null,"message":null})"},
        AnswerCase{
            "LongErrorBodyCutOnAWholeCharacter", 500, repeat("ệ", 1000),
            R"({"success":true,"data":{"items":[],"warning":"BE thông báo trả lỗi 500 (máy chủ gặp lỗi nội bộ): )" +
                repeat("ệ", 681) + R"(…"},"error":null,"message":null})"},
        AnswerCase{
            "NestedHundredThousandDeep", 200, std::string(100'000, '[') + std::string(100'000, ']'),
            R"x({"success":true,"data":{"items":[],"warning":"Không parse được phản hồi thông báo: JSON lồng sâu quá 512 cấp (tại byte 513)"},"error":null,"message":null})x"}),
    [](const auto& info) { return info.param.name; });

struct WarningCase {
  std::string name;
  bool refused;
  std::string body;
  std::string prefix;
};

class LayThongBaoFailure : public DiagnosticsTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(LayThongBaoFailure, RepliesSuccessWithEmptyItemsAndTheCause) {
  server.on("GET", "/api/v1/notifications", reply_with(200, GetParam().body));
  // The refused case never reaches the route registered above, so its body stays unused.
  settings.service_backend_url = GetParam().refused ? refused.url("") : server.url();
  Reply reply = call("lay_thong_bao_app");
  ASSERT_TRUE(reply.resolved) << reply.text;
  Json parsed;
  // The reply is parsed instead of compared whole because the end of the warning is worded by the
  // client or the parser. Only the part before it is fixed.
  ASSERT_TRUE(parse_json(reply.text, parsed));
  EXPECT_EQ(parsed["success"], true);
  EXPECT_THAT(parsed["data"]["items"], IsEmpty());
  const std::string warning = parsed["data"]["warning"];
  EXPECT_THAT(warning, StartsWith(GetParam().prefix));
  EXPECT_GT(warning.size(), GetParam().prefix.size());  // the client's or parser's reason follows
}

// An empty body with status 200 counts as unreadable JSON and gives a warning, unlike a valid
// object without items, which gives a plain empty list.
INSTANTIATE_TEST_SUITE_P(
    Failures, LayThongBaoFailure,
    ::testing::Values(WarningCase{"Refused", true, "", "Không kết nối được BE thông báo: "},
                      WarningCase{"InvalidJson", false, "ok", "Không parse được phản hồi thông báo: "},
                      WarningCase{"EmptyBody", false, "", "Không parse được phản hồi thông báo: "}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara
