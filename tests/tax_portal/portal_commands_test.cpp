// The sync runs, the login test, the backfill worker and the single-invoice commands over the stand-in sidecar.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "core/fs.h"
#include "core/stop_flag.h"
#include "invoices/portal_detail.h"
#include "local_at_rest/column_cipher.h"
#include "oversight/invoice_watchdog.h"
#include "portal_fixture.h"
#include "support/fixed_clock.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"
#include "tax_portal/backfill.h"
#include "tax_portal/invoice_mapping.h"
#include "tax_portal/invoice_portal.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/login_test.h"
#include "tax_portal/sync_runs.h"
#include "tax_portal/sync_stops.h"
#include "tax_portal/sync_window.h"

namespace sokara::tax_portal {
namespace {

using namespace std::chrono_literals;

// Repeated as a literal in many SQL and JSON texts below, which have to change together with it.
constexpr const char* kMst = "0100000000";
// What reading a blank stored portal password fails with.
constexpr const char* kNoPassword =
    "Lỗi giải mã mật khẩu: Mật khẩu trống — hãy lưu lại trong Cấu hình. Hãy vào Cấu hình → nhập lại mật khẩu GDT rồi "
    "lưu.";

// Keeps two kinds of refusal apart: a command that answers with success false gives JSON text,
// while one that returns an error gives "failed: " and the message.
template <class Reply>
std::string text(const Result<Reply>& reply) {
  return reply ? records::write_api_response_json(*reply) : "failed: " + reply.error();
}

// The expected text must have the keys of `data` in alphabetical order, because replies are
// compared as text.
std::string success_reply(const std::string& data) {
  return R"({"success":true,"data":)" + data + R"(,"error":null,"message":null})";
}

// No company is saved in advance, since several tests check how the company table is filled; a
// test that needs one adds it first.
class PortalCommands : public testing::PortalTest {
 protected:
  // A day counted back from the test's fixed today, which the code under test reads too.
  std::string day(int days_ago) const { return clock_.day(days_ago); }
  // As a member it is in place before the test body starts and lasts until the fixture is
  // destroyed, so the days a test computes and the days the code computes cannot drift apart at
  // midnight.
  testing::FixedProcessClock clock_;

  // Downloads `count` sales invoices of the last few days for kMst; their ids, newest first.
  std::vector<std::string> download_recent(int count) {
    DirectionRequest request{kMst, "ban_ra", day(5), day(0), {}, {}, false};
    auto reply = gdt_sync_invoices(env(R"({"invoice_count":)" + std::to_string(count) + "}"), *state, request);
    EXPECT_OK(reply);
    // This is the order in which the backfill takes invoices, so tests can expect ids[0] to be
    // fetched first and the last id to come last.
    return rows("SELECT id FROM hoa_don ORDER BY ngay_hd DESC, id DESC");
  }

  // The ids and actions of the transcript's lines from `from` on: "setup_key_session", "detail_bf_7", ...
  std::vector<std::string> requests(size_t from) {
    std::vector<std::string> out;
    const auto lines = transcript();
    // Callers pass the transcript's size from before the step they check, because earlier
    // downloads in the same test have already written lines.
    for (size_t i = from; i < lines.size(); ++i) out.push_back(Json::parse(lines[i])["id"].get<std::string>());
    return out;
  }

  // Inserts `row`; its id.
  int64_t insert(const testing::InvoiceRow& row) {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    // Without a connection its error is carried into `id`, so a failure is reported by the check
    // below as well and the function returns 0.
    auto id = conn.ok() ? testing::insert_invoice(**conn, row) : Result<int64_t>(conn.err());
    EXPECT_OK(id);
    return id.ok() ? *id : 0;
  }

  std::string stored_password(const std::string& mst) {
    const std::string sealed = value("SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty WHERE mst = '" + mst + "'");
    auto opened = decrypt_string(sealed, state->app_key->value);
    // A password that cannot be opened comes back as its error in angle brackets, so a failing
    // comparison shows the reason.
    return opened ? *opened : "<" + opened.error() + ">";
  }
};

TEST_F(PortalCommands, ALoginTestSavesTheNewCompanyWithItsPasswordSealed) {
  // The tax code is typed with spaces on purpose: the row is saved under the ten digits alone,
  // while the reply's "mst" repeats what was typed.
  const std::string reply = text(kiem_tra_ket_noi_gdt(env(), *state, "0100 000 000", "pw"));
  // The name comes from the portal's profile, so it is read back from the row and built into the
  // expected reply instead of being fixed here.
  const std::string ten = value("SELECT ten_cty FROM cau_hinh_cong_ty WHERE mst = '0100000000' AND active = 1");
  EXPECT_EQ(reply,
            success_reply(R"({"company_created":true,"message":"Đã thêm )" + ten +
                          R"( (MST 0100000000) — kết nối GDT thành công","mst":"0100 000 000","mst_redirected":false,)"
                          R"("offline":false,"profile":{"mst":"0100000000","name":")" +
                          ten + R"("},"profile_mst":"0100000000","redirected_mst":null,"reused":false,"ten_cty":")" +
                          ten + R"("})"));
  EXPECT_EQ(stored_password(kMst), "pw");
  const auto lines = transcript();
  ASSERT_EQ(lines.size(), 2u);
  // The login test uses ids of its own, different from the setup_key_1 and login_1 of a download.
  EXPECT_EQ(Json::parse(lines[0])["id"], "setup_key_test");
  EXPECT_EQ(Json::parse(lines[1])["id"], "test_login");
  // A download's login also sends allow_browser; the login test's payload must hold headless
  // alone.
  EXPECT_EQ(write_json(Json::parse(lines[1])["payload"]), R"({"headless":false})");

  // Again for the same company: no longer created, the stored name is kept.
  EXPECT_EQ(Json::parse(text(kiem_tra_ket_noi_gdt(env(), *state, "0100000000", "pw2")))["data"]["message"],
            "Kết nối thành công — " + ten + " (MST 0100000000)");
  EXPECT_EQ(stored_password(kMst), "pw2");
}

TEST_F(PortalCommands, ALoginTestFollowsTheProfilesTaxCode) {
  // For this tax code the scripted portal answers with the profile of 0311111111, so the login
  // belongs to another company than the one typed.
  const Json data = Json::parse(text(kiem_tra_ket_noi_gdt(env(), *state, "0100000001", "pw")))["data"];
  EXPECT_EQ(data["mst_redirected"], true);
  EXPECT_EQ(data["redirected_mst"], "0311111111");
  EXPECT_EQ(data["profile_mst"], "0311111111");
  EXPECT_EQ(data["company_created"], false);
  EXPECT_EQ(data["message"], "Đã chuyển sang " + data["ten_cty"].get<std::string>() + " (MST 0311111111)");
  // The password goes to the company of the profile, because that is the account it opened; the
  // typed tax code gets no row at all.
  EXPECT_EQ(stored_password("0311111111"), "pw");
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty WHERE mst = '0100000001'"), "0");
  EXPECT_EQ(emitted("gdt-company-redirect").size(), 1u);
}

