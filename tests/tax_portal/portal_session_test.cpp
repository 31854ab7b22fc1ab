/*
 * Runs logins to the tax portal against a scripted sidecar and checks what they write, emit and
 * return. A JSON scenario given to env() sets how the sidecar behaves; transcript() then holds the
 * lines it received and emitted() the events. A login that asks for a captcha blocks until it is
 * answered, so those tests run open() on another thread and answer through the state both threads
 * share.
 */
#include "tax_portal/portal_session.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "portal_fixture.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "tax_portal/commands.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {
namespace {

using namespace std::chrono_literals;

class PortalSession : public testing::PortalTest {
 protected:
  Result<GdtSidecarSession> open(const PortalEnv& e, const std::string& mst = "0100000000") {
    return gdt_sidecar_session(e, *state, mst, "mật khẩu", false);
  }

  // Waits until `count` captcha events have been sent.
  bool wait_for_captchas(size_t count) {
    // 500 polls of 10 ms give up after about five seconds, so a login that fails to ask fails the
    // test instead of hanging it. The count covers all events so far, so a second captcha is
    // awaited with 2.
    for (int i = 0; i < 500; ++i) {
      size_t seen = 0;
      for (const auto& e : emitted()) seen += e.starts_with("require-captcha ");
      if (seen >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(PortalSession, AnOpenSessionAnswersTheCallersRequests) {
  auto session = open(env());
  ASSERT_OK(session);
  const auto lines = transcript();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[0])["id"], "setup_key_session");
  EXPECT_EQ(Json::parse(lines[1])["payload"], Json::parse(R"({"allow_browser":false,"headless":false})"));
  // The key sent in the first line opens the sealed part of the second. The mst and password
  // appear only there: the plain payload equals exactly the two flags.
  const std::string key = Json::parse(lines[0])["payload"]["key"];
  EXPECT_EQ(testing::open_sealed(Json::parse(lines[1])["encrypted"], key),
            R"({"mat_khau":"mật khẩu","mst":"0100000000"})");

  ASSERT_TRUE(session->child
                  .write_line(request_line(make_request(
                      "lay_danh_sach", "q",
                      Json::parse(R"({"chieu":"ban_ra","tu_ngay":"01/03/2024","den_ngay":"31/03/2024","size":50})"))))
                  .ok());
  auto reply = await_reply(session->child, "q");
  // A reply can fail in two ways: a read error, or an empty optional when the output ended before
  // the id "q" came.
  ASSERT_TRUE(reply.ok() && *reply) << (reply.ok() ? "end" : reply.error());
  EXPECT_TRUE((*reply)->success);
  EXPECT_GT((*reply)->data["total"].get<int>(), 0);
}

TEST_F(PortalSession, ACaptchaIsRelayedAndAnsweredEachTimeItIsAsked) {
  PortalEnv e = env(R"({"captcha":{"image_base64":"aW1n","answer":"K7M2Q","times":2}})");
  // The future is declared after e, so it is destroyed first. Its destructor waits for the login,
  // which still refers to e if an assertion leaves the test early.
  auto session = std::async(std::launch::async, [&] { return open(e); });
  for (size_t i = 1; i <= 2; ++i) {
    // An answer is refused while no login waits for one, so each answer must follow its own event.
    ASSERT_TRUE(wait_for_captchas(i));
    ASSERT_OK(answer_captcha(*state, "K7M2Q"));
  }
  auto opened = session.get();
  ASSERT_OK(opened);
  EXPECT_EQ(emitted(), (std::vector<std::string>{R"(require-captcha {"image_base64":"aW1n"})",
                                                 R"(require-captcha {"image_base64":"aW1n"})"}));
  const auto lines = transcript();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], R"({"action":"submit_captcha","id":"submit_captcha_session","payload":{"text":"K7M2Q"}})");
  EXPECT_EQ(lines[3], lines[2]);
  EXPECT_FALSE(answer_captcha(*state, "late").ok());
}

TEST_F(PortalSession, ANewerCaptchaCancelsTheOlderWait) {
  PortalEnv e = env(R"({"captcha":{"answer":"A"}})");
  auto first = std::async(std::launch::async, [&] { return open(e); });
  ASSERT_TRUE(wait_for_captchas(1));
  auto second = std::async(std::launch::async, [&] { return open(e); });
  ASSERT_TRUE(wait_for_captchas(2));
  // Taking the first result before answering proves that the newer captcha alone ended that wait.
  // The answer "B" can then reach only the second login, whose scenario expects "A", so its
  // refusal shows who got it.
  auto cancelled = first.get();
  EXPECT_EQ(cancelled.ok() ? "opened" : cancelled.error(), "Hủy nhập mã captcha hoặc lỗi phiên");
  ASSERT_OK(answer_captcha(*state, "B"));
  auto refused = second.get();
  EXPECT_EQ(refused.ok() ? "opened" : refused.error(), "Lỗi đăng nhập cổng thuế GDT: Mã captcha không đúng");
}

TEST_F(PortalSession, TheCaptchaCommandAnswersOrGivesTheLoginUp) {
  testing::CommandRunner runner(commands(), state);
  EXPECT_EQ(
      runner.call(kSubmitCaptchaCommand, Json{{"answer", "x"}}).text,
      R"({"success":false,"data":null,"error":"Không có đăng nhập cổng GDT nào đang chờ mã captcha","message":null})");

  PortalEnv e = env(R"({"captcha":{"answer":"K7M2Q","times":2}})");
  auto session = std::async(std::launch::async, [&] { return open(e); });
  ASSERT_TRUE(wait_for_captchas(1));
  EXPECT_EQ(runner.call(kSubmitCaptchaCommand, Json{{"answer", "K7M2Q"}}).text,
            R"({"success":true,"data":null,"error":null,"message":null})");
  ASSERT_TRUE(wait_for_captchas(2));
  // A null answer gives the login up: the command itself succeeds, and it is open() that returns
  // the cancellation.
  EXPECT_TRUE(runner.call(kSubmitCaptchaCommand, Json{{"answer", nullptr}}).resolved);
  auto given_up = session.get();
  EXPECT_EQ(given_up.ok() ? "opened" : given_up.error(), "Hủy nhập mã captcha hoặc lỗi phiên");
}

TEST_F(PortalSession, ACaptchaNobodyAnswersEndsTheLogin) {
  PortalEnv e = env(R"({"captcha":{}})");
  e.captcha_answer_limit = 200ms;
  auto waited = open(e);
  EXPECT_EQ(waited.ok() ? "opened" : waited.error(),
            "Hết thời gian chờ nhập mã captcha (0.2 giây); đăng nhập cổng GDT đã dừng.");
  // A zero limit means that nobody can be asked, which has its own text, distinct from a wait that
  // ran out.
  e.captcha_answer_limit = 0ms;
  auto refused = open(e);
  EXPECT_EQ(refused.ok() ? "opened" : refused.error(),
            "Cổng GDT yêu cầu nhập mã captcha nhưng thao tác này không thể hỏi người dùng; hãy thử lại sau.");
}

TEST_F(PortalSession, FailuresOfTheLogin) {
  struct Case {
    std::string scenario, error;
  };
  for (const Case& c : {
           Case{R"({"steps":[{"action":"setup_key","reply":{"success":false}}]})",
                "Không thể thiết lập khóa phiên bảo mật IPC"},
           Case{R"({"steps":[{"action":"login","then":"exit"}]})", "Sidecar kết thúc trước khi đăng nhập"},
           Case{R"({"password":"khác"})", "Lỗi đăng nhập cổng thuế GDT: Sai mật khẩu hoặc mã số thuế"},
           Case{R"({"login_data":{"redirected_mst":"0109999999"}})", "GDT_MST_REDIRECTED:0109999999"},
       }) {
    auto session = open(env(c.scenario));
    EXPECT_EQ(session.ok() ? "opened" : session.error(), c.error) << c.scenario;
  }
}

}  // namespace
}  // namespace sokara::tax_portal
