/*
 * Checks what is recorded about a company's synchronisation and the date window worked out from
 * it. Runs are marked, completed or failed directly on the store, then read back as the status
 * command's exact JSON or as SQL rows. The window tests need no store: they pass a state and a
 * clock. Fixed clocks from at() keep recorded times and windows independent of the day the tests
 * run.
 */
#include "tax_portal/sync_state.h"

#include <gtest/gtest.h>

#include "core/dates.h"
#include "support/result_assert.h"
#include "support/store_test.h"
#include "tax_portal/commands.h"
#include "tax_portal/sync_window.h"

namespace sokara::tax_portal {
namespace {

using namespace std::chrono;

// A fixed local wall-clock time.
LocalClock at(int y, unsigned m, unsigned d, int hh, int mm, int ss, nanoseconds fraction = {}) {
  const local_days date{year(y) / month(m) / day(d)};
  // The values are captured by copy because the clock is called after at() has returned.
  return [=] { return LocalTime(date + hours(hh) + minutes(mm) + seconds(ss) + fraction); };
}

class SyncState : public testing::StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return commands(); }
  std::string status(const std::string& mst) { return call("lay_trang_thai_dong_bo", Json{{"mst", mst}}); }
};

TEST_F(SyncState, ACompanyWithoutARowIsIdle) {
  // Without a row only these two keys are answered; once a row exists, the other keys appear as
  // well, null where nothing is recorded.
  EXPECT_EQ(status("0100000000"),
            R"({"success":true,"data":{"initial_sync_done":false,"sync_status":"idle"},"error":null,"message":null})");
}

TEST_F(SyncState, AMarkedRunIsRunningWithEveryKey) {
  ASSERT_OK(danh_dau_dong_bo_dang_chay(*state->db, "0101000000"));
  EXPECT_EQ(status("0101000000"), R"({"success":true,"data":{"initial_sync_done":false,"last_full_sync_at":null,)"
                                  R"("last_incremental_sync_at":null,"last_sync_from":null,"last_sync_to":null,)"
                                  R"("session_expires_at":null,"sync_status":"running"},"error":null,"message":null})");
  EXPECT_EQ(status("0100000000").find("running"), std::string::npos);  // another company's is not
  EXPECT_EQ(status(" 0101000000\t"), status("0101000000"));  // typed with white space around it, the same company
}

TEST_F(SyncState, RunsOfBothKindsKeepWhatTheOtherRecorded) {
  ASSERT_OK(danh_dau_dong_bo_dang_chay(*state->db, "0101000000"));
  ASSERT_TRUE(
      ghi_dong_bo_thanh_cong(*state->db, "0101000000", "full", "2023-01-01", "2023-12-31", 7, at(2025, 6, 1, 23, 30, 0))
          .ok());
  // The incremental run replaces the window but must leave last_full_sync_at alone. The quarter
  // second is kept in the text as ".250", while the whole second of the full run is written
  // without a fraction. The session ends 55 minutes after the run: 08:00:00.250 gives
  // 08:55:00.250.
  ASSERT_TRUE(ghi_dong_bo_thanh_cong(*state->db, "0101000000", "incremental", "2023-12-01", "2025-06-02", 3,
                                     at(2025, 6, 2, 8, 0, 0, milliseconds(250)))
                  .ok());
  EXPECT_EQ(status("0101000000"),
            R"({"success":true,"data":{"initial_sync_done":true,)"
            R"("last_full_sync_at":"2025-06-01 23:30:00",)"
            R"("last_incremental_sync_at":"2025-06-02 08:00:00.250","last_sync_from":"2023-12-01",)"
            R"("last_sync_to":"2025-06-02","session_expires_at":"2025-06-02 08:55:00.250",)"
            R"("sync_status":"idle"},"error":null,"message":null})");
  EXPECT_EQ(
      rows("SELECT loai, tu_ngay, den_ngay, so_luong, trang_thai, ghi_chu FROM lich_su_tai ORDER BY id"),
      (std::vector<std::string>{"full|2023-01-01|2023-12-31|7|thanh_cong|Đồng bộ full thành công",
                                "incremental|2023-12-01|2025-06-02|3|thanh_cong|Đồng bộ incremental thành công"}));

  // A failure changes only the status: the finished first sync and the last window stay, so the
  // next incremental run can still start from them. Its history row has no window and a count of
  // 0.
  ASSERT_OK(ghi_dong_bo_that_bai(*state->db, "0101000000", "Lỗi tải dữ liệu GDT: SESSION_EXPIRED"));
  EXPECT_EQ(rows("SELECT initial_sync_done, last_sync_to, sync_status FROM sync_state"),
            std::vector<std::string>{"1|2025-06-02|failed"});
  EXPECT_EQ(rows("SELECT loai, tu_ngay, den_ngay, so_luong, trang_thai, ghi_chu FROM lich_su_tai WHERE id = 3"),
            std::vector<std::string>{"sync|NULL|NULL|0|that_bai|Lỗi tải dữ liệu GDT: SESSION_EXPIRED"});
}

TEST_F(SyncState, TheSessionEndCrossesMidnight) {
  // 23:30 plus 55 minutes is 00:25 on the next day, so the date has to move with the time.
  ASSERT_OK(ghi_dong_bo_thanh_cong(*state->db, "0101000000", "full", "a", "b", 0, at(2025, 6, 1, 23, 30, 0)));
  EXPECT_EQ(rows("SELECT session_expires_at FROM sync_state"), std::vector<std::string>{"2025-06-02 00:25:00"});
}