TEST_F(PortalCommands, ARefusedLoginTestWritesNothing) {
  // A refused login is a regular answer with success false, not an error of the command, so the
  // text has no "failed: " in front.
  EXPECT_EQ(text(kiem_tra_ket_noi_gdt(env(R"({"password":"khác"})"), *state, kMst, "pw")),
            R"({"success":false,"data":null,"error":"Sai mật khẩu hoặc mã số thuế","message":null})");
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "0");
}

TEST_F(PortalCommands, BackgroundRunsWaitForAFullRunAndSkipAnExpiredSession) {
  add_company(kMst, "pw");
  // A background run needs an earlier full run to know where to start. Without one it answers
  // "skipped", which is no error, and leaves sync_state empty.
  EXPECT_EQ(text(dong_bo_gdt_nen(env(), state, kMst)),
            success_reply(R"({"imported":0,"reason":"initial_sync_required","status":"skipped"})"));
  EXPECT_TRUE(transcript().empty()) << "no sidecar was started";
  EXPECT_EQ(value("SELECT COUNT(*) FROM sync_state"), "0");

  // The scenario gives two invoices to each direction, so 2 sales and 2 purchases make 4 imported.
  EXPECT_EQ(text(dong_bo_gdt_day_du(env(R"({"invoice_count":2})"), state, kMst, day(5), day(0))),
            success_reply(R"({"ban_ra":2,"imported":4,"mua_vao":2,"status":"success","sync_kind":"full"})"));
  // The backfill works after the command has returned; the detail rows and the last progress event
  // can be checked only once it is over.
  ASSERT_TRUE(backfill_ended());
  // The backfill that the run started fetched every detail over one login.
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don h JOIN hoa_don_detail d ON d.hoa_don_id = h.id "
                  "WHERE d.detail_json LIKE '{%hdhhdvu%' AND h.detail_json = d.detail_json"),
            "4");
  EXPECT_EQ(emitted(kBackfillProgressEvent).back(),
            R"({"failed":0,"fetched":4,"last_error":null,"mst":"0100000000","pending":0,"priority_len":0,)"
            R"("running":false,"total":4})");

  // The marker stands in the middle of other text, so it has to be found inside the message, not
  // compared with the whole of it.
  const std::string expired = R"({"steps":[{"action":"lay_danh_sach","reply":{"success":false,)"
                              R"("error":"x SESSION_EXPIRED y"}}]})";
  EXPECT_EQ(text(dong_bo_gdt_nen(env(expired), state, kMst)),
            success_reply(R"({"imported":0,"message":"Phiên GDT hết hạn. Bấm Đồng bộ để đăng nhập lại.",)"
                          R"("reason":"session_expired","status":"skipped"})"));
  // The caller gets a mild "skipped", but the state and the history still record a failure.
  EXPECT_EQ(value("SELECT sync_status FROM sync_state"), "failed");
  EXPECT_EQ(value("SELECT trang_thai || '|' || ghi_chu FROM lich_su_tai ORDER BY id DESC LIMIT 1"),
            "that_bai|Lỗi tải dữ liệu GDT: x SESSION_EXPIRED y");
  // The same error rejects a full run.
  EXPECT_EQ(text(dong_bo_gdt_day_du(env(expired), state, kMst, day(5), day(0))),
            "failed: Lỗi tải dữ liệu GDT: x SESSION_EXPIRED y");
}

// The login itself may report the expired session: the background run still answers with the advice to log in again.
TEST_F(PortalCommands, ABackgroundRunWhoseLoginHasExpiredAdvisesToLogInAgain) {
  add_company(kMst, "pw");
  // A row with initial_sync_done set takes the place of a real full run; without it the background
  // run would stop at initial_sync_required and never reach the login.
  exec(
      "INSERT INTO sync_state (mst_cty, initial_sync_done, last_sync_to, sync_status) "
      "VALUES ('0100000000', 1, '" +
      day(3) + "', 'idle')");
  const std::string expired =
      R"({"steps":[{"action":"login","reply":{"success":false,"error":"SESSION_EXPIRED: phiên đã hết hạn"}}]})";
  EXPECT_EQ(text(dong_bo_gdt_nen(env(expired), state, kMst)),
            success_reply(R"({"imported":0,"message":"Phiên GDT hết hạn. Bấm Đồng bộ để đăng nhập lại.",)"
                          R"("reason":"session_expired","status":"skipped"})"));
  EXPECT_EQ(value("SELECT trang_thai || '|' || ghi_chu FROM lich_su_tai ORDER BY id DESC LIMIT 1"),
            "that_bai|Lỗi đăng nhập cổng thuế GDT: SESSION_EXPIRED: phiên đã hết hạn");
  // Another refusal of the login is no expired session: the run is rejected with it.
  const std::string wrong = R"({"steps":[{"action":"login","reply":{"success":false,"error":"Sai mật khẩu"}}]})";
  // Only the expired-session text is turned into advice; any other login refusal must reach the
  // caller, or a wrong password would look like a harmless skip.
  EXPECT_EQ(text(dong_bo_gdt_nen(env(wrong), state, kMst)), "failed: Lỗi đăng nhập cổng thuế GDT: Sai mật khẩu");
}

// A window that ends before it starts, or that is longer than a download takes, is refused before anything runs:
// no sidecar, no state or history, no backfill stopped.
TEST_F(PortalCommands, AReversedOrOverlongWindowIsRefusedBeforeAnythingRuns) {
  add_company(kMst, "pw");
  // The days are given as ISO text and shown day first in the message.
  const std::string reversed =
      "failed: Khoảng đồng bộ không hợp lệ: từ ngày 01/06/2025 sau đến ngày 01/01/2024. Hãy chọn từ ngày trước hoặc "
      "bằng đến ngày.";
  const std::string century =
      "failed: Khoảng đồng bộ từ 01/01/1926 đến 31/12/2025 dài hơn 5 năm. Hãy chia thành "
      "nhiều lần đồng bộ, mỗi lần không quá 5 năm.";
  EXPECT_EQ(text(dong_bo_gdt_day_du(env(), state, kMst, "2025-06-01", "2024-01-01")), reversed);
  // The single-direction command must refuse the same windows with the same words as the full run.
  EXPECT_EQ(text(sync_one_direction(env(), state, kMst, "mua_vao", "2025-06-01", "2024-01-01", {}, {})), reversed);
  EXPECT_EQ(text(dong_bo_gdt_day_du(env(), state, kMst, "1926-01-01", "2025-12-31")), century);
  EXPECT_EQ(text(sync_one_direction(env(), state, kMst, "ban_ra", "1926-01-01", "2025-12-31", {}, {})), century);
  EXPECT_TRUE(transcript().empty()) << "no sidecar was started";
  EXPECT_EQ(value("SELECT COUNT(*) FROM sync_state"), "0");
  EXPECT_EQ(value("SELECT COUNT(*) FROM lich_su_tai"), "0");
  // Five whole years are taken.
  EXPECT_TRUE(check_sync_window("2020-02-29", "2025-02-28"));
  // 29 February has no counterpart in 2025, so from 2020-02-29 the last day allowed is 2025-02-28
  // and 1 March is one day too many.
  EXPECT_FALSE(check_sync_window("2020-02-29", "2025-03-01"));
  // Both ends belong to the window, so equal days make a valid window of one day.
  EXPECT_TRUE(check_sync_window("2024-03-05", "2024-03-05"));
}

