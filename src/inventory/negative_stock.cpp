/*
 * Holds sales invoice lines against the stock the books show on the invoice's day and reports the
 * lines that stock cannot cover. Invoices are walked oldest first; a line's name gives its item
 * code, and the code leads to a stock that is kept for the run and asked again for each invoice's
 * day. The per-item summary runs the same check and folds its findings by code, so the two cannot
 * disagree on what is short.
 */
#include "inventory/negative_stock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "books/item_stock.h"
#include "books/stock_reads.h"
#include "core/dates.h"
#include "core/decimal_text.h"
#include "inventory/goods.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"

namespace sokara::inventory {

namespace {

// The stock of the company's item coded `ma_vt`; none when the company has no item of that code.
Result<std::optional<books::ItemStock>> stock_of_code(db::Connection& conn, const std::string& mst,
                                                      const std::string& ma_vt) {
  // A failed read and an unknown code stay apart: the first is an error that ends the check, the
  // second an empty optional that the check counts as 0 on hand.
  auto id = books::item_id_of_code(conn, mst, ma_vt);
  if (!id) return id.err();
  if (!*id) return std::optional<books::ItemStock>();
  auto stock = books::ItemStock::read(conn, mst, **id);
  if (!stock) return stock.err();
  return std::optional<books::ItemStock>(std::move(*stock));
}

// `thieu` and `dvt` appear only in the text for stock above 0.
std::string restock_advice(double ton, double thieu, const std::string& dvt, const std::string& ngay) {
  if (ton <= 0) {
    return "Tồn kho = 0. Mặt hàng này chưa có hóa đơn đầu vào trước ngày lập " + shown_date(ngay) +
           ". Cần bổ sung ngay hóa đơn mua để tránh bị phạt bán hàng trôi nổi!";
  }
  return "Tồn kho chỉ còn " + plain_decimal(ton) + " " + dvt + ", thiếu " + plain_decimal(thieu) + " " + dvt +
         ". Cần bổ sung thêm hóa đơn nhập trước ngày " + shown_date(ngay);
}

}  // namespace

Result<std::vector<DongXuatAmKho>> ke_toan_check_xuat_am_kho(db::Pool& pool, const std::string& mst,
                                                             const std::optional<std::string>& tu_ngay,
                                                             const std::optional<std::string>& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto sales =
      invoices::invoices_with_goods_json(**conn, mst, "ban_ra", tu_ngay, den_ngay, invoices::DateOrder::OldestFirst);
  if (!sales) return sales.err();

  // Each item's stock is read once; sales do not lower it here (their cost voucher does), so each sale is held
  // against what the books hold on its day.
  std::map<std::string, std::optional<books::ItemStock>> stock_by_code;
  std::vector<DongXuatAmKho> findings;
  for (const invoices::InvoiceGoodsJson& invoice : *sales) {
    const auto lines = read_stock_goods_lines(invoice.detail_json);
    if (!lines) continue;
    for (const goods_lines::DongHangHoa& line : *lines) {
      // Written as a negated comparison so that a NaN quantity is dropped along with zero and
      // negative ones.
      if (!is_stock_line(line) || !(line.so_luong > 0)) continue;
      const std::string ma_vt = item_code::sinh_ma_vat_tu(line.ten);
      auto known = stock_by_code.find(ma_vt);
      if (known == stock_by_code.end()) {
        auto stock = stock_of_code(**conn, mst, ma_vt);
        if (!stock) return stock.err();
        // An unknown code is stored too, as an empty optional, so its later lines cost no further
        // lookup.
        known = stock_by_code.emplace(ma_vt, std::move(*stock)).first;
      }
      const double ton = known->second ? known->second->for_sale_on(invoice.ngay_hd).so_luong : 0;
      // Each line is weighed alone, and selling exactly what is on hand is no finding: with 10 on
      // hand a line of 10 passes, while a line of 12 is short by 2.
      if (!(ton < line.so_luong)) continue;
      DongXuatAmKho finding;
      finding.ma_vt = ma_vt;
      finding.ten_hang = line.ten;
      finding.dvt = goods_line_unit(line);
      finding.ngay_xuat = invoice.ngay_hd;
      finding.so_hd_ban = invoice.so_hd;
      finding.ky_hieu_hd = invoice.ky_hieu_hd;
      finding.sl_xuat = line.so_luong;
      finding.sl_ton_hien_co = ton;
      finding.sl_thieu_hut = line.so_luong - ton;
      finding.khuyen_nghi = restock_advice(ton, finding.sl_thieu_hut, finding.dvt, invoice.ngay_hd);
      findings.push_back(std::move(finding));
    }
  }
  return findings;
}

Result<std::vector<books::ItemOnHand>> items_sold_beyond_stock(db::Pool& pool, const std::string& mst,
                                                               const std::string& tu_ngay,
                                                               const std::string& den_ngay) {
  auto findings = ke_toan_check_xuat_am_kho(pool, mst, tu_ngay, den_ngay);
  if (!findings) return findings.err();
  std::map<std::string, books::ItemOnHand> by_code;
  for (const DongXuatAmKho& finding : *findings) {
    // Below 0 for every finding, since the check keeps only lines with less on hand than sold: 3
    // on hand and 5 sold give -2.
    const double left = finding.sl_ton_hien_co - finding.sl_xuat;
    auto [item, added] = by_code.try_emplace(finding.ma_vt, books::ItemOnHand{finding.ma_vt, finding.ten_hang, left});
    // The lowest figure is kept, not the sum: short lines leaving -2 and then -5 give -5, under
    // the name the first one brought.
    if (!added && left < item->second.so_luong_ton) item->second.so_luong_ton = left;
  }
  std::vector<books::ItemOnHand> out;
  out.reserve(by_code.size());
  // The map's key order puts the result in byte order of item code.
  for (auto& [code, item] : by_code) out.push_back(std::move(item));
  return out;
}

}  // namespace sokara::inventory
