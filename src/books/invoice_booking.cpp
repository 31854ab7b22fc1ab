#include "books/invoice_booking.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "books/closed_periods.h"
#include "books/partners.h"
#include "core/decimal_text.h"
#include "invoices/counting.h"

namespace sokara::books {

namespace {

// Amounts closer to zero than this are no amount at all.
constexpr double kNoAmount = 0.001;
// A booking within this of its invoice agrees with it.
constexpr double kAgrees = 0.01;

// The vouchers `ct` that stand in the books: neither a reversal nor met by one (a voucher and its reversal together
// book nothing, and what an invoice standing again has is in the voucher that booked it again).
const std::string kStandingVoucher =
    fmt::format("ct.nguon <> '{}' AND NOT EXISTS (SELECT 1 FROM chung_tu m WHERE m.chung_tu_goc_id = ct.id)",
                invoices::kReversalSource);

// The columns of the parts of an invoice's booking from its vouchers `ct` and their lines `bt`, as sales (VAT lines
// credit 333…) or purchases (VAT lines debit 133…); money lines have both accounts.
std::string parts_columns(bool sale) {
  const char* vat = sale ? "bt.tk_co LIKE '333%'" : "bt.tk_no LIKE '133%'";
  const std::string value = fmt::format("bt.tk_no IS NOT NULL AND bt.tk_co IS NOT NULL AND NOT ({})", vat);
  return fmt::format(
      "ct.hoa_don_id, TOTAL(CASE WHEN {1} THEN bt.so_tien END), COALESCE(MAX({1}), 0),"
      " TOTAL(CASE WHEN {0} THEN bt.so_tien END), COALESCE(MAX({0}), 0),"
      " COALESCE(MAX(ct.loai_ct = 'PN' AND bt.vat_tu_id IS NOT NULL), 0)",
      value, vat);
}

BookedParts read_parts(db::Statement& stmt) {
  BookedParts parts;
  parts.any_voucher = true;
  parts.vat_amount = stmt.column_double(1);
  parts.vat = stmt.column_int64(2) != 0;
  parts.value_amount = stmt.column_double(3);
  parts.value = stmt.column_int64(4) != 0;
  parts.stock = stmt.column_int64(5) != 0;
  return parts;
}

bool on_partner_account(const ButToan& line, bool sale) {
  if (sale) return line.tk_no && line.tk_no->starts_with("131");
  return line.tk_co && line.tk_co->starts_with("331");
}

// A purchase's value line that debits the stock account (156…): what a stock-only line may stand for.
struct StockValueLine {
  double so_tien = 0;
  std::optional<double> so_luong;
  bool taken = false;
};

// The value lines of the purchase `hoa_don_id` in its vouchers (but `except`) that debit the stock account.
Result<std::vector<StockValueLine>> stock_value_lines(db::Connection& conn, std::string_view mst, int64_t hoa_don_id,
                                                      std::optional<int64_t> except) {
  static const std::string sql =
      "SELECT bt.so_tien, bt.so_luong FROM chung_tu ct JOIN but_toan bt ON bt.chung_tu_id = ct.id"
      " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id = ?2 AND (?3 IS NULL OR ct.id <> ?3) AND bt.tk_no LIKE '156%'"
      " AND bt.tk_co IS NOT NULL AND " +
      kStandingVoucher + " ORDER BY bt.id";
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(mst, hoa_don_id, except); !st) return st.err();
  std::vector<StockValueLine> out;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return row.err();
    if (!*row) break;
    StockValueLine line;
    line.so_tien = (*stmt)->column_double(0);
    if (!(*stmt)->is_null(1)) line.so_luong = (*stmt)->column_double(1);
    out.push_back(line);
  }
  (*stmt)->reset();
  return out;
}

// Which goods of a purchase whose value is already in the books entered stock: all of them when that value sits whole
// in the stock account; else each goods line that a value line on the stock account of the same amount (and
// quantity, when both give one) stands for, once. Goods booked to an expense or a prepaid account (642…, 242) never
// entered stock: 156 never held them, so they are not received and no cost voucher may later take them out of 156.
class StockedGoods {
 public:
  StockedGoods(std::vector<StockValueLine> lines, double value_amount) : lines_(std::move(lines)) {
    double in_stock = 0;
    for (const StockValueLine& line : lines_) in_stock += line.so_tien;
    whole_ = std::fabs(in_stock - value_amount) <= kAgrees;
  }
  bool in_stock(const ButToan& goods) {
    if (whole_) return true;
    for (StockValueLine& line : lines_) {
      if (line.taken || std::fabs(line.so_tien - goods.so_tien) > kAgrees) continue;
      if (line.so_luong && goods.so_luong && std::fabs(*line.so_luong - *goods.so_luong) > kNoAmount) continue;
      line.taken = true;
      return true;
    }
    return false;
  }

