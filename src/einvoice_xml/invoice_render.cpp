#include "einvoice_xml/invoice_render.h"

#include <fmt/format.h>

namespace sokara::einvoice_xml {
namespace {

Json party_json(InvoiceParty& p) {
  return Json{{"name", std::move(p.name)}, {"tax_code", std::move(p.tax_code)}, {"address", std::move(p.address)}};
}

Json line_json(InvoiceLine& l) {
  return Json{{"nature", std::move(l.nature)},
              {"line_no", std::move(l.line_no)},
              {"code", std::move(l.code)},
              {"name", std::move(l.name)},
              {"unit", std::move(l.unit)},
              {"quantity", std::move(l.quantity)},
              {"unit_price", std::move(l.unit_price)},
              {"discount_rate", std::move(l.discount_rate)},
              {"discount_amount", std::move(l.discount_amount)},
              {"amount", std::move(l.amount)},
              {"tax_rate", std::move(l.tax_rate)}};
}

Json summary_json(InvoiceTaxSummary& s) {
  return Json{{"tax_rate", std::move(s.tax_rate)},
              {"taxable_amount", std::move(s.taxable_amount)},
              {"tax_amount", std::move(s.tax_amount)}};
}

Json signature_json(InvoiceSignature& s) {
  return Json{{"role", std::move(s.role)},
              {"subject", std::move(s.subject)},
              {"signing_time", std::move(s.signing_time)},
              {"signature_algorithm", std::move(s.signature_algorithm)},
              {"digest_algorithms", std::move(s.digest_algorithms)},
              {"reference_uris", std::move(s.reference_uris)},
              {"certificate_present", s.certificate_present},
              {"mathematical_status", std::move(s.mathematical_status)},
              {"trust_status", std::move(s.trust_status)},
              {"warnings", std::move(s.warnings)}};
}

template <class T, class F>
Json list_json(std::vector<T>& items, F each) {
  Json out = Json::array();
  for (T& item : items) out.push_back(each(item));
  return out;
}

}  // namespace

Json parsed_invoice_to_json(ParsedInvoice invoice) {
  InvoiceValidation& v = invoice.validation;
  return Json{
      {"parser_version", std::move(invoice.parser_version)},
      {"sha256", std::move(invoice.sha256)},
      {"document_id", std::move(invoice.document_id)},
      {"version", std::move(invoice.version)},
      {"invoice_type", std::move(invoice.invoice_type)},
      {"template_code", std::move(invoice.template_code)},
      {"serial", std::move(invoice.serial)},
      {"invoice_no", std::move(invoice.invoice_no)},
      {"issue_date", std::move(invoice.issue_date)},
      {"currency", std::move(invoice.currency)},
      {"exchange_rate", std::move(invoice.exchange_rate)},
      {"payment_method", std::move(invoice.payment_method)},
      {"provider_tax_code", std::move(invoice.provider_tax_code)},
      {"tax_authority_code", std::move(invoice.tax_authority_code)},
      {"seller", party_json(invoice.seller)},
      {"buyer", party_json(invoice.buyer)},
      {"items", list_json(invoice.items, line_json)},
      {"tax_summaries", list_json(invoice.tax_summaries, summary_json)},
      {"subtotal", std::move(invoice.subtotal)},
      {"tax_total", std::move(invoice.tax_total)},
      {"discount_total", std::move(invoice.discount_total)},
      {"grand_total", std::move(invoice.grand_total)},
      {"amount_in_words", std::move(invoice.amount_in_words)},
      {"signatures", list_json(invoice.signatures, signature_json)},
      {"validation", Json{{"structurally_valid", v.structurally_valid},
                          {"business_valid", v.business_valid},
                          {"schema_status", std::move(v.schema_status)},
                          {"errors", std::move(v.errors)},
                          {"warnings", std::move(v.warnings)}}},
  };
}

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
                     item.quantity, item.unit_price, item.amount, item.tax_rate));
  }
  return out;
}

}  // namespace sokara::einvoice_xml