// A month downloaded from the portal, with new, replacing, adjusting and cancelled purchases: the watchdog finds the
// new ones safe, and only the replacing and adjusting ones name an original.
TEST_F(PortalCommands, AMonthsNewReplacingAndAdjustingPurchasesAreSafeAndOnlyTheLastTwoNameAnOriginal) {
  add_company(kMst, "pw");
  ASSERT_EQ(Json::parse(text(dong_bo_gdt_day_du(env(), state, kMst, "2024-08-01", "2024-08-31")))["data"]["status"],
            "success");
  ASSERT_TRUE(backfill_ended());
  // Counts purchases matching one more condition. The text is pasted into the query, so a
  // condition with OR would need its own brackets.
  const auto count = [&](const std::string& where) {
    return std::stoi(value("SELECT COUNT(*) FROM hoa_don WHERE chieu = 'mua_vao' AND " + where));
  };
  const int fresh = count("trang_thai = 'Hóa đơn mới'");
  const int changing = count("trang_thai IN ('Hóa đơn thay thế', 'Hóa đơn điều chỉnh')");
  // Without at least one of each kind the comparisons below would hold for zero rows and prove
  // nothing.
  ASSERT_GT(fresh, 0);
  ASSERT_GT(changing, 0) << "the month holds replacing or adjusting invoices";
  // This count and the next together pin the exact set: every replacing or adjusting invoice names
  // an original, and as many rows name one as there are such invoices, so no other row does.
  EXPECT_EQ(count("COALESCE(ma_hd_goc, '') <> ''"), changing);
  EXPECT_EQ(count("trang_thai IN ('Hóa đơn thay thế', 'Hóa đơn điều chỉnh') AND ma_hd_goc GLOB '1C2[34]T*-*'"),
            changing);

  SystemClock clock;
  auto scan = oversight::watchdog_quet_trang_thai_hoa_don(*state->db, kMst, std::nullopt, std::nullopt, {}, clock);
  ASSERT_OK(scan);
  // Being replaced or adjusted is not counted as a risk: with 10 new and 3 changing invoices the
  // scan would have to report 13 safe ones.
  EXPECT_EQ(scan->so_hd_an_toan, fresh + changing);
  // The condition "1" is true for each row, so this counts all purchases.
  EXPECT_EQ(scan->tong_so_hoa_don_mua, count("1"));
  for (const auto& risky : scan->danh_sach_rui_ro) {
    EXPECT_NE(risky.trang_thai_gdt, "Hóa đơn mới") << risky.so_hd;
    EXPECT_NE(risky.trang_thai_gdt, "Hóa đơn thay thế") << risky.so_hd;
    EXPECT_NE(risky.trang_thai_gdt, "Hóa đơn điều chỉnh") << risky.so_hd;
  }
}

