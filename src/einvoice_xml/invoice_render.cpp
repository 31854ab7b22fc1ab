#include "einvoice_xml/invoice_render.h"

#include <fmt/format.h>

#include "einvoice_xml/line_nature.h"

namespace sokara::einvoice_xml {

std::string invoice_to_markdown(const ParsedInvoice& invoice) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  line(fmt::format("# {}", invoice.invoice_type));
  line("");
  line(fmt::format("- Số hóa đơn: {}", invoice.invoice_no));
  line(fmt::format("- Mẫu số - Ký hiệu: {} - {}", invoice.template_code, invoice.serial));
  line(fmt::format("- Ngày lập: {}", invoice.issue_date));
  line(fmt::format("- Mã CQT: {}", invoice.tax_authority_code));
  line(fmt::format("- Người bán: {} ({})", invoice.seller.name, invoice.seller.tax_code));
  line(fmt::format("- Người mua: {} ({})", invoice.buyer.name, invoice.buyer.tax_code));
  line(fmt::format("- Tổng thanh toán: {} {}", invoice.grand_total, invoice.currency));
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
                     item.quantity, item.unit_price, signed_line_amount(item), item.tax_rate));
  }
  return out;
}

}  // namespace sokara::einvoice_xml
