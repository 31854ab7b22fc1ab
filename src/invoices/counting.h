// The one rule of which invoices count. An invoice counts in the books, stock, listings, statistics and oversight
// unless the portal says it no longer stands: cancelled ("Hóa đơn đã bị hủy", or its older stored form "Bị hủy") or
// replaced ("Hóa đơn đã bị thay thế"). A replacing invoice counts whole; an adjusting invoice counts its own amounts,
// which are the signed difference it makes to its original (the adjusted original still counts). Every read of the
// invoice register that feeds those features keeps only counted invoices through `counted_condition`, and a reply
// that left invoices out says how many and why with `left_out_text`. The invoice lists, pages, search and the status
// watchdog show every invoice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::invoices {

// Whether a read keeps only the counted invoices or every one (for the lists and the status watchdog).
enum class Counting { CountedOnly, Every };

// Whether an invoice of status `trang_thai` counts, and why not.
enum class Standing { Counts, Cancelled, Replaced };
Standing standing_of(std::string_view trang_thai);
inline bool invoice_counts(std::string_view trang_thai) { return standing_of(trang_thai) == Standing::Counts; }
// Why an invoice of that standing does not count, as texts say it: "đã bị hủy", "đã bị thay thế"; "" when it counts.
std::string_view standing_text(Standing standing);

// The SQL condition that holds for the counted invoices of `hoa_don` under `alias` ("h", or "" for the bare table);
// a NULL status counts. Made of constants only.
std::string counted_condition(std::string_view alias = "");

// The standing of the company's invoice `id` as stored; none when the company has no such invoice. The error is the
// database's text.
Result<std::optional<Standing>> stored_standing(db::Connection& conn, std::string_view mst, int64_t id);

// The source of the vouchers that take out of the books what the writers booked for an invoice that stopped counting
// (books/invoice_reversal.h).
inline constexpr std::string_view kReversalSource = "dao_hoa_don";

// An invoice left out because it does not count, as a note names it.
struct UncountedInvoice {
  int64_t id = 0;
  std::string ky_hieu_hd;
  std::string so_hd;
};

// How many invoices a feature left out because they do not count, by reason, which they are, and what the books
// still say of them: the vouchers typed by hand that still name one of them ("{so_ct} (HĐ {ky_hieu_hd}/{so_hd})"),
// which no reversal touches (filled by books/left_out.h). (What was reversed is the sync's to say, once, when it
// reverses it.)
struct LeftOut {
  int64_t cancelled = 0;
  int64_t replaced = 0;
  std::vector<std::string> hand_vouchers{};
  std::vector<UncountedInvoice> invoices{};
  int64_t total() const { return cancelled + replaced; }
};

// "Bỏ qua {n} hóa đơn không còn hiệu lực: {c} hóa đơn đã bị hủy, {r} hóa đơn đã bị thay thế" (a reason with no
// invoice left out is not named), then "; chứng từ nhập tay còn ghi sổ hóa đơn không còn hiệu lực, cần kiểm tra: {v},
// ..." (the first kShownVouchers, then "và {k} chứng từ khác"); "" when none was left out.
inline constexpr std::size_t kShownVouchers = 5;
std::string left_out_text(const LeftOut& left_out);

// `text` and the left-out text joined by "; ", or whichever of them is not empty; none when both are empty.
std::optional<std::string> with_left_out(std::optional<std::string> text, const LeftOut& left_out);

// Which invoices of a company a feature looked at: a direction (none: both), a window of invoice dates (text
// comparison, both ends included; an absent end is open, and a given one leaves out undated invoices) and, when given
// and not empty, only the invoices of those ids.
struct InvoiceScope {
  std::optional<std::string> chieu;
  std::optional<std::string> tu_ngay;
  std::optional<std::string> den_ngay;
  std::optional<std::vector<int64_t>> ids;
  std::optional<std::string> mst_doi_tac;  // only invoices whose seller or buyer has this tax code

  static InvoiceScope window(std::optional<std::string> chieu, std::optional<std::string> tu_ngay,
                             std::optional<std::string> den_ngay) {
    return InvoiceScope{std::move(chieu), std::move(tu_ngay), std::move(den_ngay), std::nullopt, std::nullopt};
  }
};

// The invoices of `mst` within `scope` that do not count, by reason, and which they are (listed only when some
// were left out); the hand-typed vouchers are the books' to add (books/left_out.h). The error is the database's text.
Result<LeftOut> count_uncounted(db::Connection& conn, std::string_view mst, const InvoiceScope& scope);
// The same on a connection of `pool`.
Result<LeftOut> count_uncounted(db::Pool& pool, std::string_view mst, const InvoiceScope& scope);

}  // namespace sokara::invoices