// A long download releases the portal between its pages: a login test for another company takes its turn in
// between, and the download ends as soon as its stop flag is raised (here by the user; its caller going away or the
// program closing raise the same flag), keeping what it stored and recording the run as failed.
TEST_F(PortalCommands, ALongDownloadLetsALoginTestThroughAndEndsWhenAskedToStop) {
  add_company(kMst, "pw");
  auto stop = std::make_shared<StopFlag>();
  // At 50 invoices to a page this is 400 pages, and at 150 ms for a reply at least a minute in
  // total, so the download cannot finish by itself while the test looks at it.
  PortalEnv slow = env(R"({"invoice_count":20000,"reply_delay_ms":150})");
  // The run and its sidecar get the same flag, so that one request to stop is seen by both.
  slow.stop = stop;
  slow.sidecar.stop = stop;
  // launch::async puts the run on its own thread at once. It uses `slow` by reference, which is
  // sound because the future is declared later: it is destroyed first, and its destructor waits
  // for the run.
  auto run = std::async(std::launch::async, [&] { return dong_bo_gdt_day_du(slow, state, kMst, day(400), day(0)); });
  const auto paging = [&] {
    for (const std::string& line : transcript()) {
      // A request for the third page means the run is well past its login and has already gone
      // from one page to the next.
      if (line.find("\"fetch_page_2\"") != std::string::npos) return true;
    }
    return false;
  };
  // Polls for up to 30 seconds (600 times 50 ms) and leaves the loop as soon as the page is seen.
  for (int i = 0; i < 600 && !paging(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(paging()) << "the download is paging";

  const auto start = std::chrono::steady_clock::now();
  // This login uses an environment without the delay, so the time measured is mainly the wait for
  // the portal, which should be about one page.
  auto login = kiem_tra_ket_noi_gdt(env(), *state, "0101234567", "pw");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_OK(login);
  EXPECT_TRUE(login->success);
  EXPECT_LT(waited, 10s) << "the login test waited for the download";
  // A wait of zero just asks for the status: `timeout` means the thread has not finished, so the
  // login test got in between pages and not after the last one.
  EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the download is still running";

  // The user stops it: another company's stop touches nothing, its own ends it.
  EXPECT_EQ(records::write_api_response_json(dung_dong_bo_gdt(*state, "0101234567")),
            success_reply(R"({"stopped":0})"));
  EXPECT_EQ(records::write_api_response_json(dung_dong_bo_gdt(*state, kMst)), success_reply(R"({"stopped":1})"));
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  auto ended = run.get();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error(), kSyncStoppedByUser);
  // The kind lets callers tell a requested stop from a real failure without comparing texts.
  EXPECT_EQ(ended.kind(), ErrorKind::Cancelled);
  // More than two pages of 50, so what was stored before the stop is not rolled back.
  EXPECT_GT(std::stoi(value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '0100000000'")), 100);
  EXPECT_EQ(value("SELECT sync_status FROM sync_state WHERE mst_cty = '0100000000'"), "failed");
  EXPECT_EQ(value("SELECT ghi_chu FROM lich_su_tai ORDER BY id DESC LIMIT 1"), kSyncStoppedByUser);
  // A finished run is no longer registered, so the same request now finds nothing to stop.
  EXPECT_EQ(records::write_api_response_json(dung_dong_bo_gdt(*state, kMst)), success_reply(R"({"stopped":0})"));
}

// A run that stored only part of what the portal listed is no success: it says "partial" with its counts, its
// history row says what was left out, and the next background run asks for the whole window again.
TEST_F(PortalCommands, APartialFullRunIsRecordedSoTheNextRunAsksAgain) {
  add_company(kMst, "pw");
  // Each direction gets this answer, so the run fetches 1 + 1 = 2 of 60 + 60 = 120 invoices.
  const std::string one_of_sixty =
      R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":{"items":[{"shdon":1}],"total":60}}}]})";
  EXPECT_EQ(text(dong_bo_gdt_day_du(env(one_of_sixty), state, kMst, day(90), day(0))),
            success_reply(R"({"ban_ra":1,"fetched":2,"imported":2,"mua_vao":1,"skipped":0,"status":"partial",)"
                          R"("sync_kind":"full","total":120})"));
  EXPECT_EQ(value("SELECT trang_thai || '|' || so_luong || '|' || ghi_chu FROM lich_su_tai"),
            "mot_phan|2|Đồng bộ full chưa đầy đủ: đã lưu 2 trong 120 hóa đơn cổng GDT liệt kê; lần đồng bộ sau tải lại "
            "từ " +
                ngay_iso_sang_vn(day(90)));
  // The first sync counts as done, so background runs are allowed, but the state keeps the first
  // day of the incomplete window for the next run to start from.
  EXPECT_EQ(value("SELECT initial_sync_done || '|' || last_sync_from || '|' || sync_status FROM sync_state"),
            "1|" + day(90) + "|idle");
  // The backfill writes to the same transcript, so it has to be over before the size is taken
  // below.
  ASSERT_TRUE(backfill_ended());

  // The background run asks for the whole window again, from its first day.
  const size_t before = transcript().size();
  const Json answer = Json::parse(text(dong_bo_gdt_nen(env(R"({"invoice_count":1})"), state, kMst)))["data"];
  EXPECT_EQ(answer["status"], "success");
  EXPECT_EQ(answer["tu_ngay"], day(90));
  // The run's first two lines are the key set-up and the login, which puts its first page at
  // `before` + 2.
  const Json first_page = Json::parse(transcript().at(before + 2));
  EXPECT_EQ(first_page["id"], "fetch_page_0");
  EXPECT_EQ(first_page["payload"]["tu_ngay"], ngay_iso_sang_vn(day(90)));
  ASSERT_TRUE(backfill_ended());
  // Once complete, the window moves on.
  EXPECT_EQ(value("SELECT last_sync_to FROM sync_state"), day(0));
}

TEST_F(PortalCommands, ABackgroundRunReadsAStoredDayWithoutLeadingZeros) {
  add_company(kMst, "pw");
  // The month and the day have one digit each, a form that a plain text comparison or a strict ISO
  // reader would get wrong.
  exec(
      "INSERT INTO sync_state (mst_cty, initial_sync_done, last_sync_from, last_sync_to, sync_status) "
      "VALUES ('0100000000', 1, '2026-1-1', '2026-1-5', 'idle')");
  // A fixed day: on the real clock the five-year cap would move the window once 2026 is five years back.
  const LocalClock today = [] {
    // Nine in the morning local time, well away from midnight, so the day is the same however the
    // time is shifted by an hour or two.
    return LocalTime(std::chrono::local_days{std::chrono::year(2026) / 1 / 20} + std::chrono::hours(9));
  };
  const Json answer = Json::parse(text(dong_bo_gdt_nen(env(R"({"invoice_count":1})"), state, kMst, today)))["data"];
  EXPECT_EQ(answer["status"], "success") << answer.dump();
  // A background run starts 30 days before the end of the last window: 2026-01-05 less 30 days is
  // 2025-12-06.
  EXPECT_EQ(answer["tu_ngay"], "2025-12-06");
  EXPECT_EQ(answer["den_ngay"], "2026-01-20");
  ASSERT_TRUE(backfill_ended());
}

TEST_F(PortalCommands, ABackgroundRunWhoseUnreadableLoginLineSaysTheSessionExpiredAdvisesToLogInAgain) {
  add_company(kMst, "pw");
  // A completed full run comes first, otherwise the background run would be skipped for the lack
  // of one.
  ASSERT_TRUE(dong_bo_gdt_day_du(env(R"({"invoice_count":1})"), state, kMst, day(5), day(0)).ok());
  ASSERT_TRUE(backfill_ended());
  // "lines" sends this text as it is in place of a JSON reply. Parsing fails, yet the error quotes
  // the raw line, and so the expiry marker can still be found in it.
  const std::string lost = R"({"steps":[{"action":"login","lines":["SESSION_EXPIRED: phiên GDT đã hết"]}]})";
  EXPECT_EQ(text(dong_bo_gdt_nen(env(lost), state, kMst)),
            success_reply(R"({"imported":0,"message":")" + std::string(kPhienGdtHetHan) +
                          R"(","reason":"session_expired","status":"skipped"})"));
  // The history keeps what the sidecar said.
  const std::string history = value("SELECT trang_thai || '|' || ghi_chu FROM lich_su_tai ORDER BY id DESC LIMIT 1");
  // The start and the end are checked separately because the parser's own wording stands between
  // them.
  EXPECT_TRUE(history.starts_with("that_bai|Lỗi phân tích JSON từ sidecar (login_loop): ")) << history;
  EXPECT_TRUE(history.ends_with("(Dữ liệu gốc: 'SESSION_EXPIRED: phiên GDT đã hết')")) << history;
  // A full run passes the same text on.
  EXPECT_TRUE(text(dong_bo_gdt_day_du(env(lost), state, kMst, day(5), day(0)))
                  .starts_with("failed: Lỗi phân tích JSON từ sidecar (login_loop)"));
}

TEST_F(PortalCommands, ACompanyLastSyncedSixYearsAgoSyncsInTheBackgroundOverFiveYears) {
  add_company(kMst, "pw");
  // The last window ended six years before the fixed day, so going back 30 days from its end would
  // give a window longer than the five years allowed.
  exec(
      "INSERT INTO sync_state (mst_cty, initial_sync_done, last_sync_from, last_sync_to, sync_status) "
      "VALUES ('0100000000', 1, '2020-05-01', '2020-06-10', 'idle')");
  const LocalClock today = [] {
    return LocalTime(std::chrono::local_days{std::chrono::year(2026) / 6 / 15} + std::chrono::hours(9));
  };
  const size_t before = transcript().size();
  const Json answer = Json::parse(text(dong_bo_gdt_nen(env(R"({"invoice_count":1})"), state, kMst, today)))["data"];
  EXPECT_EQ(answer["status"], "success") << answer.dump();
  // The start is moved up until the window is exactly five years: from 2021-06-16 to 2026-06-15,
  // both days included.
  EXPECT_EQ(answer["tu_ngay"], "2021-06-16");
  EXPECT_EQ(answer["den_ngay"], "2026-06-15");
  // The reply tells the user that older invoices were left out; a background run whose window was
  // not shortened carries no such message.
  EXPECT_EQ(answer["message"],
            "Lần đồng bộ trước đã hơn 5 năm: lần này chỉ tải hóa đơn từ 16/06/2021 đến 15/06/2026. Hóa đơn cũ hơn hãy "
            "đồng bộ theo khoảng ngày tự chọn.");
  const Json first_page = Json::parse(transcript().at(before + 2));
  EXPECT_EQ(first_page["payload"]["tu_ngay"], "16/06/2021");
  ASSERT_TRUE(backfill_ended());
  // The state moves on: the next run starts from this one's end.
  EXPECT_EQ(value("SELECT last_sync_to || '|' || sync_status FROM sync_state"), "2026-06-15|idle");
}

TEST_F(PortalCommands, ARedirectedDownloadStopsBeforeAnyPage) {
  add_company("0100000001", "pw");
  const std::string reply = text(dong_bo_gdt_day_du(env(), state, "0100000001", day(5), day(0)));
  const Json data = Json::parse(reply)["data"];
  EXPECT_EQ(data["status"], "redirected");
  EXPECT_EQ(data["from_mst"], "0100000001");
  EXPECT_EQ(data["redirected_mst"], "0311111111");
  // The event's payload is the same object as the reply's data, so a listener learns of the switch
  // without seeing the reply.
  EXPECT_EQ(emitted("gdt-company-redirect"), std::vector<std::string>{write_json(data)});
  // The invoices would belong to the other company, so no list may be requested for either
  // direction, and no backfill follows.
  for (const std::string& line : transcript()) EXPECT_EQ(line.find("lay_danh_sach"), std::string::npos) << line;
  EXPECT_TRUE(emitted(kBackfillProgressEvent).empty());
  EXPECT_EQ(value("SELECT sync_status FROM sync_state"), "running");
}

TEST_F(PortalCommands, TheBackfillLogsInAgainAfterALostLogin) {
  add_company(kMst, "pw");
  const auto ids = download_recent(2);
  ASSERT_EQ(ids.size(), 2u);
  const size_t before = transcript().size();
  // Refuses just the first invoice's detail, with a text that names the login. That text alone is
  // enough for the worker to open a new session at once.
  const PortalEnv e =
      env(R"({"steps":[{"id":"detail_bf_)" + ids[0] + R"(","reply":{"success":false,"error":"Lỗi Đăng nhập"}}]})");
  bat_dau_backfill(e, state, kMst);
  ASSERT_TRUE(backfill_ended());
  // The refused invoice is not asked for again in the same run: after the new login the worker
  // goes on with the next one.
  EXPECT_EQ(requests(before), (std::vector<std::string>{"setup_key_session", "login_session", "detail_bf_" + ids[0],
                                                        "setup_key_session", "login_session", "detail_bf_" + ids[1]}));
  // The 5 s pause comes before the new login, and each of the two invoices is followed by its
  // usual 500 ms.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{5000ms, 500ms, 500ms}));
  // The record is shared with the worker thread, so it is read under its mutex.
  std::lock_guard lock(backfill_record(*state).mu);
  // The total is fetched + failed + pending. The refused invoice counts as failed and, lacking its
  // detail, as pending too, which makes 1 + 1 + 1 = 3 for two invoices.
  EXPECT_EQ(write_json(backfill_status_json(backfill_record(*state).value)),
            R"({"failed":1,"fetched":1,"last_error":null,"mst":"0100000000","pending":1,"priority_len":0,)"
            R"("running":false,"total":3})");  // the failed invoice still lacks its detail
}

TEST_F(PortalCommands, TheBackfillLogsInAgainOnlyAfterTheFifthPlainFailureInARow) {
  add_company(kMst, "pw");
  const auto ids = download_recent(6);
  ASSERT_EQ(ids.size(), 6u);
  const size_t before = transcript().size();
  // This refusal says nothing about the login, so single failures do not cost a new session; only
  // a run of them does.
  bat_dau_backfill(env(R"({"steps":[{"action":"lay_chi_tiet_hoa_don","times":5,)"
                       R"("reply":{"success":false,"error":"Máy chủ bận"}}]})"),
                   state, kMst);
  ASSERT_TRUE(backfill_ended());
  std::vector<std::string> expected{"setup_key_session", "login_session"};
  // The first five are asked for in one session, and the sixth comes after the new login.
  for (int i = 0; i < 5; ++i) expected.push_back("detail_bf_" + ids[i]);
  expected.insert(expected.end(), {"setup_key_session", "login_session", "detail_bf_" + ids[5]});
  EXPECT_EQ(requests(before), expected);
  // Four failures are followed by the usual pause. The fifth adds the 5 s before the new login to
  // its own 500 ms, and the sixth invoice brings the last pause.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms, 500ms, 5000ms, 500ms, 500ms}));
  EXPECT_EQ(backfill_record(*state).value.failed, 6);
  EXPECT_EQ(*backfill_record(*state).value.last_error, "Máy chủ bận");
}

TEST_F(PortalCommands, ABackfillWhoseSessionCannotOpenEndsWithItsError) {
  add_company(kMst, "pw");
  download_recent(1);
  // The sidecar leaves before the key is set, so the run ends without asking for an invoice. The
  // exact error text is not pinned, just that there is one.
  bat_dau_backfill(env(R"({"steps":[{"action":"setup_key","then":"exit"}]})"), state, kMst);
  ASSERT_TRUE(backfill_ended());
  std::lock_guard lock(backfill_record(*state).mu);
  EXPECT_FALSE(backfill_record(*state).value.running);
  // Must hold before the next line, which reads through the optional.
  ASSERT_TRUE(backfill_record(*state).value.last_error.has_value());
  EXPECT_FALSE(backfill_record(*state).value.last_error->empty());
}

TEST_F(PortalCommands, TheDetailComesFromTheCacheOrThePortalAndIsCached) {
  add_company(kMst, "pw");
  testing::InvoiceRow row;
  row.mst_cty = kMst;
  // A stored JSON null is a cached detail like any other and is answered without the portal. The
  // second row, whose detail is reset to nothing, is the one that has to be fetched.
  row.detail_json = "null";
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  const int64_t cached = testing::insert_invoice(**conn, row).value();
  row.so_hd = "2";
  row.detail_json.reset();
  const int64_t fresh = testing::insert_invoice(**conn, row).value();

  EXPECT_EQ(text(lay_chi_tiet_hoa_don_gdt(env(), *state, cached)),
            success_reply(R"({"detail":null,"source":"cache"})"));
  EXPECT_TRUE(transcript().empty());

  const std::string expired = R"({"steps":[{"action":"lay_chi_tiet_hoa_don","reply":{"success":false,)"
                              R"("error":"SESSION_EXPIRED"}}]})";
  // The expired session is answered as a reply with advice, not as an error of the command.
  EXPECT_EQ(text(lay_chi_tiet_hoa_don_gdt(env(expired), *state, fresh)),
            R"({"success":false,"data":null,"error":"Chưa có chi tiết trên máy và phiên GDT đã hết hạn. Bấm Đồng bộ )"
            R"(để đăng nhập lại rồi mở lại hóa đơn.","message":null})");

  // The keys arrive as b, a and are stored and returned as a, b, because JSON is written with
  // sorted keys.
  const std::string portal = R"({"steps":[{"action":"lay_chi_tiet_hoa_don","reply":{"success":true,)"
                             R"("data":{"b":1,"a":[2]}}}]})";
  EXPECT_EQ(text(lay_chi_tiet_hoa_don_gdt(env(portal), *state, fresh)),
            success_reply(R"({"detail":{"a":[2],"b":1},"source":"gdt"})"));
  // The detail is written to both tables, and the two copies must be the same text.
  EXPECT_EQ(rows("SELECT d.detail_json || '|' || h.detail_json FROM hoa_don h JOIN hoa_don_detail d "
                 "ON d.hoa_don_id = h.id WHERE h.id = " +
                 std::to_string(fresh)),
            std::vector<std::string>{R"({"a":[2],"b":1}|{"a":[2],"b":1})"});
  // The portal finds an invoice by these four values, not by the local id; the invoice number and
  // khmshdon are sent as strings.
  EXPECT_EQ(Json::parse(transcript().back())["payload"],
            Json::parse(R"({"khhdon":"C24TAA","khmshdon":"1","nbmst":"0100109106","shdon":"2"})"));
  EXPECT_EQ(text(lay_chi_tiet_hoa_don_gdt(env(), *state, 999)), "failed: Không tìm thấy bản ghi phù hợp trong dữ liệu");
}

