#include "inventory/issue_cost.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "books/closed_periods.h"
#include "books/company_registry.h"
#include "books/invoice_reversal.h"
#include "books/item_stock.h"
#include "books/left_out.h"
#include "books/period_lock.h"
#include "books/stock_reads.h"
#include "books/voucher_writer.h"
#include "books/vouchers.h"
#include "core/dates.h"
#include "core/decimal_text.h"
#include "core/rounding.h"
#include "core/vn_numbers.h"
#include "inventory/goods.h"
#include "inventory/records.h"
#include "invoices/counting.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"

namespace sokara::inventory {

namespace {

using VoucherRow = books::VoucherDate;

// The description of a period's cost voucher: kCostDescription, the first day, kCostDescriptionTo, the last day
// (dd/mm/yyyy), which is where a reversal finds the period a sale was issued in.
constexpr std::string_view kCostDescription = "Giá vốn hàng bán kỳ từ ";
constexpr std::string_view kCostDescriptionTo = " đến ";

// Quantities closer than this are the same.
constexpr double kSameQuantity = 1e-9;

// What the period's sales lines sold of one item code: the quantity, and the name and unit of the first line.
struct Sold {
  double so_luong = 0;
  std::string ten;
  std::string dvt;
};

// The quantities sold in the period, by item code of the line's trimmed name, over every sales invoice read once.
Result<std::map<std::string, Sold>> sold_by_code(db::Connection& conn, const std::string& mst,
                                                 const std::string& tu_ngay, const std::string& den_ngay) {
  auto details =
      invoices::invoices_with_goods_json(conn, mst, "ban_ra", tu_ngay, den_ngay, invoices::DateOrder::NewestFirst);
  if (!details) return details.err();
  std::map<std::string, Sold> sold;
  for (const invoices::InvoiceGoodsJson& detail : *details) {
    const auto lines = read_stock_goods_lines(detail.detail_json);
    if (!lines) continue;
    for (const goods_lines::DongHangHoa& line : *lines) {
      if (!is_stock_line(line)) continue;
      Sold& of_code = sold[item_code::sinh_ma_vat_tu(line.ten)];
      if (of_code.ten.empty()) {
        of_code.ten = line.ten;
        of_code.dvt = goods_line_unit(line);
      }
      of_code.so_luong += line.so_luong;
    }
  }
  return sold;
}

// The issue of one item's sales from its stock: the average unit cost of the opening stock and the period's
// receipts, and the quantity and value that leave the stock at the voucher's date `ngay_ct`. No more is issued than
// is on hand then and stays on hand after it (a later issue is never left short); its value is in whole đồng, and the
// last units on hand take the value left with them, so an item issued to nothing keeps no value in stock.
struct ItemIssue {
  double don_gia = 0;
  double so_luong = 0;
  double so_tien = 0;
};

ItemIssue issue_from_stock(const books::ItemStock& stock, const std::string& tu_ngay, const std::string& den_ngay,
                           const std::string& ngay_ct, double sold) {
  const books::StockBalance opening = stock.before(tu_ngay);
  const books::StockBalance received = stock.receipts_within(tu_ngay, den_ngay);
  const double quantity = opening.so_luong + received.so_luong;
  ItemIssue issue;
  issue.don_gia = quantity > 0 ? (opening.so_tien + received.so_tien) / quantity : 0;
  issue.so_luong = std::max(std::min(sold, stock.least_quantity_from(ngay_ct)), 0.0);
  if (!(issue.so_luong > 0)) return ItemIssue{issue.don_gia, 0, 0};
  const books::StockBalance on_hand = stock.through(ngay_ct);
  // In whole đồng, halves to the even đồng: the fraction stays in the stock's value, which the last units take.
  issue.so_tien = issue.so_luong >= on_hand.so_luong
                      ? on_hand.so_tien
                      : std::min(round_half_even(issue.so_luong * issue.don_gia), on_hand.so_tien);
  return issue;
}

// The reply's note of the sales left without stock: none when every sale was issued, else each item with the
// quantity that could not be issued.
std::optional<std::string> shortage_note(const std::vector<std::string>& short_items) {
  if (short_items.empty()) return std::nullopt;
  std::string out = "Không đủ tồn kho để xuất hết số đã bán, chỉ tính giá vốn cho số còn trong kho. Thiếu: ";
  for (size_t i = 0; i < short_items.size(); ++i) {
    if (i > 0) out += "; ";
    out += short_items[i];
  }
  return out;
}

std::string short_item(const std::string& ten, const std::string& ma_vt, double thieu, const std::string& dvt) {
  return ten + " (" + ma_vt + ") " + plain_decimal(thieu) + " " + dvt;
}

// The rows of the period and the items it could not issue in full, read on `conn` (the write's own transaction when
// the voucher is written), leaving out the lines of the period's voucher `voucher_id` that is about to be replaced.
struct PeriodCost {
  std::vector<DongGiaVon> rows;
  std::vector<std::string> short_items;
  double total = 0;
  double issued = 0;
};

Result<PeriodCost> period_cost(db::Connection& conn, const std::string& mst, const std::string& tu_ngay,
                               const std::string& den_ngay, const std::string& ngay_ct,
                               const std::optional<VoucherRow>& stored, const std::string& so_ct) {
  const std::optional<int64_t> voucher_id = stored ? std::optional<int64_t>(stored->id) : std::nullopt;
  auto items = books::active_stock_items(conn, mst);
  if (!items) return items.err();
  auto sold = sold_by_code(conn, mst, tu_ngay, den_ngay);
  if (!sold) return sold.err();
  std::map<std::string, const books::StockItem*> active;
  for (const books::StockItem& item : *items) active.emplace(item.ma_vt, &item);
  if (stored) {
    // What reversals dated apart from the period's voucher gave back of it (or took again) stays theirs: the voucher
    // still issues it, so the period keeps the cost of what it sold.
    auto adjusted = books::item_lines_numbered_after(conn, mst, invoices::kReversalSource, so_ct);
    if (!adjusted) return adjusted.err();
    for (const books::ItemLine& line : *adjusted) {
      const auto item =
          std::find_if(items->begin(), items->end(), [&](const books::StockItem& i) { return i.id == line.vat_tu_id; });
      if (item == items->end()) continue;
      Sold& of_code = (*sold)[item->ma_vt];
      if (of_code.ten.empty()) {
        of_code.ten = item->ten;
        of_code.dvt = item->dvt;
      }
      of_code.so_luong -= line.so_luong;
    }
  }

  PeriodCost out;
  for (const auto& [ma_vt, of_code] : *sold) {
    if (!(of_code.so_luong > 0)) continue;
    const auto found = active.find(ma_vt);
    if (found == active.end()) {
      // An item deleted from the catalogue is left out; goods never received are named short.
      auto known = books::item_id_of_code(conn, mst, ma_vt);
      if (!known) return known.err();
      if (!*known) out.short_items.push_back(short_item(of_code.ten, ma_vt, of_code.so_luong, of_code.dvt));
      continue;
    }
    const books::StockItem& item = *found->second;
    auto stock = books::ItemStock::read(conn, mst, item.id, voucher_id);
    if (!stock) return stock.err();
    const ItemIssue issue = issue_from_stock(*stock, tu_ngay, den_ngay, ngay_ct, of_code.so_luong);
    if (of_code.so_luong > issue.so_luong) {
      out.short_items.push_back(short_item(item.ten, item.ma_vt, of_code.so_luong - issue.so_luong, item.dvt));
    }
    DongGiaVon row;
    row.ma_vt = item.ma_vt;
    row.ten_vt = item.ten;
    row.dvt = item.dvt;
    row.sl_xuat_trong_ky = issue.so_luong;
    row.don_gia_binh_quan = issue.don_gia;
    row.tong_gia_von = issue.so_tien;
    out.total += row.tong_gia_von;
    out.issued += row.sl_xuat_trong_ky;
    out.rows.push_back(std::move(row));
  }
  return out;
}

// The voucher's lines: one per row that issues a quantity.
Result<std::vector<books::ButToan>> voucher_lines(db::Connection& conn, const std::string& mst,
                                                  const std::vector<DongGiaVon>& rows) {
  auto regime = books::company_regime(conn, mst);
  if (!regime) return regime.err();
  std::vector<books::ButToan> lines;
  for (const DongGiaVon& row : rows) {
    if (!(row.sl_xuat_trong_ky > 0)) continue;
    auto item = books::item_id_of_code(conn, mst, row.ma_vt);
    if (!item) return item.err();
    books::ButToan line;
    line.tk_no = std::string(books::posting_account(*regime, books::Posting::CostOfGoods));
    line.tk_co = std::string(books::posting_account(*regime, books::Posting::Goods));
    line.so_tien = row.tong_gia_von;
    line.dien_giai = "Giá vốn: " + row.ten_vt + " (SL: " + vn_decimal(row.sl_xuat_trong_ky) +
                     ", ĐG xuất BQ: " + vn_whole_amount(row.don_gia_binh_quan) + ")";
    if (*item) line.vat_tu_id = **item;
    line.so_luong = row.sl_xuat_trong_ky;
    line.don_gia = row.don_gia_binh_quan;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Whether the voucher may not be written, asked on the write's own transaction: its date, or the date a voucher of
// that number already has (which it keeps), lies in a locked period.
Result<bool> voucher_locked(db::Connection& conn, const std::string& mst, const std::optional<VoucherRow>& stored,
                            const std::string& ngay) {
  auto locked = books::kiem_tra_ky_khoa_so(conn, mst, ngay);
  if (!locked || *locked) return locked;
  if (!stored || stored->ngay_ct == ngay) return false;
  return books::kiem_tra_ky_khoa_so(conn, mst, stored->ngay_ct);
}

}  // namespace

Result<records::ApiReply<std::vector<DongGiaVon>>> ke_toan_tinh_gia_xuat_kho_binh_quan(db::Pool& pool,
                                                                                       const std::string& mst,
                                                                                       const std::string& tu_ngay,
                                                                                       const std::string& den_ngay,
                                                                                       bool tu_dong_sinh_chung_tu) {
  using Reply = records::ApiReply<std::vector<DongGiaVon>>;
  books::NewVoucher voucher;
  voucher.mst_cty = mst;
  voucher.so_ct = "GV";
  for (const char c : den_ngay) {
    if (c != '-') voucher.so_ct.push_back(c);
  }
  voucher.ngay_ct = den_ngay;
  voucher.loai_ct = "PKT";
  voucher.dien_giai =
      std::string(kCostDescription) + shown_date(tu_ngay) + std::string(kCostDescriptionTo) + shown_date(den_ngay);
  voucher.nguon = "tinh_gia_von";

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The figures of a voucher that is written are read on its own transaction, so no other writer moves the stock
  // between what is counted and what is issued.
  std::optional<db::Transaction> tx;
  if (tu_dong_sinh_chung_tu) {
    auto begun = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    if (!begun) return begun.err();
    tx.emplace(std::move(*begun));
  }
  // The period's voucher, when one was written before, is replaced by this call's: its own lines are not stock
  // already issued. It keeps its date, which is where this call's issue leaves the stock.
  auto stored = books::voucher_of_number(**conn, mst, "PKT", voucher.so_ct);
  if (!stored) return stored.err();
  if (*stored) voucher.ngay_ct = (*stored)->ngay_ct;
  auto cost = period_cost(**conn, mst, tu_ngay, den_ngay, voucher.ngay_ct, *stored, voucher.so_ct);
  if (!cost) return cost.err();
  auto left_out = books::count_left_out(**conn, mst, invoices::InvoiceScope::window("ban_ra", tu_ngay, den_ngay));
  if (!left_out) return left_out.err();
  std::optional<std::string> note = invoices::with_left_out(shortage_note(cost->short_items), *left_out);

  // Nothing is written for a period that issues nothing, unless its earlier voucher must give its stock back.
  if (!tx || (!(cost->issued > 0) && !*stored)) return records::api_ok_record(cost->rows, std::move(note));

  auto locked = voucher_locked(**conn, mst, *stored, den_ngay);
  if (!locked) return locked.err();
  if (*locked) return Reply::failure(Err::locked(books::kSaveLockedText));
  auto lines = voucher_lines(**conn, mst, cost->rows);
  if (!lines) return lines.err();
  voucher.but_toan = std::move(*lines);
  voucher.tong_tien = cost->total;
  // The cost of goods is a cost: written (or changed) behind a closing of its year, that closing must run again.
  books::ClosedPeriodWrites closed;
  closed.add(voucher.ngay_ct, *stored || books::moves_result(voucher.but_toan));
  if (*stored) {
    auto done = books::rewrite_voucher(**conn, (*stored)->id, voucher);
    if (!done) return done.err();
  } else {
    auto id =
        books::insert_voucher_header(**conn, voucher, books::voucher_total(voucher), books::DuplicateNumber::Fail);
    if (!id) return id.err();
    if (!*id) return Err::database("Không ghi được chứng từ " + voucher.so_ct);
    if (auto st = books::insert_voucher_lines(**conn, mst, **id, voucher.but_toan); !st) return st.err();
  }
  auto closing = closed.note(**conn, mst);
  if (!closing) return closing.err();
  if (auto st = tx->commit(); !st) return st.err();
  for (DongGiaVon& row : cost->rows) row.so_chung_tu_tao = voucher.so_ct;
  if (*closing) note = note ? **closing + "; " + *note : **closing;
  return records::api_ok_record(cost->rows, std::move(note));
}

}  // namespace sokara::inventory

namespace sokara::inventory {

namespace {

// The period a cost voucher was computed over, from its description; else the month of its date up to its date.
struct CostPeriod {
  std::string tu;
  std::string den;
  bool holds(std::string_view ngay) const { return ngay >= tu && ngay <= den; }
};

CostPeriod period_of(const books::NumberedVoucher& voucher) {
  std::string_view text = voucher.dien_giai;
  if (text.starts_with(kCostDescription)) {
    text.remove_prefix(kCostDescription.size());
    if (const std::size_t to = text.find(kCostDescriptionTo); to != std::string_view::npos) {
      const auto tu = parse_date(text.substr(0, to), DateForm::DayMonthYearSlash);
      const auto den = parse_date(text.substr(to + kCostDescriptionTo.size()), DateForm::DayMonthYearSlash);
      if (tu && den) return CostPeriod{iso_date(*tu), iso_date(*den)};
    }
  }
  return CostPeriod{voucher.ngay_ct.substr(0, 8) + "01", voucher.ngay_ct};
}

// What a period's cost voucher issued of one item, and what reversals gave back of it or took again since.
struct IssuedItem {
  double so_luong = 0;
  double so_tien = 0;
  std::string tk_no;
  std::string tk_co;
  double moved_so_luong = 0;  // signed as issues: a give-back is negative
  double moved_so_tien = 0;
  std::map<int64_t, double> moved_by_sale;