 private:
  std::vector<StockValueLine> lines_;
  bool whole_ = false;
};

// The line as the step writes it, or none when its part is already in the books.
std::optional<ButToan> missing_line(const BookingLine& wanted, const BookedParts& before,
                                    std::optional<StockedGoods>& stocked) {
  ButToan line = wanted.line;
  switch (wanted.part) {
    case BookingPart::Value:
      if (before.value) return std::nullopt;
      return line;
    case BookingPart::Vat:
      if (before.vat) return std::nullopt;
      return line;
    case BookingPart::Stock:
      if (before.stock) return std::nullopt;
      if (before.value) {
        // The value is in the books already: the line moves stock only, for goods the stock account holds.
        if (!stocked || !stocked->in_stock(line)) return std::nullopt;
        line.tk_no.reset();
        line.tk_co.reset();
      }
      return line;
  }
  return std::nullopt;
}

std::string amount_text(double amount) { return plain_decimal(amount); }

}  // namespace

BookingLine booking_line(BookingPart part, std::string tk_no, std::string tk_co, double so_tien,
                         std::string dien_giai) {
  BookingLine out{part, {}};
  out.line.tk_no = std::move(tk_no);
  out.line.tk_co = std::move(tk_co);
  out.line.so_tien = so_tien;
  out.line.dien_giai = std::move(dien_giai);
  return out;
}

Result<std::map<int64_t, BookedParts>> booked_parts_of_company(db::Connection& conn, std::string_view mst, bool sale) {
  const std::string sql = fmt::format(
      "SELECT {} FROM chung_tu ct LEFT JOIN but_toan bt ON bt.chung_tu_id = ct.id"
      " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id IS NOT NULL AND {} GROUP BY ct.hoa_don_id",
      parts_columns(sale), kStandingVoucher);
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst); !st) return st.err();
  std::map<int64_t, BookedParts> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    out.emplace(stmt->column_int64(0), read_parts(*stmt));
  }
  return out;
}

Result<BookedParts> booked_parts(db::Connection& conn, std::string_view mst, int64_t hoa_don_id, bool sale,
                                 std::optional<int64_t> except) {
  const std::string sql = fmt::format(
      "SELECT {} FROM chung_tu ct LEFT JOIN but_toan bt ON bt.chung_tu_id = ct.id"
      " WHERE ct.mst_cty = ?1 AND ct.hoa_don_id = ?2 AND (?3 IS NULL OR ct.id <> ?3) AND {} GROUP BY ct.hoa_don_id",
      parts_columns(sale), kStandingVoucher);
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(mst, hoa_don_id, except); !st) return st.err();
  auto row = (*stmt)->step();
  if (!row) return row.err();
  BookedParts parts = *row ? read_parts(**stmt) : BookedParts{};
  (*stmt)->reset();
  return parts;
}

bool booking_complete(const BookedParts& parts, double tien_truoc_thue, double tien_thue) {
  return parts.any_voucher && (parts.value || std::fabs(tien_truoc_thue) < kNoAmount) &&
         (parts.vat || std::fabs(tien_thue) < kNoAmount);
}