TEST_F(PortalCommands, TheExportedXmlIsNamedFromSafeCharactersUnderTheDataFolder) {
  add_company(kMst, "pw");
  testing::InvoiceRow row;
  row.mst_cty = kMst;
  // The three values hold one character each of interest: the hyphen stays in the file name, while
  // the slash and the space become underscores. An unreplaced slash would point into another
  // folder.
  row.mst_nguoi_ban = "0101234567-001";
  row.ky_hieu_hd = "C24T/AA";
  row.so_hd = "12 3";
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  const int64_t id = testing::insert_invoice(**conn, row).value();

  const std::string bad = R"({"steps":[{"action":"export_xml","reply":{"success":true,"data":{"xml":5}}}]})";
  // A number where the XML text should be is refused before writing, so no file is left behind.
  EXPECT_EQ(text(export_xml_hoa_don_gdt(env(bad), *state, id)), "failed: GDT không trả về nội dung XML hợp lệ");
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "xml" / "0101234567-001_C24T_AA_12_3.xml"));

  const std::string good =
      R"({"steps":[{"action":"export_xml","reply":{"success":true,"data":{"xml":"<HDon>ư</HDon>"}}}]})";
  const std::string path = (data_dir() / "xml" / "0101234567-001_C24T_AA_12_3.xml").string();
  EXPECT_EQ(text(export_xml_hoa_don_gdt(env(good), *state, id)), success_reply(R"({"file_path":")" + path + R"("})"));
  // The text reaches the file byte for byte, including its non-ASCII letter.
  EXPECT_EQ(read_file(path).value(), "<HDon>ư</HDon>");
  EXPECT_EQ(value("SELECT file_xml FROM hoa_don WHERE id = " + std::to_string(id)), path);
  // The last line is the export request, so the one before it is the login. Unlike the login test,
  // it allows the browser.
  EXPECT_EQ(Json::parse(transcript()[transcript().size() - 2])["payload"]["allow_browser"], true);
}

