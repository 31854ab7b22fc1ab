#include <gtest/gtest.h>

#include <string>

#include "oversight_fixture.h"
#include "support/backend_stand_in.h"
#include "support/env_guard.h"

namespace sokara::testing {
namespace {

class ZaloCommandsTest : public OversightTest {
 protected:
  void SetUp() override {
    OversightTest::SetUp();
    runner->app().settings.service_backend_url = stand_in_.base_url();
    runner->app().settings.zalo_default_secret = "default-secret";
  }

  // A path different from the backend's own webhook, so a request that ignores webhookUrl would
  // not get the prepared answer.
  std::string hook() const { return stand_in_.base_url() + "/hook"; }

  // As members, the guards are in place before SetUp and last until the fixture is destroyed,
  // keeping the machine's own webhook variables out of the tests.
  EnvGuard url_{"ZALO_WEBHOOK_URL", std::nullopt};
  EnvGuard secret_{"ZALO_WEBHOOK_SECRET", std::nullopt};
  BackendStandIn stand_in_;
};

TEST_F(ZaloCommandsTest, ARefusedWatchdogAlertAnswersTheServersWords) {
  stand_in_.reply("POST", "/hook", 401, "bad");
  const Json request{
      {"mstCty", "0101000000"}, {"webhookUrl", hook()}, {"tongSoHdNguyHiem", 1}, {"tongThietHai", 3000000}};
  // The raw strings end and begin around hook(), so the brackets next to them belong to the
  // message. The server's status and its body "bad" both appear, in an ordinary reply with success
  // false.
  EXPECT_EQ(call("watchdog_gui_canh_bao_zalo", {{"request", request}}),
            R"({"success":false,"data":null,"error":"Máy chủ Zalo Bot ()" + hook() +
                R"() trả lỗi 401 (chưa đăng nhập hoặc phiên đăng nhập đã hết hạn): bad","message":null})");

  // An empty 204 must count as delivered; the sender may not expect a body.
  stand_in_.reply("POST", "/hook", 204, "");
  EXPECT_EQ(
      call("watchdog_gui_canh_bao_zalo", {{"request", request}}),
      R"({"success":true,"data":{"success":true,"message":"Đã gửi cảnh báo hóa đơn rủi ro qua Zalo Bot thành công!",)"
      R"("recipient":"Zalo Nhóm Kế Toán & Kế Toán Trưởng"},"error":null,"message":null})");
  // The default secret from SetUp is not passed on in this header to an address named by the
  // request.
  EXPECT_EQ(stand_in_.requests().back().header("X-Bot-Api-Secret-Token"), "");
}

TEST_F(ZaloCommandsTest, TheSendersAnswerTheirOwnRecords) {
  // One prepared answer serves the three senders below, whose replies differ: a record with a
  // message for the first, a bare true for the others.
  stand_in_.reply("POST", "/api/v1/webhooks/zalo", 200, "{}");
  EXPECT_EQ(call("ke_toan_gui_canh_bao_zalo",
                 {{"request", {{"mst", "0101000000"}, {"tieuDe", "T"}, {"noiDung", "N"}, {"mucDo", "CANH_BAO"}}}}),
            R"({"success":true,"data":{"success":true,"message":"Đã gửi thông báo cảnh báo đến Zalo Bot thành công!"},)"
            R"("error":null,"message":null})");
  EXPECT_EQ(call("ceo_gui_daily_digest_zalo", {{"request", {{"mst", "0101000000"}}}}),
            R"({"success":true,"data":true,"error":null,"message":null})");
  // No company is configured in this test, so the tax code stands in for the name and appears
  // twice.
  EXPECT_NE(stand_in_.requests().back().body.find("🏢 Doanh nghiệp: 0101000000 (0101000000)"), std::string::npos);
  EXPECT_EQ(call("service_hub_gui_bao_cao_tien_do_zalo",
                 {{"request", {{"tongMst", 2}, {"tongChungTu", 3}, {"tongPhieuKho", 0}, {"tongTien", 10.5}}}}),
            R"({"success":true,"data":true,"error":null,"message":null})");
  // Requests to the backend carry the default secret as a bearer token.
  EXPECT_EQ(stand_in_.requests().back().header("Authorization"), "Bearer default-secret");
  EXPECT_EQ(stand_in_.requests().size(), 3u);

  // A missing figure rejects the call before anything is sent.
  EXPECT_TRUE(call("service_hub_gui_bao_cao_tien_do_zalo",
                   {{"request", {{"tongMst", 2}, {"tongChungTu", 3}, {"tongTien", 10.5}}}})
                  .starts_with("rejected: "));
  EXPECT_EQ(stand_in_.requests().size(), 3u);
}

// The morning digest of a radar that cannot be read is never sent: the director would read its figures as zeros.
TEST_F(ZaloCommandsTest, ADigestWhoseFiguresCannotBeReadIsNotSent) {
  // The server would accept a digest, so the count of 0 below means that none was sent, not that
  // one failed.
  stand_in_.reply("POST", "/api/v1/webhooks/zalo", 200, "{}");
  exec("ALTER TABLE hoa_don RENAME TO hoa_don_tam");
  const std::string reply = call("ceo_gui_daily_digest_zalo", {{"request", {{"mst", "0101000000"}}}});
  EXPECT_TRUE(reply.starts_with("rejected: ")) << reply;
  EXPECT_EQ(stand_in_.requests().size(), 0u);
}

}  // namespace
}  // namespace sokara::testing
