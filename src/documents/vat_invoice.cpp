#include "documents/vat_invoice.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "core/utf8.h"
#include "core/unicode.h"

namespace sokara::documents {

namespace {

void remove_all(std::string& text, std::string_view mark) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(mark, from)) != std::string::npos; from = at + mark.size()) {
    out.append(text, from, at - from);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// Every run of Unicode white space made one blank, none at either end.
std::string collapse_space(std::string_view text) {
  return fmt::format("{}", fmt::join(split_unicode_space(text), " "));
}

bool is_digit_or_slash(std::string_view ch) {
  return ch.size() == 1 && ((ch[0] >= '0' && ch[0] <= '9') || ch[0] == '/');
}

struct FactRule {
  const char* label;
  const char* search;
  std::size_t pass_over;
  std::vector<std::string_view> stops;
};

}  // namespace

bool is_vat_invoice_text(std::string_view text) {
  const std::string upper = to_upper_full(text);
  if (upper.find("HÓA ĐƠN GIÁ TRỊ GIA TĂNG") != std::string::npos) return true;
  return upper.find("VAT INVOICE") != std::string::npos && upper.find("TỔNG CỘNG TIỀN THANH TOÁN") != std::string::npos;
}

std::string strip_markdown_marks(std::string_view text) {
  std::string out(text);
  for (std::string_view mark : {"**", "__", "<u>", "</u>", "\\"}) remove_all(out, mark);
  return std::string(trim_unicode_space(trim_chars(out, " #*`")));
}

std::string value_after_label(std::string_view text, std::string_view label, std::size_t pass_over,
                              const std::vector<std::string_view>& stops) {
  std::size_t at = text.find(label);
  for (std::size_t n = 0; n < pass_over && at != std::string_view::npos; ++n) at = text.find(label, at + label.size());
  if (at == std::string_view::npos) return {};
  std::string_view rest = text.substr(at + label.size());
  std::size_t end = rest.size();
  for (std::string_view stop : stops) end = std::min(end, rest.find(stop));
  const std::string stripped = strip_markdown_marks(rest.substr(0, end));
  return collapse_space(trim_chars(stripped, " -:|"));
}

std::string date_after_label(std::string_view text, std::string_view label) {
  std::string_view area = text;
  if (const std::size_t at = text.find(label); at != std::string_view::npos) area = text.substr(at + label.size());
  for (std::size_t pos = 0; pos < area.size();) {
    pos += unicode_space_length(area, pos);
    const std::size_t start = pos;
    while (pos < area.size() && unicode_space_length(area, pos) == 0) pos += utf8_decode_at(area, pos).length;
    const std::vector<std::string_view> chars = utf8_chars(area.substr(start, pos - start));
    auto first = std::find_if(chars.begin(), chars.end(), is_digit_or_slash);
    auto last = std::find_if(chars.rbegin(), chars.rend(), is_digit_or_slash).base();
    if (first >= last) continue;
    const std::size_t from = static_cast<std::size_t>(first->data() - area.data());
    const std::size_t to = static_cast<std::size_t>((last - 1)->data() - area.data()) + (last - 1)->size();
    const std::string_view word = area.substr(from, to - from);
    if (word.size() == 10 && std::count(word.begin(), word.end(), '/') == 2) return std::string(word);
  }
  return {};
}