// The login test's other outcomes: what it answers and what it leaves in the company table.
struct LoginCase {
  std::string name;
  bool existing = false;  // company kMst is saved (with password "cũ") before the test
  std::string scenario;
  std::string mat_khau;
  std::string reply;     // a part of the answer (the whole answer where it is fixed)
  std::string password;  // what kMst's stored password opens to afterwards; "<none>" without a row
};

// PortalCommands is already a gtest fixture, so the parameter is added through the interface
// class.
class LoginOutcomes : public PortalCommands, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOutcomes, AnswerAndStoredCompany) {
  const LoginCase& c = GetParam();
  // The older password differs from those typed in the cases, so the final check shows whether the
  // test replaced it.
  if (c.existing) add_company(kMst, "cũ");
  const std::string reply = text(kiem_tra_ket_noi_gdt(env(c.scenario), *state, kMst, c.mat_khau));
  EXPECT_NE(reply.find(c.reply), std::string::npos) << reply;
  // Asks for the row first, so that a missing company and a company with an empty password give
  // different results.
  const bool has_row = value("SELECT COUNT(*) FROM cau_hinh_cong_ty WHERE mst = '0100000000'") == "1";
  EXPECT_EQ(has_row ? stored_password(kMst) : "<none>", c.password);
}

// A login without a reply leaves the old password alone, whereas an offline login that reuses the
// saved session stores the new one. In the last case the command fails for want of a profile tax
// code, after the company has been saved with its password.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginOutcomes,
    ::testing::Values(
        LoginCase{"RefusedWithThePortalsText", false,
                  R"({"steps":[{"action":"login","reply":{"success":false,"error":"Tài khoản bị khóa"}}]})", "pw",
                  R"({"success":false,"data":null,"error":"Tài khoản bị khóa","message":null})", "<none>"},
        LoginCase{"NoLoginReply", true, R"({"steps":[{"action":"login","then":"exit"}]})", "pw",
                  R"({"success":false,"data":null,"error":"Không nhận được phản hồi từ cổng GDT","message":null})",
                  "cũ"},
        LoginCase{"UnparsableLine", false,
                  R"({"steps":[{"action":"login","lines":["không phải json"],"then":"silence"}]})", "pw",
                  "failed: Lỗi phân tích JSON từ sidecar (test_login_loop): ", "<none>"},
        LoginCase{
            "NullDataSavesTheTypedTaxCodeAndEmptyPasswordWritesNone", false,
            R"({"steps":[{"action":"login","reply":{"success":true}}]})", "",
            success_reply(R"({"company_created":true,"message":"Đã thêm 0100000000 (MST 0100000000) — kết nối GDT )"
                          R"(thành công","mst":"0100000000","mst_redirected":false,"offline":false,"profile":null,)"
                          R"("profile_mst":"0100000000","redirected_mst":null,"reused":false,"ten_cty":"0100000000"})"),
            ""},
        LoginCase{"OfflineForAnExistingCompany", true, R"({"login_data":{"offline":true,"reused":true}})", "mới",
                  R"("message":"Không có mạng — dùng lại phiên đăng nhập đã lưu trên máy",)"
                  R"("mst":"0100000000","mst_redirected":false,"offline":true,)",
                  "mới"},
        LoginCase{"RedirectFlagWithoutAProfileTaxCode", false,
                  R"({"login_data":{"mst_redirected":true,"profile":null,"profile_mst":null}})", "pw",
                  "failed: Thiếu MST từ profile GDT", "pw"}),
    [](const auto& info) { return info.param.name; });

