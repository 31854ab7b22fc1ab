/*
 * Turns an invoice's stored detail text into the goods lines that stock counts, and words the
 * notes on invoices passed over. A caller reads the lines, drops those is_stock_line refuses, then
 * takes quantity, unit and amount from the helpers, which fill in what a line leaves out.
 */
#include "inventory/goods.h"

#include "core/utf8.h"
#include "inventory/records.h"

namespace sokara::inventory {

Result<std::vector<goods_lines::DongHangHoa>> read_stock_goods_lines(std::string_view detail_json) {
  const std::string_view text = trim_unicode_space(detail_json);
  // Without this, a blank text would fail as not JSON and its invoice would be reported as
  // unreadable instead of empty.
  if (text.empty()) return std::vector<goods_lines::DongHangHoa>{};
  return goods_lines::read_invoice_goods(text);
}

bool is_stock_line(const goods_lines::DongHangHoa& line) {
  return !line.ten.empty() && line.kind != goods_lines::LineKind::Discount;
}

double stock_line_quantity(const goods_lines::DongHangHoa& line) { return line.co_so_luong ? line.so_luong : 1; }

double stock_line_amount(const goods_lines::DongHangHoa& line) {
  // With no amount, 3 units at 20000 give 60000; with no quantity either, the line is worth one
  // unit price.
  return line.co_thanh_tien ? line.thanh_tien : stock_line_quantity(line) * line.don_gia;
}

std::string goods_line_unit(const goods_lines::DongHangHoa& line) { return line.dvt.empty() ? kDefaultUnit : line.dvt; }

std::string unreadable_goods_text(std::string_view ky_hieu_hd, std::string_view so_hd, std::string_view reason) {
  std::string out;
  out.reserve(ky_hieu_hd.size() + so_hd.size() + reason.size() + 3);
  out.append(ky_hieu_hd).append("/").append(so_hd).append(": ").append(reason);
  return out;
}

std::string passed_over_note(std::string_view what, const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  std::string out = "; " + std::to_string(texts.size()) + " " + std::string(what) + ": ";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "; ";
    out += texts[i];
  }
  return out;
}

std::string unreadable_goods_note(const std::vector<std::string>& unreadable) {
  return passed_over_note("hóa đơn không đọc được chi tiết hàng hóa", unreadable);
}

}  // namespace sokara::inventory