  double stock_unit_value = 0;  // for an item the voucher never issued: what a unit on hand held at the period's end
  // What a unit still issued holds (the voucher's own unit value until something moved), else the stock's.
  double unit_value() const {
    return held() > kSameQuantity ? (so_tien + moved_so_tien) / held()
                                  : (so_luong > 0 ? so_tien / so_luong : stock_unit_value);
  }
  double held() const { return so_luong + moved_so_luong; }
};

// A period's cost voucher as the reversals of its sales meet it.
struct IssuedPeriod {
  books::NumberedVoucher voucher;
  CostPeriod period;
  std::map<int64_t, IssuedItem> items;            // by item id
  std::map<std::string, double> sold_by_counted;  // by item code: what the counted sales of the period sold
  books::Regime regime = books::Regime::Tt200;
};

Result<IssuedPeriod> issued_period(db::Connection& conn, const std::string& mst, books::NumberedVoucher voucher,
                                   CostPeriod period) {
  IssuedPeriod out{std::move(voucher), std::move(period), {}, {}, books::Regime::Tt200};
  auto regime = books::company_regime(conn, mst);
  if (!regime) return regime.err();
  out.regime = *regime;
  auto lines = books::voucher_item_lines(conn, mst, out.voucher.id);
  if (!lines) return lines.err();
  for (const books::ItemLine& line : *lines) {
    IssuedItem& item = out.items[line.vat_tu_id];
    item.so_luong += line.so_luong;
    item.so_tien += line.so_tien;
    item.tk_no = line.tk_no;
    item.tk_co = line.tk_co;
  }
  auto moved = books::item_lines_numbered_after(conn, mst, invoices::kReversalSource, out.voucher.so_ct);
  if (!moved) return moved.err();
  for (const books::ItemLine& line : *moved) {
    auto item = out.items.find(line.vat_tu_id);
    if (item == out.items.end()) {
      // Goods the voucher issued none of, issued since for a sale standing again.
      IssuedItem issued;
      issued.tk_no = line.tk_no;
      issued.tk_co = line.tk_co;
      item = out.items.emplace(line.vat_tu_id, std::move(issued)).first;
    }
    item->second.moved_so_luong += line.so_luong;
    item->second.moved_so_tien += line.so_tien;
    item->second.moved_by_sale[line.hoa_don_id] += line.so_luong;
  }
  auto sold = sold_by_code(conn, mst, out.period.tu, out.period.den);
  if (!sold) return sold.err();
  for (const auto& [code, of_code] : *sold) out.sold_by_counted[code] = of_code.so_luong;
  return out;
}

// The line that moves `so_luong` (signed as an issue) of `item` back or again, at its unit value in whole đồng; the
// last units held take the value left with them, and taking again all that was given back restores the voucher's.
books::ButToan moving_line(const IssuedItem& item, int64_t vat_tu_id, double so_luong, const std::string& text) {
  books::ButToan line;
  line.tk_no = item.tk_no;
  line.tk_co = item.tk_co;
  line.vat_tu_id = vat_tu_id;
  line.so_luong = so_luong;
  line.don_gia = item.unit_value();
  const double left = item.so_tien + item.moved_so_tien;
  if (so_luong < 0) {
    line.so_tien = -so_luong >= item.held() - kSameQuantity
                       ? -left
                       : -std::min(round_half_even(-so_luong * item.unit_value()), left);
  } else {
    // Taking again exactly what was given back restores the voucher's value; beyond it, units at the unit value.
    const double given = -item.moved_so_tien;
    line.so_tien = std::fabs(item.held() + so_luong - item.so_luong) <= kSameQuantity && given > 0
                       ? given
                       : round_half_even(so_luong * item.unit_value());
  }
  line.dien_giai = text;
  return line;
}

}  // namespace

Result<CostFollowing> follow_cost_of_sales(db::Connection& conn, std::string_view mst,
                                           const std::vector<int64_t>& uncounted, const std::vector<int64_t>& counted,
                                           std::string_view today) {
  CostFollowing out;
  const std::string company(mst);
  // A sale that counts is issued again only when something of it was reversed before.
  auto gave_back = books::invoices_with_voucher_of(conn, mst, counted, "", invoices::kReversalSource);
  if (!gave_back) return gave_back.err();
  std::vector<int64_t> ids = uncounted;
  ids.insert(ids.end(), gave_back->begin(), gave_back->end());
  if (ids.empty()) return out;
  auto sales = invoices::invoices_with_goods_json_of(conn, company, "ban_ra", ids);
  if (!sales) return sales.err();
  const std::set<int64_t> not_counting(uncounted.begin(), uncounted.end());

  books::MeetingRun run(conn, mst, today);
  std::map<int64_t, IssuedPeriod> periods;  // by voucher id
  for (const invoices::InvoiceGoodsJson& sale : *sales) {
    if (!is_iso_date(sale.ngay_hd)) continue;
    const bool gives_back = not_counting.contains(sale.id);
    // The period's voucher that issued the sale: the first from its date whose period holds it.
    auto vouchers = books::vouchers_of_source_from(conn, mst, "PKT", books::kCostOfGoodsSource, sale.ngay_hd);
    if (!vouchers) return vouchers.err();
    IssuedPeriod* issued = nullptr;
    for (books::NumberedVoucher& voucher : *vouchers) {
      CostPeriod period = period_of(voucher);
      if (!period.holds(sale.ngay_hd)) continue;
      auto known = periods.find(voucher.id);
      if (known == periods.end()) {
        auto read = issued_period(conn, company, std::move(voucher), std::move(period));
        if (!read) return read.err();
        known = periods.emplace(read->voucher.id, std::move(*read)).first;
      }
      issued = &known->second;
      break;
    }
    if (!issued) continue;
    auto lines = read_stock_goods_lines(sale.detail_json);
    if (!lines) continue;
    std::map<std::string, std::pair<double, std::string>> of_sale;  // by item code: quantity, first name
    for (const goods_lines::DongHangHoa& line : *lines) {
      if (!is_stock_line(line)) continue;
      auto& entry = of_sale[item_code::sinh_ma_vat_tu(line.ten)];
      entry.first += line.so_luong;
      if (entry.second.empty()) entry.second = line.ten;
    }
    const std::string label = "HĐ " + sale.ky_hieu_hd + "/" + sale.so_hd;
    std::vector<books::ButToan> moving;
    for (const auto& [ma_vt, quantity_name] : of_sale) {
      const auto& [so_luong, ten] = quantity_name;
      if (!(so_luong > 0)) continue;
      auto id = books::item_id_of_code(conn, mst, ma_vt);
      if (!id) return id.err();
      if (!*id) continue;
      auto found = issued->items.find(**id);
      if (found == issued->items.end() && !gives_back) {
        // A sale the voucher left out (it did not count then) of goods the voucher issued none of: issued now at what
        // a unit on hand held at the period's end, on the accounts the voucher would have used.
        auto stock = books::ItemStock::read(conn, mst, **id);
        if (!stock) return stock.err();
        const books::StockBalance at_end = stock->through(issued->period.den);
        IssuedItem fresh;
        fresh.tk_no = std::string(books::posting_account(issued->regime, books::Posting::CostOfGoods));
        fresh.tk_co = std::string(books::posting_account(issued->regime, books::Posting::Goods));
        fresh.stock_unit_value = at_end.so_luong > 0 ? at_end.so_tien / at_end.so_luong : 0;
        found = issued->items.emplace(**id, std::move(fresh)).first;
      }
      if (found == issued->items.end() || (gives_back && !(found->second.held() > kSameQuantity))) continue;
      const IssuedItem& item = found->second;
      const double standing = issued->sold_by_counted.contains(ma_vt) ? issued->sold_by_counted.at(ma_vt) : 0;
      const auto by_sale = item.moved_by_sale.find(sale.id);
      const double moved = by_sale == item.moved_by_sale.end() ? 0 : by_sale->second;
      // A sale standing again is issued what the period's counted sales now lack, at most its own quantity and
      // what is on hand from the period's end on.
      double quantity =
          gives_back ? -std::min(so_luong + moved, item.held() - standing) : std::min(so_luong, standing - item.held());
      if (!gives_back && quantity > 0) {
        auto stock = books::ItemStock::read(conn, mst, **id);
        if (!stock) return stock.err();
        quantity = std::min(quantity, stock->least_quantity_from(issued->period.den));
      }
      if (gives_back ? !(quantity < -kSameQuantity) : !(quantity > kSameQuantity)) continue;
      moving.push_back(moving_line(item, **id, quantity,
                                   fmt::format("{} giá vốn: {} (SL: {})", gives_back ? "Trả lại" : "Ghi lại", ten,
                                               vn_decimal(std::fabs(quantity)))));
    }
    if (moving.empty()) continue;
    const std::string so_ct = issued->voucher.so_ct;
    const std::string why = gives_back ? fmt::format("{} không còn hiệu lực trên cổng thuế", label)
                                       : fmt::format("{} có hiệu lực trở lại trên cổng thuế", label);
    double total = 0;
    for (const books::ButToan& line : moving) total += line.so_tien;
    auto day = run.write(
        "giá vốn của " + label, sale.ngay_hd, so_ct + (gives_back ? "-DAO" : "-GL"), [&](const std::string& ngay) {
          books::NewVoucher voucher;
          voucher.mst_cty = company;
          voucher.ngay_ct = ngay;
          voucher.loai_ct = "PKT";
          voucher.dien_giai = fmt::format("{} giá vốn {}: {}", gives_back ? "Trả lại" : "Ghi lại", so_ct, why);
          voucher.nguon = std::string(invoices::kReversalSource);
          voucher.hoa_don_id = sale.id;
          voucher.but_toan = moving;
          return voucher;
        });
    if (!day) return day.err();
    if (!*day) continue;
    for (const books::ButToan& line : moving) {
      IssuedItem& item = issued->items[*line.vat_tu_id];
      item.moved_so_luong += *line.so_luong;
      item.moved_so_tien += line.so_tien;
      item.moved_by_sale[sale.id] += *line.so_luong;
    }
    ++(gives_back ? out.given_back : out.taken_again);
    run.note(fmt::format("{}: {} giá vốn {} đồng ({}/{}) ngày {}", label, gives_back ? "trả lại" : "ghi lại",
                         vn_whole_amount(std::fabs(total)), moving.front().tk_no.value_or(""),
                         moving.front().tk_co.value_or(""), shown_date(**day)));
  }
  auto finished = run.finish();
  if (!finished) return finished.err();
  out.notes = std::move(finished->notes);
  return out;
}

}  // namespace sokara::inventory
