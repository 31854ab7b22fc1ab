// The offline business rules of the invoice format and its schema status.
#include <fmt/format.h>

#include <cmath>

#include "core/decimal_text.h"
#include "core/utf8.h"
#include "einvoice_xml/invoice_checks.h"
#include "einvoice_xml/line_nature.h"

namespace sokara::einvoice_xml {

std::string format_invoice_number(double value) { return plain_decimal(value); }

namespace {

// A tax code or certificate subject as the party checks compare them.
std::string comparable_tax_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '-') continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

// Whether the comparable text of a certificate holds the party's tax code; never for a party without one.
bool names(const std::string& certificate, const InvoiceParty& party) {
  return !party.tax_code.empty() && certificate.find(comparable_tax_text(party.tax_code)) != std::string::npos;
}

// The seller's and the buyer's signatures against the tax codes their certificates hold (the certificate that
// verified the signature, else the X509SubjectName text): one that lacks its block's party's code is warned of, and
// one in the seller's, the buyer's or the tax authority's block whose certificate holds a party's code that is not
// its block's is that party's signature, whatever block it was put in.
void match_signatures_to_parties(ParsedInvoice& invoice) {
  struct Party {
    const char* role;
    const char* name;  // in the user's words
    const InvoiceParty* party;
    const char* mismatch;             // the signature's warning when its certificate lacks the party's tax code
    const char* validation_mismatch;  // the invoice's
  };
  const Party seller{"seller", "người bán", &invoice.seller, "MST trong chứng thư không khớp MST người bán",
                     "Chứng thư chữ ký người bán không chứa MST hóa đơn"};
  const Party buyer{"buyer", "người mua", &invoice.buyer, "MST trong chứng thư không khớp MST người mua",
                    "Chứng thư chữ ký người mua không chứa MST người mua"};
  for (InvoiceSignature& sig : invoice.signatures) {
    const Party* own = sig.role == "seller" ? &seller : sig.role == "buyer" ? &buyer : nullptr;
    if (!own && sig.role != "tax_authority") continue;
    const std::string certificate =
        comparable_tax_text(sig.certificate_subject.empty() ? sig.subject : sig.certificate_subject);
    if (own && names(certificate, *own->party)) continue;
    if (own && !own->party->tax_code.empty()) {
      sig.warnings.push_back(own->mismatch);
      invoice.validation.warnings.push_back(own->validation_mismatch);
    }
    for (const Party* other : {&seller, &buyer}) {
      if (other == own || !names(certificate, *other->party)) continue;
      sig.warnings.push_back(fmt::format("Chữ ký đặt ở phần {} nhưng chứng thư mang MST {} của {}: là chữ ký {}",
                                         own ? own->name : "cơ quan thuế", other->party->tax_code, other->name,
                                         other->name));
      sig.role = other->role;
      break;
    }
  }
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

  match_signatures_to_parties(invoice);

  // A trade discount lowers the goods total and a note adds nothing, as the invoice's own total before tax counts them.
  double line_sum = 0;
  for (const InvoiceLine& line : invoice.items) {
    double amount;
    if (read_decimal_text(signed_line_amount(line), amount)) line_sum += amount;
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
        "Đã kiểm tra bố cục hóa đơn theo phiên bản 2.1.0 và các quy tắc nghiệp vụ ngay trên máy; chưa đối chiếu với "
        "lược đồ chính thức của cơ quan thuế");
  } else if (invoice.version.empty()) {
    invoice.validation.warnings.push_back("Hóa đơn không ghi phiên bản: chưa có lược đồ chính thức để đối chiếu");
  } else {
    invoice.validation.warnings.push_back(
        fmt::format("Hóa đơn phiên bản {}: chưa có lược đồ chính thức để đối chiếu", invoice.version));
  }
}

}  // namespace sokara::einvoice_xml