// A backfill whose portal session cannot be opened ends at once, not running, with the reason as its last error.
struct OpeningCase {
  std::string name;
  std::string stored_password;  // kept as it is (not sealed)
  std::string scenario;
  std::string last_error;
};

// The cases differ in where the opening fails: at the stored password, at the sidecar's exit, at
// the captcha or at the login.
class BackfillOpening : public PortalCommands, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(BackfillOpening, EndsWithTheReason) {
  const OpeningCase& c = GetParam();
  // The last argument keeps the password unsealed, so that a blank value can be put into the row
  // as it is.
  add_company(kMst, c.stored_password, false);
  testing::InvoiceRow row;
  row.mst_cty = kMst;
  row.ngay_hd = day(0);
  // One invoice without a detail gives the run something to do: pending and total stay at 1
  // because the session never opens.
  insert(row);

  PortalEnv e = env(c.scenario);
  e.captcha_answer_limit = 100ms;  // nobody answers the captcha
  bat_dau_backfill(e, state, kMst);
  ASSERT_TRUE(backfill_ended());
  // The expected object goes through the same writer as the event, which takes care of key order
  // and of any escaping in the error text.
  EXPECT_EQ(emitted(kBackfillProgressEvent).back(), write_json(Json{{"failed", 0},
                                                                    {"fetched", 0},
                                                                    {"last_error", c.last_error},
                                                                    {"mst", kMst},
                                                                    {"pending", 1},
                                                                    {"priority_len", 0},
                                                                    {"running", false},
                                                                    {"total", 1}}));
  // No detail may be requested when the session was not opened.
  for (const std::string& line : transcript()) EXPECT_EQ(line.find("lay_chi_tiet_hoa_don"), std::string::npos);
}

// The 100 ms limit set in the test shows up in the captcha text as 0.1 seconds. An expired login
// is turned into advice here too, in place of the raw marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackfillOpening,
    ::testing::Values(OpeningCase{"NoPassword", "  ", "{}", kNoPassword},
                      OpeningCase{"SidecarEndsAtTheLogin", "pw", R"({"steps":[{"action":"login","then":"exit"}]})",
                                  "Sidecar kết thúc trước khi đăng nhập"},
                      OpeningCase{"UnansweredCaptcha", "pw", R"({"captcha":{"times":1}})",
                                  "Hết thời gian chờ nhập mã captcha (0.1 giây); đăng nhập cổng GDT đã dừng."},
                      OpeningCase{
                          "ExpiredLogin", "pw",
                          R"({"steps":[{"action":"login","reply":{"success":false,"error":"SESSION_EXPIRED"}}]})",
                          "Phiên GDT hết hạn. Bấm Đồng bộ để đăng nhập lại, rồi tiếp tục tải chi tiết."}),
    [](const auto& info) { return info.param.name; });

TEST_F(PortalCommands, QueuedInvoicesGoFirstAndACachedOneIsSkippedWithoutAPause) {
  add_company(kMst, "pw");
  const auto ids = download_recent(3);
  ASSERT_EQ(ids.size(), 3u);
  testing::InvoiceRow row;
  row.mst_cty = kMst;
  row.so_hd = "99";
  row.detail_json = R"({"a":1})";
  const int64_t cached = insert(row);
  {
    std::lock_guard lock(backfill_record(*state).mu);
    // The queue is filled before the start, so this also shows that a starting run keeps what is
    // already queued. ids[2] would otherwise come last.
    backfill_record(*state).value.priority_queue = {std::stoll(ids[2]), cached};
  }
  const size_t before = transcript().size();
  bat_dau_backfill(env(), state, kMst);
  ASSERT_TRUE(backfill_ended());
  // The queued invoice comes first and the rest follow newest first. The cached one is in no
  // request, having its detail already.
  EXPECT_EQ(requests(before), (std::vector<std::string>{"setup_key_session", "login_session", "detail_bf_" + ids[2],
                                                        "detail_bf_" + ids[0], "detail_bf_" + ids[1]}));
  // Three pauses for three requests: skipping the cached invoice costs no waiting time.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms}));
  std::lock_guard lock(backfill_record(*state).mu);
  EXPECT_EQ(write_json(backfill_status_json(backfill_record(*state).value)),
            R"({"failed":0,"fetched":3,"last_error":null,"mst":"0100000000","pending":0,"priority_len":0,)"
            R"("running":false,"total":3})");
}

TEST_F(PortalCommands, AStopRequestEndsTheRunAfterTheInvoiceInHand) {
  add_company(kMst, "pw");
  const auto ids = download_recent(3);
  ASSERT_EQ(ids.size(), 3u);
  const size_t before = transcript().size();
  PortalEnv e = env();
  // The worker calls `sleep` after an invoice, so the request to stop arrives at a fixed point,
  // right after the first one, without depending on thread timing.
  e.sleep = [this](std::chrono::milliseconds) { dung_backfill(*state); };
  bat_dau_backfill(e, state, kMst);
  ASSERT_TRUE(backfill_ended());
  EXPECT_EQ(requests(before), (std::vector<std::string>{"setup_key_session", "login_session", "detail_bf_" + ids[0]}));
  std::lock_guard lock(backfill_record(*state).mu);
  EXPECT_FALSE(backfill_record(*state).value.stop_requested) << "the end of the run clears the request";
  // One detail was fetched and two are still missing, so the total stays 3 and a later run can
  // take up the rest.
  EXPECT_EQ(write_json(backfill_status_json(backfill_record(*state).value)),
            R"({"failed":0,"fetched":1,"last_error":null,"mst":"0100000000","pending":2,"priority_len":0,)"
            R"("running":false,"total":3})");
}

TEST_F(PortalCommands, ARunForADeletedCompanyEndsBeforeItsNextInvoice) {
  add_company(kMst, "pw");
  const auto ids = download_recent(3);
  ASSERT_EQ(ids.size(), 3u);
  const size_t before = transcript().size();
  PortalEnv e = env();
  // The company disappears during the first pause, so the worker must look it up again before its
  // next invoice.
  e.sleep = [this](std::chrono::milliseconds) { exec("DELETE FROM cau_hinh_cong_ty"); };
  bat_dau_backfill(e, state, kMst);
  ASSERT_TRUE(backfill_ended());
  EXPECT_EQ(requests(before), (std::vector<std::string>{"setup_key_session", "login_session", "detail_bf_" + ids[0]}));
  std::lock_guard lock(backfill_record(*state).mu);
  EXPECT_EQ(backfill_record(*state).value.fetched, 1);
  // Deleting a company is the user's own doing, so the run ends without leaving an error to show.
  EXPECT_FALSE(backfill_record(*state).value.last_error.has_value()) << "a normal end";
}