Result<BookingWrite> book_invoice(db::Connection& conn, const InvoiceBooking& booking, std::optional<int64_t> rewrite) {
  const NewVoucher& header = booking.voucher;
  if (!header.hoa_don_id) return Err::invalid_input("Chứng từ ghi sổ hóa đơn thiếu hóa đơn gốc");
  BookingWrite out;
  // Read under the writer's write lock: a cancellation or replacement stored before it is seen here.
  auto standing = invoices::stored_standing(conn, header.mst_cty, *header.hoa_don_id);
  if (!standing) return standing.err();
  if (*standing && **standing != invoices::Standing::Counts) {
    out.not_counted = true;
    return out;
  }
  auto before = booked_parts(conn, header.mst_cty, *header.hoa_don_id, booking.sale, rewrite);
  if (!before) return before.err();
  out.before = *before;

  std::optional<StockedGoods> stocked;
  const bool moves_stock = std::any_of(booking.lines.begin(), booking.lines.end(),
                                       [](const BookingLine& l) { return l.part == BookingPart::Stock; });
  if (moves_stock && out.before.value && !out.before.stock && !booking.sale) {
    auto valued = stock_value_lines(conn, header.mst_cty, *header.hoa_don_id, rewrite);
    if (!valued) return valued.err();
    stocked.emplace(std::move(*valued), out.before.value_amount);
  }

  std::vector<ButToan> lines;
  std::optional<int64_t> partner;
  bool looked_up_partner = false;
  for (const BookingLine& wanted : booking.lines) {
    std::optional<ButToan> line = missing_line(wanted, out.before, stocked);
    if (!line) continue;
    if (!line->doi_tuong_id && on_partner_account(*line, booking.sale)) {
      if (!looked_up_partner) {
        auto found = partner_for_invoice(conn, header.mst_cty, booking.party.mst, booking.party.ten,
                                         booking.party.dia_chi, booking.sale ? "KH" : "NCC");
        if (!found) return found.err();
        partner = *found;
        looked_up_partner = true;
      }
      line->doi_tuong_id = partner;
    }
    lines.push_back(std::move(*line));
  }

  const bool whole = lines.size() == booking.lines.size();
  NewVoucher voucher = header;
  voucher.but_toan = std::move(lines);
  if (!whole || !voucher.tong_tien) voucher.tong_tien.reset();
  const double tong_tien = voucher_total(voucher);
  voucher.tong_tien = tong_tien;

  if (rewrite) {
    auto done = rewrite_voucher(conn, *rewrite, voucher);
    if (!done) return done.err();
    if (*done) out.voucher_id = *rewrite;
  } else {
    if (voucher.but_toan.empty() && out.before.any_voucher) {
      out.after = out.before;
      return out;  // nothing missing
    }
    auto id = insert_voucher_header(conn, voucher, tong_tien, booking.on_duplicate);
    if (!id) return id.err();
    if (!*id) {
      out.number_taken = true;
      out.after = out.before;
      return out;
    }
    if (auto st = insert_voucher_lines(conn, header.mst_cty, **id, voucher.but_toan); !st) return st.err();
    out.voucher_id = **id;
  }
  if (out.voucher_id) {
    out.lines_written = static_cast<int64_t>(voucher.but_toan.size());
    out.moves_result = moves_result(voucher.but_toan);
  }
  auto after = booked_parts(conn, header.mst_cty, *header.hoa_don_id, booking.sale);
  if (!after) return after.err();
  out.after = *after;
  return out;
}

std::optional<std::string> booking_mismatch(const BookedParts& after, std::string_view label, double tien_thue,
                                            double tong_tien) {
  std::vector<std::string> parts;
  if (std::fabs(after.vat_amount - tien_thue) > kAgrees) {
    parts.push_back(
        fmt::format("thuế GTGT ghi sổ {} khác {} trên hóa đơn", amount_text(after.vat_amount), amount_text(tien_thue)));
  }
  const double booked_total = after.value_amount + after.vat_amount;
  if (std::fabs(booked_total - tong_tien) > kAgrees) {
    parts.push_back(
        fmt::format("tổng ghi sổ {} khác {} trên hóa đơn", amount_text(booked_total), amount_text(tong_tien)));
  }
  if (parts.empty()) return std::nullopt;
  return fmt::format("HĐ {}: {}", label, fmt::join(parts, ", "));
}

std::optional<std::string> unbookable_amounts(std::string_view label, double tien_truoc_thue, double tien_thue) {
  for (const auto& [what, amount] : {std::pair{"tiền hàng", tien_truoc_thue}, std::pair{"tiền thuế", tien_thue}}) {
    // An amount too small to make a line books nothing, so it cannot stop the invoice.
    if (std::isfinite(amount) && (amount == std::nearbyint(amount) || std::fabs(amount) < kNoAmount)) continue;
    return fmt::format("HĐ {}: {} {} không phải số đồng chẵn, chưa ghi sổ — hãy ghi sổ hóa đơn này bằng tay", label,
                       what, std::isfinite(amount) ? amount_text(amount) : std::string("không hợp lệ"));
  }
  return std::nullopt;
}

std::optional<std::string> joined_notes(const std::vector<std::string>& notes) {
  if (notes.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < notes.size() && i < kShownNotes; ++i) {
    if (i > 0) out += "; ";
    out += notes[i];
  }
  if (notes.size() > kShownNotes) out += fmt::format("; và {} hóa đơn khác", notes.size() - kShownNotes);
  return out;
}

}  // namespace sokara::books
