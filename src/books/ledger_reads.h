// The journal's lines and vouchers as the ledgers and the journal read them: the accounts at or below one, the lines
// of one side of an account by date from that side's index, the heads of vouchers, the journal of a range and the
// lines of an account summed per partner. Reads for the book reports (book_reports/ledgers.h builds the reports).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "books/records.h"
#include "books/stock_reads.h"
#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::books {

// The accounts that stand on one side (`debit`, or the credit side) of the company's lines and are `tai_khoan` or
// below it (their number begins with it and is longer), `tai_khoan` itself first, the rest in ascending order; each
// found by one seek of that side's index. Nothing falls under the empty number.
Result<std::vector<std::string>> accounts_at_or_below(db::Connection& conn, bool debit, const std::string& mst,
                                                      const std::string& tai_khoan);

// A line of one side of an account as that side's index gives it: its voucher's id, its own, the index's copy of its
// voucher's date, its amount (0 when not a number), its own description (none when the line's is NULL: the voucher's
// counts) and the account of that side.
struct SideLine {
  int64_t voucher_id = 0;
  int64_t line_id = 0;
  std::string copied_date;
  double so_tien = 0;
  bool own_dien_giai = false;
  std::optional<std::string> dien_giai;
  const std::string* tai_khoan = nullptr;
};

// Copies of voucher dates from `from` up to `to` (text comparison), `to` itself included or not: a period cut into
// consecutive spans, each ending where the next begins, covers every text the period does.
struct CopiedDates {
  std::string from;
  std::string to;
  bool to_included = true;
};

// The lines of one side of `tai_khoan` whose copy of their voucher's date lies within `dates`, in the index's order
// of that copy and the voucher's id, appended to `out`, each pointing to `tai_khoan` (which must outlive them). The
// credit side leaves out the lines that also debit the account (they count as debits); a line whose voucher id is
// not an integer names no voucher and is left out.
Status read_side_lines(db::Connection& conn, bool debit, const std::string& mst, const std::string& tai_khoan,
                       const CopiedDates& dates, std::vector<SideLine>& out);

// What a ledger shows of a voucher: its date (none when not a text), number and description.
struct VoucherHead {
  bool found = false;
  std::optional<std::string> ngay_ct;
  std::string so_ct;
  std::optional<std::string> dien_giai;
};

// The heads of the vouchers ids[first, last) (ascending, each once) into out[first, last), read along their table in
// that order; a voucher that is not there stays not found.
Status read_voucher_heads(db::Connection& conn, const std::vector<int64_t>& ids, size_t first, size_t last,
                          std::vector<VoucherHead>& out);

// Every money line of `mst` whose voucher is dated from `tu_ngay` to `den_ngay` (text comparison), by voucher date,
// voucher id and line id: a line with an account on either side; `dien_giai` the line's, else its voucher's. Dates
// are found through the day totals and the vouchers' date index; ends that are not dates are read by the plain join.
Result<std::vector<DongNhatKy>> journal_rows(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                             const std::string& den_ngay);

// Per partner named on the company's lines (all dates), the sums of `tai_khoan` debited and credited, by partner
// name; `con_lai` left 0 for the caller.
Result<std::vector<SoDuDoiTuong>> partner_sums(db::Pool& pool, const std::string& mst, const std::string& tai_khoan);

// The vouchers of `mst` dated from `tu_ngay` to `den_ngay` with a line on `account` or `other` (either side) whose
// amount is not whole đồng, by date and id, each once, at most `most` (id, number, date and description); for a
// refusal that names them.
Result<std::vector<NumberedVoucher>> vouchers_with_fractions(db::Connection& conn, const std::string& mst,
                                                             const std::string& tu_ngay, const std::string& den_ngay,
                                                             const std::string& account, const std::string& other,
                                                             int most);

}  // namespace sokara::books
