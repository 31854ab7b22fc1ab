#include "reports/template_lines.h"

#include "goods_lines/goods_lines.h"
#include "reports/vat_groups.h"

namespace sokara::reports {

namespace {

TemplateItemLine whole_invoice_line(const invoices::HoaDonKemChiTiet& h) {
  TemplateItemLine line;
  line.invoice = &h;
  line.item_name = kWholeInvoiceItemName;
  line.rate_text = h.thue_suat;
  line.quantity = 1;
  line.unit_price = h.tien_truoc_thue;
  line.amount = h.tien_truoc_thue;
  line.tax_amount = h.tien_thue;
  line.whole_invoice = true;
  return line;
}

TemplateItemLine goods_line(const invoices::HoaDonKemChiTiet& h, const Json& element) {
  using goods_lines::line_number_from_keys;
  using goods_lines::line_text_from_keys;
  TemplateItemLine line;
  line.invoice = &h;
  line.item_name = line_text_from_keys(element, {"ten", "tchat", "ten_hang", "thhdvu"});
  line.unit = line_text_from_keys(element, {"dvtinh", "dvt", "don_vi_tinh"});
  line.rate_text = line_text_from_keys(element, {"ltsuat", "tsuat", "thue_suat"});
  line.quantity = line_number_from_keys(element, {"sluong", "so_luong", "sl"});
  line.unit_price = line_number_from_keys(element, {"dgia", "don_gia", "dg"});
  line.amount = line_number_from_keys(element, {"thtien", "tien", "tgtcthue"});
  line.tax_amount = line_number_from_keys(element, {"tthue", "tien_thue", "thue"});
  if (!(line.tax_amount > 0)) {
    // A line without its own tax takes its share of the invoice's tax; a line not subject to VAT or taxed at 0%
    // has none to take, even when the invoice's other lines do.
    line.tax_amount = !is_untaxed_rate(line.rate_text) && h.tien_truoc_thue > 0 && h.tien_thue > 0
                          ? h.tien_thue * line.amount / h.tien_truoc_thue
                          : 0;
  }
  return line;
}

}  // namespace

std::vector<TemplateItemLine> invoice_lines_from_detail(const std::vector<invoices::HoaDonKemChiTiet>& invoices) {
  std::vector<TemplateItemLine> lines;
  lines.reserve(invoices.size());
  for (const invoices::HoaDonKemChiTiet& h : invoices) {
    Result<Json> elements = h.detail_json
                                ? goods_lines::read_goods_line_array(*h.detail_json, goods_lines::DetailForms::ObjectOnly)
                                : Result<Json>(Json::array());
    if (!elements || elements->empty()) {
      lines.push_back(whole_invoice_line(h));
      continue;
    }
    for (const Json& element : *elements) lines.push_back(goods_line(h, element));
  }
  return lines;
}

}  // namespace sokara::reports
