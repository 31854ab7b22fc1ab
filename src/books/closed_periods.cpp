/*
 * Places a company's dated vouchers against its closings and period locks. Account tests decide
 * whether a line touches accounts 5 to 8, date queries find the closings around a day within its
 * calendar year, and a month by month walk finds the first unlocked day, which dates reversals.
 * Writers hand their dates to ClosedPeriodWrites through add, then ask note for the warning. Dates
 * are compared as text, which needs year, month and day in that order at fixed width.
 */
#include "books/closed_periods.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "books/period_lock.h"
#include "core/dates.h"

namespace sokara::books {

namespace {

// Looks at the first character alone: 511 and 632 pass, 421 and 911 do not, nor does a missing or
// empty number. kResultLine makes the same test on stored lines, so the two must change together.
bool result_account(const std::optional<std::string>& tk) {
  return tk && !tk->empty() && (*tk)[0] >= '5' && (*tk)[0] <= '8';
}

// The SQL test of an account column that moves the result.
constexpr const char* kResultLine =
    "(substr(COALESCE(tk_no, ''), 1, 1) BETWEEN '5' AND '8' OR substr(COALESCE(tk_co, ''), 1, 1) BETWEEN '5' AND '8')";

std::string year_end(std::string_view ngay) { return std::string(ngay.substr(0, 4)) + "-12-31"; }

}  // namespace

bool moves_result(const ButToan& line) { return result_account(line.tk_no) || result_account(line.tk_co); }

bool moves_result(const std::vector<ButToan>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const ButToan& line) { return moves_result(line); });
}

Result<bool> stored_voucher_moves_result(db::Connection& conn, std::string_view mst, int64_t id) {
  auto stmt = conn.prepare_cached(std::string("SELECT EXISTS (SELECT 1 FROM but_toan WHERE chung_tu_id = ?1"
                                              " AND mst_cty = ?2 AND ") +
                                  kResultLine + ")");
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(id, mst); !st) return st.err();
  auto row = (*stmt)->step();
  // The answer is read before the reset, which ends the row. A failed step is reported only after
  // the reset, so the cached statement is left ready for its next use on that path too.
  const bool moves = row && *row && (*stmt)->column_int64(0) != 0;
  (*stmt)->reset();
  if (!row) return row.err();
  return moves;
}

Result<std::vector<std::string>> closings_from(db::Connection& conn, std::string_view mst, std::string_view ngay) {
  auto stmt = conn.prepare_cached(
      "SELECT DISTINCT ngay_ct FROM chung_tu WHERE mst_cty = ?1 AND nguon = ?2 AND ngay_ct >= ?3 AND ngay_ct <= ?4"
      " ORDER BY ngay_ct");
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(mst, kClosingSource, ngay, year_end(ngay)); !st) return st.err();
  std::vector<std::string> out;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) {
      (*stmt)->reset();
      return row.err();
    }
    if (!*row) break;
    if ((*stmt)->column_type(0) == db::ColumnType::text) out.push_back((*stmt)->column_text(0));
  }
  (*stmt)->reset();
  return out;
}

Result<std::string> closed_from(db::Connection& conn, std::string_view mst, std::string_view ngay) {
  using namespace std::chrono;
  if (!parse_iso_date(ngay)) return Err::invalid_input(fmt::format("Ngày không hợp lệ: {}", ngay));
  auto stmt = conn.prepare_cached(
      "SELECT MAX(ngay_ct) FROM chung_tu WHERE mst_cty = ?1 AND nguon = ?2 AND ngay_ct >= ?3 AND ngay_ct < ?4");
  if (!stmt) return stmt.err();
  const std::string year_start = std::string(ngay.substr(0, 4)) + "-01-01";
  // The upper bound excludes `ngay`, so a closing already stored for that day is not taken as its
  // own predecessor when it is run again.
  if (auto st = (*stmt)->bind_all(mst, kClosingSource, year_start, ngay); !st) return st.err();
  auto row = (*stmt)->step();
  std::optional<year_month_day> previous;
  if (row && *row && (*stmt)->column_type(0) == db::ColumnType::text) {
    previous = parse_iso_date((*stmt)->column_text_view(0));
  }
  (*stmt)->reset();
  if (!row) return row.err();
  if (!previous) return year_start;
  // With a closing on 2024-03-31, asking for 2024-06-30 gives 2024-04-01; sys_days carries the
  // added day over the month's end.
  return iso_date(year_month_day{sys_days{*previous} + days{1}});
}

