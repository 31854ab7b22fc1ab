// The one writer of vouchers (`chung_tu`) and their journal lines (`but_toan`): every feature that creates, changes
// or deletes a voucher (manual entry, vouchers from invoices, closing, depreciation, auto-journal, stock, banking,
// batches) goes through these functions, so the period locks (period_lock.h), the checks of voucher_checks.h and the
// all-or-nothing write of a header with its lines hold everywhere.
//
// The locks are read inside the writing transaction, on its own connection, after the write lock is taken (every
// writer begins its transaction IMMEDIATE): a lock committed before the write cannot be missed, and one committed
// after it finds the voucher already there. A voucher date that is not a calendar day is refused before any lock is
// looked at; a line's accounts are checked as it is written.
//
// The pool-level functions run each write whole or not at all, in the pool's next group of writes (db/commit_group.h:
// the writes that come while a commit is under way share the next commit, each within its own savepoint), and return
// once the commit that holds it is done. A feature that must write several vouchers in one transaction of its own uses
// insert_voucher_header, rewrite_voucher and ghi_but_toan / insert_voucher_lines on that transaction: each checks what
// it writes, and a refusal (an error of kind Locked or InvalidInput) has written nothing, so the caller may pass over
// that voucher and go on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::books {

// The text of a Locked error of these functions.
inline constexpr const char* kLockedPeriodText = "Kỳ kế toán đã khóa — không thể ghi chứng từ";

// The refusal to delete a voucher that others meet, with their numbers.
inline constexpr const char* kMetVoucherText =
    "Không thể xóa: chứng từ này đã có chứng từ đảo hoặc ghi lại ({}); hãy xóa chứng từ đó trước";

// A voucher to write, with its lines in order.
struct NewVoucher {
  std::string mst_cty;
  std::string so_ct;
  std::string ngay_ct;  // "YYYY-MM-DD"
  std::string loai_ct;
  std::optional<std::string> dien_giai;
  std::string nguon = "tay";          // where it came from: "tay" by hand, "hoa_don", "ket_chuyen", ...
  std::optional<int64_t> hoa_don_id;  // the invoice it was made from
  // The total the caller states (manual entry may send one): write_voucher and update_voucher refuse one that is not
  // the lines' sum; every writer stores voucher_total.
  std::optional<double> tong_tien;
  std::vector<ButToan> but_toan;             // each line's own `id` is not used: lines always get fresh ids
  std::optional<int64_t> chung_tu_goc_id{};  // the voucher it reverses (one reversal per voucher)
};

// What to do when the company already has a voucher of that kind and number.
enum class DuplicateNumber {
  Fail,  // nothing is written and the call fails with an AlreadyExists error naming the number (manual entry)
  Skip,  // nothing is written and the outcome is Exists (generated vouchers: "INSERT OR IGNORE")
};

// How a write ended when it did not fail.
enum class WriteOutcome {
  Written,   // committed; `id` is the voucher's id
  Locked,    // a date involved lies in a locked period; nothing written
  Exists,    // DuplicateNumber::Skip met an existing voucher; nothing written
  NotFound,  // no voucher of that id in that company; nothing written
};

struct VoucherWrite {
  WriteOutcome outcome = WriteOutcome::Written;
  int64_t id = 0;
  // Written into (or changed or removed from) a closed period with a line that moves the result: the closing to run
  // again (closed_periods.h).
  std::optional<std::string> closing_note{};
};

// The total a voucher is stored with: the sum of its lines' `so_tien` (0 without lines), whatever total was stated, so
// a voucher's total is always what its lines book.
double voucher_total(const NewVoucher& voucher);

// Writes a new voucher and its lines in one transaction, unless its date is locked. `khoa` is written 0. A date that
// is not a calendar day, a stated total that is not the lines' sum (check_stated_total), or a line that
// voucher_checks.h refuses, is an InvalidInput error, and with Fail a number the company already gave a voucher of
// that kind an AlreadyExists error; none of them writes anything. This and
// update_voucher and delete_voucher say in `closing_note` when the write left a closing behind.
Result<VoucherWrite> write_voucher(db::Pool& pool, const NewVoucher& voucher, DuplicateNumber on_duplicate);

// Changes the voucher `id` of `voucher.mst_cty`: number, date, kind, description (cleared when absent) and total,
// and replaces all its lines; `nguon`, `hoa_don_id` and `khoa` stay. Both the date it had and the date it gets must be
// open. An id of another company or of no voucher is NotFound and touches no row. A number and kind that another
// voucher of the company has is an AlreadyExists error. Refusals as write_voucher.
Result<VoucherWrite> update_voucher(db::Pool& pool, int64_t id, const NewVoucher& voucher);

// Deletes the voucher `id` of `mst_cty` with its lines, unless its stored date is locked. An id that matches no
// voucher of that company is NotFound (nothing deleted, no lock consulted). A voucher that a reversal meets (or a
// voucher booking it again, invoice_reversal.h) is not deleted: that one would stand alone; an InvalidInput error
// kMetVoucherText names them.
Result<VoucherWrite> delete_voucher(db::Pool& pool, std::string_view mst_cty, int64_t id);

// On a caller's open transaction: inserts the header (`khoa` 0, total `tong_tien`); the new id, or none when
// `on_duplicate` is Skip and the number exists (with Fail, an AlreadyExists error). A date that is not a calendar day
// is an InvalidInput error, a locked date a Locked error (kLockedPeriodText); none of them writes anything.
Result<std::optional<int64_t>> insert_voucher_header(db::Connection& conn, const NewVoucher& voucher, double tong_tien,
                                                     DuplicateNumber on_duplicate);

// On a caller's open transaction: inserts every line in order on the voucher `chung_tu_id` (absent values as NULL).
// Every line is checked first: the first that voucher_checks.h refuses is an InvalidInput error naming its number,
// and no line is written.
Status insert_voucher_lines(db::Connection& conn, std::string_view mst_cty, int64_t chung_tu_id,
                            const std::vector<ButToan>& lines);

// On a caller's open transaction: sets the date, description and total (voucher_total) of the company's voucher
// `id` from `voucher` and replaces all its lines by `voucher.but_toan`; its number, kind, source, invoice and `khoa`
// stay. False, with nothing changed, when the company has no voucher `id`. The date it had and the date it gets must
// both be open (else a Locked error, nothing changed); the date and lines are checked as by insert_voucher_header and
// insert_voucher_lines.
Result<bool> rewrite_voucher(db::Connection& conn, int64_t id, const NewVoucher& voucher);

// On a caller's open transaction: adds `lines` after the lines of the company's voucher `id` and their sum to its
// total; its number, date, kind, source and other lines stay. False, with nothing changed, when the company has no
// voucher `id`. Its date must be open (else a Locked error); the lines are checked as by insert_voucher_lines.
Result<bool> append_voucher_lines(db::Connection& conn, std::string_view mst_cty, int64_t id,
                                  const std::vector<ButToan>& lines);

// On a caller's open transaction: inserts one line (`mst_cty`, `chung_tu_id`, `tk_no`, `tk_co`, `so_tien`,
// `dien_giai`; the other columns NULL), unless voucher_checks.h refuses its accounts or its amount (an InvalidInput
// error). The caller commits or abandons the transaction.
Status ghi_but_toan(db::Connection& conn, std::string_view mst_cty, int64_t chung_tu_id, std::string_view tk_no,
                    std::string_view tk_co, double so_tien, std::string_view dien_giai);

}  // namespace sokara::books
