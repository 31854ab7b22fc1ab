// The one posting step of an invoice, so that an invoice enters the books once and whole whichever writer comes
// first: vouchers from invoices, the auto-journal, the batch posting and the stock receipts each hand it the voucher
// they would write for the invoice, and the step, inside the writer's own transaction, reads what the invoice already
// has in the books and writes only what is missing, naming the invoice's counterparty on the partner-account lines.
//
// An invoice's booking has three parts, read from the lines of every voucher of the company linked to the invoice
// (`hoa_don_id`) that stands: a voucher met by its reversal and the reversal book nothing together
// (invoice_reversal.h), and what an invoice standing again holds is in the voucher that booked it again:
// - its value: the money lines other than VAT (both accounts given; for a purchase not debiting 133…, for a sale
//   not crediting 333…), the goods or revenue against 331 / 131 or the accounts the user chose;
// - its VAT: for a purchase the lines debiting 133…, for a sale those crediting 333…;
// - its stock: the item lines of stock receipts (vouchers of kind "PN" with `vat_tu_id`), which the stock card counts.
// A stock receipt's lines carry the value too (156 against 331) unless the value is already in the books; then they
// are written without accounts and move stock only, and only for goods whose value the books hold in the stock
// account (156…): goods posted to an expense or a prepaid account (642…, 242) never entered stock and are not
// received, so the items list's value stays the balance of 156 and no cost voucher takes from 156 what it never held.
// So a receipt for an invoice already posted adds its quantities only, and a posting for an invoice already received
// adds its VAT only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/records.h"
#include "books/voucher_writer.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// What an invoice already has in the books: each part, and the sums of the value and VAT lines.
struct BookedParts {
  bool any_voucher = false;  // some voucher of the company names the invoice
  bool value = false;
  bool vat = false;
  bool stock = false;
  double value_amount = 0;
  double vat_amount = 0;
};

// The parts of every invoice of `mst` that some voucher names, by invoice id, read as the parts of sales (`sale`) or
// of purchases; an invoice no voucher names is not in the map. The error is the database's text.
Result<std::map<int64_t, BookedParts>> booked_parts_of_company(db::Connection& conn, std::string_view mst, bool sale);

// The parts of one invoice, leaving out the lines of voucher `except` (the writer's own voucher that it is about to
// rewrite) when given.
Result<BookedParts> booked_parts(db::Connection& conn, std::string_view mst, int64_t hoa_don_id, bool sale,
                                 std::optional<int64_t> except = std::nullopt);

// Whether an invoice of net `tien_truoc_thue` and VAT `tien_thue` is whole in the books: some voucher names it, its
// value is there (or it has none) and its VAT is there (or it has none).
bool booking_complete(const BookedParts& parts, double tien_truoc_thue, double tien_thue);

// Which part of an invoice's booking a line of a writer's voucher books.
enum class BookingPart { Value, Vat, Stock };

struct BookingLine {
  BookingPart part = BookingPart::Value;
  ButToan line;
};

// A line of `part` debiting `tk_no` and crediting `tk_co` by `so_tien`, described by `dien_giai`.
BookingLine booking_line(BookingPart part, std::string tk_no, std::string tk_co, double so_tien, std::string dien_giai);

// The invoice's counterparty: the buyer of a sale, the seller of a purchase.
struct InvoiceParty {
  std::string mst;  // tax code; a blank one names no partner
  std::string ten;
  std::optional<std::string> dia_chi;
};

// The voucher a writer would write for an invoice when it has nothing in the books yet.
struct InvoiceBooking {
  NewVoucher voucher;  // header: number, date, kind, description, source, `hoa_don_id`, total (its lines unused)
  bool sale = false;
  InvoiceParty party;
  std::vector<BookingLine> lines;
  DuplicateNumber on_duplicate = DuplicateNumber::Skip;
};

// What the step did for one invoice.
struct BookingWrite {
  std::optional<int64_t> voucher_id;  // the voucher written or rewritten; none when nothing was missing or the
                                      // number was taken
  bool number_taken = false;          // a voucher of another invoice holds the number (DuplicateNumber::Skip)
  bool not_counted = false;           // the invoice as stored no longer counts (invoices/counting.h): nothing written
  bool moves_result = false;          // a line written posts to an account of the income statement
  int64_t lines_written = 0;
  BookedParts before;  // the invoice's parts before the step (the rewritten voucher's own lines left out)
  BookedParts after;
};

// On the writer's open transaction: writes nothing for an invoice that the company has and that no longer counts (a
// sync that cancelled or replaced it may have committed after the writer chose it); else writes the lines of
// `booking` whose part the invoice lacks (a stock line as
// stock only when the value is there), the partner-account lines (a sale's debit 131…, a purchase's credit 331…)
// naming the counterparty (partner_for_invoice), and the header with the booking's total when every line is written,
// else with the sum of the lines written. With `rewrite`, the writer's own voucher of that id is rewritten instead
// (its header and all its lines, none when nothing is missing); without it, nothing is written when nothing is
// missing, except that an invoice no voucher names yet gets its voucher even without lines.
Result<BookingWrite> book_invoice(db::Connection& conn, const InvoiceBooking& booking,
                                  std::optional<int64_t> rewrite = std::nullopt);

// The text that says an invoice's booking differs from the invoice: "HĐ {label}: thuế GTGT ghi sổ {x} khác {y} trên
// hóa đơn" and/or "tổng ghi sổ {x} khác {y} trên hóa đơn" (amounts as plain decimals); none when the VAT and the value
// plus VAT in the books are within 0.01 of the invoice's `tien_thue` and `tong_tien`.
std::optional<std::string> booking_mismatch(const BookedParts& after, std::string_view label, double tien_thue,
                                            double tong_tien);

// Why an invoice of net `tien_truoc_thue` and VAT `tien_thue` cannot be booked as it stands: "HĐ {label}: {tiền hàng |
// tiền thuế} {x} không phải số đồng chẵn, chưa ghi sổ — hãy ghi sổ hóa đơn này bằng tay" (the books hold whole đồng,
// voucher_checks.h, and rounding would make them differ from the invoice the tax authority holds); none when both are
// whole.
std::optional<std::string> unbookable_amounts(std::string_view label, double tien_truoc_thue, double tien_thue);

// The notes of a run (mismatches, invoices passed over) as one text: the first kShownNotes joined by "; ", then
// "và {n} hóa đơn khác" for the rest; none when there are none.
inline constexpr std::size_t kShownNotes = 5;
std::optional<std::string> joined_notes(const std::vector<std::string>& notes);

}  // namespace sokara::books
