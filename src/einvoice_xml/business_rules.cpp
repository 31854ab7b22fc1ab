// The offline business rules of the invoice format and its schema status.
#include <fmt/format.h>

#include <cmath>

#include "core/decimal_text.h"
#include "core/utf8.h"
#include "einvoice_xml/invoice_checks.h"

namespace sokara::einvoice_xml {

std::string format_invoice_number(double value) { return plain_decimal(value); }

namespace {

// A tax code or certificate subject as the seller-certificate rule compares them.
std::string comparable_tax_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '-') continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

void check_business_rules(ParsedInvoice& invoice) {
  std::vector<std::string>& errors = invoice.validation.errors;
  errors.clear();
  const std::pair<std::string_view, const std::string*> required[] = {
      {"Phiên bản", &invoice.version},
      {"Ký hiệu", &invoice.serial},
      {"Số hóa đơn", &invoice.invoice_no},
      {"Ngày lập", &invoice.issue_date},
      {"MST người bán", &invoice.seller.tax_code},
      {"Tên người bán", &invoice.seller.name},
      {"Tổng thanh toán", &invoice.grand_total},
  };
  for (const auto& [label, value] : required) {
    if (trim_unicode_space(*value).empty()) errors.push_back(fmt::format("Thiếu trường bắt buộc: {}", label));
  }

  const std::string& tax_code = invoice.seller.tax_code;
  if (tax_code.find_first_not_of("0123456789-") != std::string::npos) {
    errors.push_back("MST người bán không đúng định dạng");
  }

  if (!tax_code.empty()) {
    // Both sides are written the same way before comparing: without blanks and "-", letters in upper case, so
    // that a branch code "0104831030-091" matches a certificate's "MST:0104831030-091".
    const std::string wanted = comparable_tax_text(tax_code);
    for (InvoiceSignature& sig : invoice.signatures) {
      if (sig.role != "seller") continue;
      const std::string subject = comparable_tax_text(sig.subject);
      if (subject.find(wanted) == std::string::npos) {
        sig.warnings.push_back("MST trong chứng thư không khớp MST người bán");
        invoice.validation.warnings.push_back("Chứng thư chữ ký người bán không chứa MST hóa đơn");
      }
    }
  }

  double line_sum = 0;
  for (const InvoiceLine& line : invoice.items) {
    double amount;
    if (read_decimal_text(line.amount, amount)) line_sum += amount;
  }
  double subtotal, tax_total, grand_total;
  const bool has_subtotal = read_decimal_text(invoice.subtotal, subtotal);
  if (has_subtotal && std::fabs(line_sum - subtotal) > 1) {
    errors.push_back(fmt::format("Tổng dòng hàng {} không khớp tiền trước thuế {}", format_invoice_number(line_sum),
                                 format_invoice_number(subtotal)));
  }
  if (has_subtotal && read_decimal_text(invoice.tax_total, tax_total) &&
      read_decimal_text(invoice.grand_total, grand_total)) {
    double discount = 0;
    if (!read_decimal_text(invoice.discount_total, discount)) discount = 0;
    if (std::fabs(subtotal + tax_total - discount - grand_total) > 1) {
      errors.push_back("Tổng thanh toán không khớp tiền trước thuế + thuế - chiết khấu");
    }
  }
  invoice.validation.business_valid = errors.empty();
}

void set_schema_status(ParsedInvoice& invoice) {
  if (invoice.version == "2.1.0") {
    invoice.validation.schema_status = "profile_2_1_business_rules_checked_xsd_unavailable";
    invoice.validation.warnings.push_back(
        "Đã kiểm tra profile 2.1.0 và quy tắc nghiệp vụ offline; chưa đóng gói XSD chính thức của CQT");
  } else {
    invoice.validation.warnings.push_back(fmt::format("Phiên bản XML {} chưa có XSD đóng gói", invoice.version));
  }
}

}  // namespace sokara::einvoice_xml