Result<std::string> first_open_day(db::Connection& conn, std::string_view mst, std::string_view from) {
  using namespace std::chrono;
  auto day = parse_iso_date(from);
  if (!day) return Err::invalid_input(fmt::format("Ngày không hợp lệ: {}", from));
  // With March 2024 locked and April open, 2024-03-15 gives 2024-04-01. The bound ends the walk
  // when month after month is locked, and a start in 2100 or later goes straight to the error.
  while (day->year() < year{2100}) {
    const std::string ngay = iso_date(*day);
    auto locked = kiem_tra_ky_khoa_so(conn, mst, ngay);
    if (!locked) return locked.err();
    if (!*locked) return ngay;
    // Locks cover whole months (a month, its quarter, its year): the next candidate is the first of the next month.
    const year_month next = year_month{day->year(), day->month()} + months{1};
    day = year_month_day{next / std::chrono::day{1}};
  }
  return Err::locked(fmt::format("Không còn ngày nào từ {} chưa khóa sổ", shown_date(from)));
}

Result<ReversalDay> reversal_day(db::Connection& conn, std::string_view mst, std::string_view original,
                                 std::string_view today) {
  if (!parse_iso_date(original)) return Err::invalid_input(fmt::format("Ngày không hợp lệ: {}", original));
  std::string from(std::max(original, today));
  // Past the end of the original's year, the reversal goes back to that year's last open days.
  const std::string last_of_year = year_end(original);
  // A voucher of 2023-11-20 reversed on 2024-02-10 starts from 2023-12-31; with December locked
  // and January open, the walk gives 2024-01-01 and crosses_year is set.
  if (from > last_of_year) from = last_of_year;
  auto day = first_open_day(conn, mst, from);
  if (!day) return day.err();
  return ReversalDay{*day, day->substr(0, 4) > original.substr(0, 4)};
}

std::string later_year_note(std::string_view so_ct, const ReversalDay& day, std::string_view original) {
  return fmt::format("{} ghi ngày {} của năm sau: các tháng còn lại của năm {} đã khóa sổ", so_ct, shown_date(day.ngay),
                     original.substr(0, 4));
}

void ClosedPeriodWrites::add(std::string_view ngay, bool moves) {
  if (moves) dates_.emplace(ngay);
}

Result<std::optional<std::string>> ClosedPeriodWrites::note(db::Connection& conn, std::string_view mst) const {
  // The earliest date of each year decides which closings of that year a write came before.
  std::map<std::string, std::string> earliest;
  // The set runs in ascending order and try_emplace keeps the first entry, so each year holds its
  // earliest date. Writes on 2024-02-10 and 2024-05-03 leave 2024-02-10, and of closings on
  // 2024-01-31, 2024-03-31 and 2024-06-30 the note names the last two.
  for (const std::string& ngay : dates_) earliest.try_emplace(ngay.substr(0, 4), ngay);
  std::vector<std::string> closings;
  for (const auto& [year, ngay] : earliest) {
    auto found = closings_from(conn, mst, ngay);
    if (!found) return found.err();
    for (const std::string& closing : *found) closings.push_back(shown_date(closing));
  }
  if (closings.empty()) return std::optional<std::string>();
  return std::optional<std::string>(
      fmt::format("Sổ của kỳ đã kết chuyển (kết chuyển ngày {}) vừa thay đổi: cần chạy lại kết chuyển cho kỳ này",
                  fmt::join(closings, ", ")));
}

}  // namespace sokara::books