// A window day stored without its leading zeros still reads, in its full form, and so does everything that uses
// it; one that is no date at all reads as absent instead of failing the state for good.
TEST_F(SyncState, StoredWindowDaysReadWhateverTheirForm) {
  // Written with SQL directly, to get forms into the table that the recording functions are not
  // asked for here. The second company has one day in another order of parts and one that the
  // calendar lacks.
  exec(
      "INSERT INTO sync_state (mst_cty, initial_sync_done, last_sync_from, last_sync_to) "
      "VALUES ('0101000000', 1, '2026-11-1', '2026-12-1'), ('0102000000', 1, '15/03/2024', '2026-02-30')");
  EXPECT_EQ(status("0101000000"),
            R"({"success":true,"data":{"initial_sync_done":true,"last_full_sync_at":null,)"
            R"("last_incremental_sync_at":null,"last_sync_from":"2026-11-01","last_sync_to":"2026-12-01",)"
            R"("session_expires_at":null,"sync_status":"idle"},"error":null,"message":null})");
  auto row = read_sync_state(*state->db, "0101000000");
  ASSERT_TRUE(row.ok() && *row) << (row.ok() ? "no row" : row.error());
  // 30 days before 2026-12-01 is 2026-11-01, so the short stored form was read as a date and not
  // cut as text.
  EXPECT_EQ(cua_so_dong_bo_tang_dan(*row, at(2026, 12, 17, 9, 0, 0)).tu_ngay, "2026-11-01");

  const Json other = Json::parse(status("0102000000"))["data"];
  EXPECT_EQ(other["last_sync_from"], nullptr);
  EXPECT_EQ(other["last_sync_to"], nullptr);
}

TEST(SyncWindow, ThirtyDaysBeforeTheLastWindowsEnd) {
  const auto today = at(2025, 6, 30, 10, 0, 0);
  TrangThaiDongBo state;
  state.last_sync_to = "2024-03-15";
  // From 15 March 2024, 15 days back is 29 February, as 2024 is a leap year, and 15 more is 14
  // February.
  EXPECT_EQ(cua_so_dong_bo_tang_dan(state, today), (IncrementalWindow{"2024-02-14", "2025-06-30", false}));
  // A stored end after today (a clock set back) never gives a window that ends before it starts.
  state.last_sync_to = "2025-12-31";
  // The count starts from the earlier of the stored end and today: 2025-06-30 less 30 days is
  // 2025-05-31. A missing end or a missing state counts from today as well, hence the same start
  // below.
  EXPECT_EQ(cua_so_dong_bo_tang_dan(state, today), (IncrementalWindow{"2025-05-31", "2025-06-30", false}));
  state.last_sync_to.reset();
  EXPECT_EQ(cua_so_dong_bo_tang_dan(state, today), (IncrementalWindow{"2025-05-31", "2025-06-30", false}));
  EXPECT_EQ(cua_so_dong_bo_tang_dan(std::nullopt, today).tu_ngay, "2025-05-31");
}

// A company last synced longer ago than a download may reach gets the longest window, ending today, and it is one
// the download takes: a day longer would be refused.
struct CapCase {
  const char* name;
  int y;
  unsigned m, d;  // today
  const char* last_sync_to;
  const char* tu_ngay;
  bool capped;
};

// Without this, GoogleTest would print a failing case as raw bytes.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class SyncWindowCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(SyncWindowCap, StartsNoEarlierThanTheLongestWindow) {
  const CapCase& c = GetParam();
  TrangThaiDongBo state;
  state.last_sync_to = c.last_sync_to;
  const IncrementalWindow window = cua_so_dong_bo_tang_dan(state, at(c.y, c.m, c.d, 8, 0, 0));
  EXPECT_EQ(window.tu_ngay, c.tu_ngay);
  EXPECT_EQ(window.capped, c.capped);
  EXPECT_TRUE(check_sync_window(window.tu_ngay, window.den_ngay).ok()) << window.tu_ngay << " " << window.den_ngay;
  if (!c.capped) return;
  // Days can only be subtracted from a sys_days, which carries the result over month and year
  // ends; year_month_day has no such arithmetic.
  const auto day_before = year_month_day(sys_days(*parse_iso_date(window.tu_ngay)) - days(1));
  // Refusing one day more proves that the capped start lies exactly at the limit, not merely
  // somewhere within it.
  EXPECT_FALSE(check_sync_window(iso_date(day_before), window.den_ngay).ok());
}

// The longest window starts on the day after the same date five years back: today 2026-12-24 gives
// 2021-12-25. In the case just within it, 2022-01-25 less 30 days is 2021-12-26, one day inside,
// so nothing is capped. 2023 has no 29 February, so the leap day 2028-02-29 gives 2023-03-01,
// while 2029-02-28 gives 2024-02-29.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncWindowCap,
    ::testing::Values(CapCase{"SixYearsAgo", 2026, 12, 24, "2020-12-24", "2021-12-25", true},
                      CapCase{"JustWithinFiveYears", 2026, 12, 24, "2022-01-25", "2021-12-26", false},
                      CapCase{"TodayIsALeapDay", 2028, 2, 29, "2020-01-01", "2023-03-01", true},
                      CapCase{"FiveYearsAfterALeapDay", 2029, 2, 28, "2020-01-01", "2024-02-29", true},
                      CapCase{"LastSyncedLastCentury", 2026, 12, 24, "1999-01-01", "2021-12-25", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::tax_portal
