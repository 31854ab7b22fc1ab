#include "inventory/issue_cost.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "books/closed_periods.h"
#include "books/company_registry.h"
#include "books/item_stock.h"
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
                               std::optional<int64_t> voucher_id) {
  auto items = books::active_stock_items(conn, mst);
  if (!items) return items.err();
  auto sold = sold_by_code(conn, mst, tu_ngay, den_ngay);
  if (!sold) return sold.err();
  std::map<std::string, const books::StockItem*> active;
  for (const books::StockItem& item : *items) active.emplace(item.ma_vt, &item);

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
  voucher.dien_giai = "Giá vốn hàng bán kỳ từ " + shown_date(tu_ngay) + " đến " + shown_date(den_ngay);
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
  auto cost = period_cost(**conn, mst, tu_ngay, den_ngay, voucher.ngay_ct,
                          *stored ? std::optional<int64_t>((*stored)->id) : std::nullopt);
  if (!cost) return cost.err();
  auto left_out = invoices::count_left_out(**conn, mst, invoices::InvoiceScope::window("ban_ra", tu_ngay, den_ngay));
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
