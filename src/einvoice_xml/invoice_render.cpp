#include "einvoice_xml/invoice_render.h"

#include <fmt/format.h>

#include <cmath>

#include "core/dates.h"
#include "core/decimal_text.h"
#include "core/vn_numbers.h"
#include "einvoice_xml/line_nature.h"

namespace sokara::einvoice_xml {

namespace {

// A figure the invoice writes as a reader reads it: grouped, in whole đồng when `whole`, else with the decimals it
// has; a text that is no number stays as written.
std::string shown_figure(const std::string& text, bool whole) {
  double value = 0;
  if (text.empty() || !read_decimal_text(text, value) || !std::isfinite(value)) return text;
  return whole ? vn_whole_amount(value) : vn_decimal(value);
}

}  // namespace

std::string invoice_to_markdown(const ParsedInvoice& invoice) {
  // An invoice in đồng is read in whole đồng; one in another currency keeps its cents.
  const bool in_dong = invoice.currency.empty() || invoice.currency == "VND" || invoice.currency == "vnd";
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  line(fmt::format("# {}", invoice.invoice_type));
  line("");
  line(fmt::format("- Số hóa đơn: {}", invoice.invoice_no));
  line(fmt::format("- Mẫu số - Ký hiệu: {} - {}", invoice.template_code, invoice.serial));
  line(fmt::format("- Ngày lập: {}", shown_date(invoice.issue_date)));
  line(fmt::format("- Mã CQT: {}", invoice.tax_authority_code));
  line(fmt::format("- Người bán: {} ({})", invoice.seller.name, invoice.seller.tax_code));
  line(fmt::format("- Người mua: {} ({})", invoice.buyer.name, invoice.buyer.tax_code));
  line(fmt::format("- Tổng thanh toán: {} {}", shown_figure(invoice.grand_total, in_dong), invoice.currency));
  line("");
  line("## Hàng hóa, dịch vụ");
  line("");
  line("| STT | Mã | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền | Thuế suất |");
  line("|---|---|---|---|---:|---:|---:|---|");
  for (const InvoiceLine& item : invoice.items) {
    std::string name;
    for (char c : item.name) {
      if (c == '|') name += '\\';
      name += c;
    }
    line(fmt::format("| {} | {} | {} | {} | {} | {} | {} | {} |", item.line_no, item.code, name, item.unit,
                     shown_figure(item.quantity, false), shown_figure(item.unit_price, false),
                     shown_figure(signed_line_amount(item), in_dong), item.tax_rate));
  }
  return out;
}

}  // namespace sokara::einvoice_xml
