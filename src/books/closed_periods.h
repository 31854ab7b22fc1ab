// The closed periods of a company's books, as its closings leave them: a closing voucher (source kClosingSource,
// dated the last day of the range it closed) carries the income statement's accounts into 911, so a date on or before
// a closing of its own year lies in a closed period. A voucher written, changed or removed there afterwards with a line
// on such an account is not in that closing: its writer tells the user to run the closing again (ClosedPeriodWrites),
// and a voucher that takes back what an earlier one booked is dated on the first day no lock covers (reversal_day).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// The source of the closing vouchers.
inline constexpr std::string_view kClosingSource = "ket_chuyen";

// Whether a line posts to an account of the income statement (its number begins with 5, 6, 7 or 8): what a closing
// carries into 911.
bool moves_result(const ButToan& line);
bool moves_result(const std::vector<ButToan>& lines);

// Whether the company's voucher `id` has a line that moves the result. The error is the database's text.
Result<bool> stored_voucher_moves_result(db::Connection& conn, std::string_view mst, int64_t id);

// The dates of the company's closings from `ngay` to the end of its year (text comparison), ascending, each once.
Result<std::vector<std::string>> closings_from(db::Connection& conn, std::string_view mst, std::string_view ngay);

// The first day after the company's latest closing dated before `ngay` in its year, or the first day of that year
// when there is none: where the books a closing of `ngay` closes begin at the latest. The error is the database's
// text; an InvalidInput error when `ngay` is not a calendar day.
Result<std::string> closed_from(db::Connection& conn, std::string_view mst, std::string_view ngay);

// The first day from `from` (a calendar day "YYYY-MM-DD") on that lies in no locked period (period_lock.h), a locked
// month passed whole. A closed period is open: a voucher dated there is part of the books its closing closed, and its
// writer says the closing must run again (ClosedPeriodWrites). A Locked error when no such day comes before 2100; an
// InvalidInput error when `from` is not a calendar day.
Result<std::string> first_open_day(db::Connection& conn, std::string_view mst, std::string_view from);

// The day a voucher that takes back (or books again) what a voucher dated `original` booked is dated, asked on
// `today`: the first open day (first_open_day) from `today`, never before `original`, and within the year of
// `original` while that year has an open day from then on, so the year's books agree with its invoices. Only when
// the rest of that year is locked does it fall in a later year (crosses_year). Errors as first_open_day's.
struct ReversalDay {
  std::string ngay;
  bool crosses_year = false;  // a later year than `original`'s
};
Result<ReversalDay> reversal_day(db::Connection& conn, std::string_view mst, std::string_view original,
                                 std::string_view today);

// What a reversal dated in a later year than the voucher it meets tells the user: "{so_ct} ghi ngày {dd/mm/yyyy} của
// năm sau: các tháng còn lại của năm {yyyy} đã khóa sổ".
std::string later_year_note(std::string_view so_ct, const ReversalDay& day, std::string_view original);

// What a writer tells its user about the closings its writes left behind: "Sổ của kỳ đã kết chuyển (kết chuyển ngày
// {dd/mm/yyyy}, ...) vừa thay đổi: cần chạy lại kết chuyển cho kỳ này".
class ClosedPeriodWrites {
 public:
  // Remembers `ngay` when what was written, changed or removed on that date moves the result.
  void add(std::string_view ngay, bool moves);
  void add(std::string_view ngay, const std::vector<ButToan>& lines) { add(ngay, moves_result(lines)); }

  // The text naming every closing on or after a remembered date in its year; none when there is none. Asked on the
  // writer's open transaction, it sees every closing committed before the writes (a closing committed after them
  // reads them too).
  Result<std::optional<std::string>> note(db::Connection& conn, std::string_view mst) const;

 private:
  std::set<std::string> dates_;
};

}  // namespace sokara::books