std::vector<InvoiceFact> recognize_vat_invoice_fields(std::string_view text) {
  static const FactRule kRules[] = {
      {"Mẫu số - Ký hiệu", "Serial No.):", 0, {"Số (Invoice No.):"}},
      {"Số hóa đơn", "Invoice No.):", 0, {"(VAT INVOICE)", "\n"}},
      {"Ngày hóa đơn", nullptr, 0, {}},
      {"Mã cơ quan thuế", "Mã của Cơ quan thuế:", 0, {"Đơn vị bán", "Seller):"}},
      {"Tên người bán", "Seller):", 0, {"MST (Tax Code):"}},
      {"MST người bán", "Tax Code):", 0, {"Địa chỉ", "Address):"}},
      {"Địa chỉ người bán", "Address):", 0, {"STK", "Account No.):", "Người mua"}},
      {"Tên người mua", "Co. name):", 0, {"MST (Tax Code):"}},
      {"MST người mua", "Tax Code):", 1, {"Địa chỉ", "Address):"}},
      {"Địa chỉ người mua", "Address):", 1, {"HTTT", "Pay. method):", "STK", "Account No.):", "Tên hàng hóa"}},
      {"Hình thức thanh toán", "Pay. method):", 0, {"STK", "Account No.):", "|"}},
      {"Cộng tiền hàng", "Sub total):", 0, {"Thuế suất GTGT", "Tax rate):"}},
      {"Thuế suất GTGT", "Tax rate):", 0, {"Cộng tiền thuế", "VAT amount):"}},
      {"Tiền thuế GTGT", "VAT amount):", 0, {"Tổng cộng tiền", "Total payment):"}},
      {"Tổng thanh toán", "Total payment):", 0, {"Số tiền viết bằng chữ", "Amount in words):"}},
      {"Số tiền bằng chữ", "Amount in words):", 0, {"Người mua hàng", "Buyer)"}},
      {"Ngày ký điện tử", nullptr, 0, {}},
  };
  std::vector<InvoiceFact> facts;
  facts.reserve(kInvoiceFactCount);
  for (const FactRule& rule : kRules) {
    std::string value;
    if (rule.search) {
      value = value_after_label(text, rule.search, rule.pass_over, rule.stops);
    } else if (facts.size() == 2) {
      // The issue date is read before the tax authority's code, whose block carries dates of its own.
      const std::size_t code = text.find("Mã của Cơ quan thuế:");
      value = date_after_label(text.substr(0, code), "Ngày");
    } else {
      value = date_after_label(text, "Ngày ký:");
    }
    facts.push_back({rule.label, std::move(value)});
  }
  return facts;
}

std::string fact_value(const std::vector<InvoiceFact>& facts, std::string_view label) {
  for (const InvoiceFact& fact : facts) {
    if (fact.label == label) return fact.value;
  }
  return {};
}

std::vector<std::string> table_line_cells(std::string_view line) {
  std::string_view body = trim_chars(trim_unicode_space(line), "|");
  std::vector<std::string> cells;
  for (std::size_t from = 0;;) {
    const std::size_t bar = body.find('|', from);
    const std::string_view cell = body.substr(from, bar == std::string_view::npos ? bar : bar - from);
    cells.push_back(strip_markdown_marks(trim_unicode_space(cell)));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  return cells;
}

namespace {

// The goods line a table line holds, if it is one: seven cells or more, not the header ("STT") and not the row
// that numbers the columns with formulas.
bool goods_row_from_table_line(std::string_view line, RecognizedGoodsLine& out) {
  const std::vector<std::string> cells = table_line_cells(line);
  if (cells.size() < 7) return false;
  if (to_lower_full(cells[0]) == "stt") return false;
  if (cells.back().empty() || cells.back().find('=') != std::string::npos) return false;
  out.line_no = cells[0];
  out.name = std::string(trim_unicode_space(cells[1] + " " + cells[2]));
  out.unit = cells[3];
  out.quantity = cells[4];
  out.unit_price = cells[5];
  out.amount = cells[6];
  return true;
}

}  // namespace

std::vector<RecognizedGoodsLine> parse_goods_table(std::string_view text) {
  std::vector<RecognizedGoodsLine> lines;
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t lf = text.find('\n', from);
    std::string_view line = text.substr(from, lf == std::string_view::npos ? lf : lf - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view lead_trimmed = line.substr(unicode_space_length(line));
    if (lead_trimmed.starts_with('|') && line.find("---") == std::string_view::npos) {
      RecognizedGoodsLine goods;
      if (goods_row_from_table_line(line, goods)) lines.push_back(std::move(goods));
    }
    if (lf == std::string_view::npos) break;
    from = lf + 1;
  }
  return lines;
}

}  // namespace sokara::documents
