/*
 * Checks where a reversal may be dated and when a write calls for a closing to be run again. A
 * closing is a voucher whose nguon is kClosingSource, and a lock is a row of ky_khoa_so, so the
 * tests set up both in the database and then call the functions on a connection. Locks move a date
 * forward, closings don't. Closings matter only to ClosedPeriodWrites, which collects writes and
 * then words a note naming the closings they came before.
 */
#include "books/closed_periods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books_fixture.h"
#include "support/result_assert.h"
#include "support/voucher_seed.h"

namespace sokara::testing {
namespace {

// The SQL inserts below spell this code out as '0101', so the two must change together.
constexpr const char* kMst = "0101";

// Where a reversal of a voucher dated `original` goes when the portal's change comes on `today`, given the company's
// locks and the dates of its closings: a closed period is open (the closing is run again), only locked months are
// passed, and the reversal stays in the original's year unless the rest of that year is locked.
struct OpenDayCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  std::string name;
  std::string original;
  std::string today;
  // A lock covers a month, a quarter or a year, written "2025-04", "2025-Q2" or "2025".
  std::vector<std::string> locked;
  std::vector<std::string> closings;
  std::string day;
  bool crosses_year = false;
};

class ReversalDay : public BooksTest, public ::testing::WithParamInterface<OpenDayCase> {};

TEST_P(ReversalDay, PassesLockedMonthsOnlyAndStaysInTheOriginalsYearWhileItCan) {
  // Closings are seeded before the locks go in, so no voucher is added to a period that is already
  // locked.
  for (const std::string& ngay : GetParam().closings) {
    books::NewVoucher closing = voucher(kMst, "KC" + ngay, ngay);
    // The source is what makes this voucher a closing; its number and date alone would not.
    closing.nguon = std::string(books::kClosingSource);
    seed_voucher(*state->db, closing);
  }
  for (const std::string& ky : GetParam().locked)
    exec("INSERT INTO ky_khoa_so (mst_cty, ky) VALUES ('0101', '" + ky + "')");
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  auto day = books::reversal_day(**conn, kMst, GetParam().original, GetParam().today);
  ASSERT_OK(day);
  EXPECT_EQ(day->ngay, GetParam().day);
  EXPECT_EQ(day->crosses_year, GetParam().crosses_year);
  // The first open day itself passes locks alone.
  auto first = books::first_open_day(**conn, kMst, GetParam().day);
  // Asking again from the expected day must give that same day, even when a closing falls on or
  // after it.
  ASSERT_OK(first);
  EXPECT_EQ(*first, GetParam().day);
}

// A lock moves the day to the first of the next open month: with 2025-Q2 locked, 10 April becomes
// 1 July. A change in a later year goes back to the last day of the original's year, 2025-12-31.
// If December is locked, the search runs on from there and not from today, giving 2026-01-01, or
// 2026-02-01 when January is locked too, both before the change on 3 February. A reversal is also
// never dated before its original.
INSTANTIATE_TEST_SUITE_P(
    Table, ReversalDay,
    ::testing::Values(
        OpenDayCase{"Open", "2025-03-05", "2025-04-10", {}, {}, "2025-04-10"},
        OpenDayCase{"ClosedBefore", "2025-03-05", "2025-04-10", {}, {"2025-03-31"}, "2025-04-10"},
        OpenDayCase{"ClosedOnTheDay", "2025-03-05", "2025-04-10", {}, {"2025-04-10"}, "2025-04-10"},
        OpenDayCase{"ClosedMidMonth", "2025-03-05", "2025-04-10", {}, {"2025-03-31", "2025-04-15"}, "2025-04-10"},
        OpenDayCase{"YearClosed", "2025-03-05", "2025-04-10", {}, {"2025-12-31"}, "2025-04-10"},
        OpenDayCase{"MonthLocked", "2025-03-05", "2025-04-10", {"2025-04"}, {}, "2025-05-01"},
        OpenDayCase{"QuarterLocked", "2025-03-05", "2025-04-10", {"2025-Q2"}, {}, "2025-07-01"},
        OpenDayCase{"YearLocked", "2025-03-05", "2025-04-10", {"2025"}, {}, "2026-01-01", true},
        OpenDayCase{"ClosedThenLocked", "2025-03-05", "2025-04-10", {"2025-05"}, {"2025-04-30"}, "2025-04-10"},
        OpenDayCase{"LockedThenClosed", "2025-03-05", "2025-04-10", {"2025-04"}, {"2025-05-20"}, "2025-05-01"},
        OpenDayCase{"ChangeBeforeTheOriginal", "2025-05-10", "2025-04-10", {}, {}, "2025-05-10"},
        OpenDayCase{"ChangeInALaterYear", "2025-11-20", "2026-02-03", {}, {"2025-12-31"}, "2025-12-31"},
        OpenDayCase{"LaterYearNovemberLocked", "2025-11-20", "2026-02-03", {"2025-11"}, {}, "2025-12-31"},
        OpenDayCase{"LaterYearDecemberLocked", "2025-11-20", "2026-02-03", {"2025-12"}, {}, "2026-01-01", true},
        OpenDayCase{"LaterYearLockedIntoItsFebruary",
                    "2025-11-20",
                    "2026-02-03",
                    {"2025-Q4", "2026-01"},
                    {},
                    "2026-02-01",
                    true}),
    [](const auto& info) { return info.param.name; });

TEST_F(BooksTest, NoOpenDayBefore2100IsALockedError) {
  // One whole-year lock for each year from 2025 to 2099 leaves no open month, so the search must
  // end with an error at its limit.
  for (int year = 2025; year < 2100; ++year) {
    exec("INSERT INTO ky_khoa_so (mst_cty, ky) VALUES ('0101', '" + std::to_string(year) + "')");
  }
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  auto day = books::first_open_day(**conn, kMst, "2025-04-10");
  ASSERT_FALSE(day);
  EXPECT_EQ(day.kind(), ErrorKind::Locked);
}

// Which writes a closing left behind it: a date on or before a closing of its year, with a line on an account of the
// income statement.
TEST_F(BooksTest, AWriteBehindAClosingOfItsYearNamesEveryClosingItComesBefore) {
  // Two closings in 2025 and one in 2026 show that a write is matched with the closings of its own
  // year only.
  for (const char* ngay : {"2025-03-31", "2025-06-30", "2026-01-31"}) {
    books::NewVoucher closing = voucher(kMst, std::string("KC") + ngay, ngay);
    closing.nguon = std::string(books::kClosingSource);
    seed_voucher(*state->db, closing);
  }
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  const auto note_of = [&](const std::string& ngay, const std::vector<books::ButToan>& lines) {
    // A new collector for each case, so the writes of one don't show up in the note of the next.
    books::ClosedPeriodWrites writes;
    writes.add(ngay, lines);
    auto note = writes.note(**conn, kMst);
    EXPECT_OK(note);
    // The result may hold an empty note, meaning that no closing is affected, so both layers are
    // checked before the text is read. "-" stands for no note.
    return note && *note ? **note : std::string("-");
  };
  const std::vector<books::ButToan> expense{journal_line("6428", "1111", 100)};
  const std::vector<books::ButToan> revenue{journal_line("131", "5111", 100)};
  const std::vector<books::ButToan> cash{journal_line("1121", "1111", 100)};
  // 15 March comes before both closings of 2025, so both are named in date order, and the one of
  // January 2026 is not.
  EXPECT_EQ(note_of("2025-03-15", expense),
            "Sổ của kỳ đã kết chuyển (kết chuyển ngày 31/03/2025, 30/06/2025) vừa thay đổi: cần chạy lại kết chuyển"
            " cho kỳ này");
  // A write on the closing's own date still counts as behind it, while the closing of 31 March is
  // already past and stays out.
  EXPECT_EQ(note_of("2025-06-30", revenue),
            "Sổ của kỳ đã kết chuyển (kết chuyển ngày 30/06/2025) vừa thay đổi: cần chạy lại kết chuyển cho kỳ này");
  EXPECT_EQ(note_of("2025-07-01", expense), "-") << "after the year's last closing";
  EXPECT_EQ(note_of("2025-03-15", cash), "-") << "no result moved";
  EXPECT_EQ(note_of("2024-12-31", expense), "-") << "a year not closed";
}

}  // namespace
}  // namespace sokara::testing
