#include "inventory/negative_stock.h"

#include <cstdint>
#include <map>
#include <utility>

#include "books/stock_reads.h"
#include "core/decimal_text.h"
#include "inventory/goods.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"

namespace sokara::inventory {

namespace {

// Stock on hand of the item coded `ma_vt` at `ngay`: receipts dated that day or earlier, less issues dated before
// it; not limited at 0.
Result<double> stock_on_hand(db::Connection& conn, const std::string& mst, const std::string& ma_vt,
                             const std::string& ngay) {
  return books::received_less_issued(conn, mst, ma_vt, ngay);
}

std::string restock_advice(double ton, double thieu, const std::string& dvt, const std::string& ngay) {
  if (ton <= 0) {
    return "Tồn kho = 0. Mặt hàng này chưa có hóa đơn đầu vào trước ngày lập " + ngay +
           ". Cần bổ sung ngay hóa đơn mua để tránh bị phạt bán hàng trôi nổi!";
  }
  return "Tồn kho chỉ còn " + plain_decimal(ton) + " " + dvt + ", thiếu " + plain_decimal(thieu) + " " + dvt +
         ". Cần bổ sung thêm hóa đơn nhập trước ngày " + ngay;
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

  // Sales do not lower the stock here, so one item on one day always has the same stock on hand.
  std::map<std::pair<std::string, std::string>, double> on_hand;
  std::vector<DongXuatAmKho> findings;
  for (const invoices::InvoiceGoodsJson& invoice : *sales) {
    const auto lines = read_stock_goods_lines(invoice.detail_json);
    if (!lines) continue;
    for (const goods_lines::DongHangHoa& line : *lines) {
      if (!is_stock_line(line) || !(line.so_luong > 0)) continue;
      const std::string ma_vt = item_code::sinh_ma_vat_tu(line.ten);
      auto known = on_hand.find({ma_vt, invoice.ngay_hd});
      if (known == on_hand.end()) {
        auto ton = stock_on_hand(**conn, mst, ma_vt, invoice.ngay_hd);
        if (!ton) return ton.err();
        known = on_hand.emplace(std::make_pair(ma_vt, invoice.ngay_hd), *ton).first;
      }
      const double ton = known->second;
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

}  // namespace sokara::inventory