// The detail command while a backfill runs: the invoice goes first and the command waits for the cache, unless the
// run ends or belongs to another company.
struct WaitCase {
  std::string name;
  std::string run_mst;       // company of the running backfill
  // Applied inside the command's own pause, so the change happens exactly while it is waiting.
  std::string during_pause;  // "store": the backfill stores the detail; "stop": the run ends; "": nothing
  std::string reply;
  size_t events = 0;  // progress events sent by the command
  std::string queue;  // the queue afterwards
};

class DetailWhileBackfilling : public PortalCommands, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(DetailWhileBackfilling, WaitsOnlyForItsOwnCompanysRun) {
  const WaitCase& c = GetParam();
  add_company(kMst, "pw");
  testing::InvoiceRow row;
  row.mst_cty = kMst;
  const int64_t id = insert(row);
  // A status that only claims to be running: no worker thread exists, and the changes made in
  // `sleep` below play its part.
  BackfillStatus running;
  running.running = true;
  running.mst = c.run_mst;
  // An invoice is queued already, so the final check can show that the requested one was put in
  // front of it.
  running.priority_queue = {5};
  {
    std::lock_guard lock(backfill_record(*state).mu);
    backfill_record(*state).value = running;
  }

  // The portal's detail differs from the one stored during the pause, so the reply's content tells
  // which of the two sources was used.
  PortalEnv e = env(R"({"steps":[{"action":"lay_chi_tiet_hoa_don","reply":{"success":true,"data":{"p":1}}}]})");
  e.sleep = [&](std::chrono::milliseconds) {
    if (c.during_pause == "store") {
      EXPECT_TRUE(invoices::luu_chi_tiet_hoa_don(*state->db, id, R"({"b":2})").ok());
    }
    if (c.during_pause == "stop") {
      // Takes the record's mutex inside the pause, so the command has to call `sleep` without
      // holding it.
      std::lock_guard lock(backfill_record(*state).mu);
      backfill_record(*state).value.running = false;
    }
  };
  EXPECT_EQ(text(lay_chi_tiet_hoa_don_gdt(e, *state, id)), success_reply(c.reply));
  EXPECT_EQ(emitted(kBackfillProgressEvent).size(), c.events);
  std::string queue;
  // The row's id is not known in advance and is written as "id"; the queue then reads "id 5 " when
  // the invoice went to the front.
  for (int64_t queued : backfill_record(*state).value.priority_queue)
    queue += (queued == id ? "id" : std::to_string(queued)) + " ";
  EXPECT_EQ(queue, c.queue);
}

// If the run ends meanwhile, the command stops waiting and asks the portal itself. A run for
// another company will not fetch this invoice, so the command goes straight to the portal and
// leaves the queue alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetailWhileBackfilling,
    ::testing::Values(WaitCase{"TheRunStoresIt", kMst, "store", R"({"detail":{"b":2},"source":"cache"})", 1, "id 5 "},
                      WaitCase{"TheRunEndsMeanwhile", kMst, "stop", R"({"detail":{"p":1},"source":"gdt"})", 1, "id 5 "},
                      WaitCase{"AnotherCompanysRun", "0100000001", "store", R"({"detail":{"p":1},"source":"gdt"})", 0,
                               "5 "}),
    [](const auto& info) { return info.param.name; });

TEST_F(PortalCommands, ABackgroundRunCoversTheDaysSinceTheLastWindowOrSkipsAnUnreadablePassword) {
  add_company(kMst, "pw");
  ASSERT_TRUE(dong_bo_gdt_day_du(env(R"({"invoice_count":1})"), state, kMst, day(5), day(0)).ok());
  ASSERT_TRUE(backfill_ended());
  // The last window ended today, so this one starts 30 days earlier and overlaps it. One invoice
  // for each direction makes 2 imported.
  EXPECT_EQ(text(dong_bo_gdt_nen(env(R"({"invoice_count":1})"), state, kMst)),
            success_reply(R"({"ban_ra":1,"den_ngay":")" + day(0) +
                          R"(","imported":2,"mua_vao":1,"session_expired":false,)"
                          R"("status":"success","sync_kind":"incremental","tu_ngay":")" +
                          day(30) + R"("})"));
  EXPECT_EQ(value("SELECT loai || '|' || so_luong || '|' || trang_thai FROM lich_su_tai ORDER BY id DESC LIMIT 1"),
            "incremental|2|thanh_cong");
  // The run starts a detail backfill of its own; it must be over before the password goes.
  ASSERT_TRUE(backfill_ended());

  // Blanks in place of the sealed text make reading the password fail before any sidecar is
  // needed.
  exec("UPDATE cau_hinh_cong_ty SET mat_khau_ma_hoa = ' ' WHERE mst = '0100000000'");
  const size_t before = transcript().size();
  // An unreadable password skips the background run with a reason, where an error would be raised
  // at each automatic attempt; the state and the history still record it as failed.
  EXPECT_EQ(text(dong_bo_gdt_nen(env(), state, kMst)),
            success_reply(R"({"imported":0,"message":")" + std::string(kNoPassword) +
                          R"(","reason":"password_decrypt_failed","status":"skipped"})"));
  EXPECT_EQ(transcript().size(), before) << "no sidecar was started";
  EXPECT_EQ(value("SELECT sync_status FROM sync_state"), "failed");
  EXPECT_EQ(value("SELECT trang_thai || '|' || ghi_chu FROM lich_su_tai ORDER BY id DESC LIMIT 1"),
            "that_bai|" + std::string(kNoPassword));
}

TEST_F(PortalCommands, OneDirectionAnswersTheDownloadsReplyAndRecordsNothing) {
  add_company(kMst, "pw");
  // The two last arguments are the filters; left empty, they must not appear in the page requests.
  auto reply = sync_one_direction(env(R"({"invoice_count":2})"), state, kMst, "mua_vao", day(3), day(0), std::nullopt,
                                  std::nullopt);
  ASSERT_OK(reply);
  EXPECT_TRUE(reply->success);
  EXPECT_EQ(reply->data["imported"], 2);
  ASSERT_TRUE(backfill_ended());
  // The two counts are texts joined together, so "00" means zero rows in each table.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sync_state") + value("SELECT COUNT(*) FROM lich_su_tai"), "00");
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don_detail"), "2") << "the backfill fetched both details";
  for (const std::string& line : transcript()) {
    const Json request = Json::parse(line);
    // Key set-up, login and detail requests carry no list filters, so just the page requests are
    // looked at.
    if (request["action"] == "lay_danh_sach") {
      EXPECT_FALSE(request["payload"].contains("tthai")) << line;
    }
  }
}

}  // namespace
}  // namespace sokara::tax_portal
