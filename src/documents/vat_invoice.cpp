#include "documents/vat_invoice.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/decimal_text.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "core/vn_numbers.h"
#include "documents/total_rows.h"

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
  bool one_line = false;  // the value never runs on to the next line (what follows it may be a caption of its own)
};

// Where the captions of the form begin, in Vietnamese and in their English parts: a fact's value ends at the first
// of them that stands as a caption (caption_at), so that a caption printed on the same line or right after it (in a
// table cell beside it, on the next line of a text layer) never becomes part of the value.
const std::vector<std::string_view>& caption_starts() {
  static const std::vector<std::string_view> kStarts = {
      "Ký hiệu",
      "Số (Invoice No.",
      "Ngày (Date",
      "Mã của Cơ quan thuế",
      "Đơn vị bán",
      "Mã số thuế",
      "MST (",
      "Địa chỉ",
      "Điện thoại",
      "Số tài khoản",
      "STK",
      "Người mua hàng",
      "Họ tên người mua",
      "Tên đơn vị",
      "Hình thức thanh toán",
      "HTTT",
      "Tên hàng hóa",
      "Cộng tiền hàng",
      "Thuế suất GTGT",
      "Tiền thuế GTGT",
      "Cộng tiền thuế",
      "Tổng cộng tiền",
      "Tổng tiền thanh toán",
      "Số tiền viết bằng chữ",
      "Số tiền bằng chữ",
      "Người bán hàng",
      "Ký bởi",
      "Ngày ký",
      "(Serial No.",
      "(Invoice No.",
      "(Date)",
      "(Seller)",
      "(Tax Code)",
      "(Address)",
      "(Tel",
      "(Account No.",
      "(Buyer)",
      "(Co. name)",
      "(Pay. method)",
      "(Sub total)",
      "(Tax rate)",
      "(VAT amount)",
      "(Total payment)",
      "(Amount in words)",
  };
  return kStarts;
}

// The caption of the signing date, which also begins with "Ngày".
constexpr std::string_view kSigningDate = "Ngày ký";

// A value as found: without marks, surrounding blanks, "-", ":" and "|", every run of white space one blank.
std::string clean_value(std::string_view raw) {
  const std::string stripped = strip_markdown_marks(raw);
  return collapse_space(trim_chars(stripped, " -:|"));
}

// Whether `text` at `pos` begins a line or a table cell: only blanks and emphasis marks since the last line feed or
// "|" (or the start of the text).
bool begins_line_or_cell(std::string_view text, std::size_t pos) {
  while (pos > 0 && std::string_view(" \t*#_`").find(text[pos - 1]) != std::string_view::npos) --pos;
  return pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '|';
}

// Whether `text` at `pos` (after blanks) goes on as a caption does: with ":", or with its English part in brackets,
// ASCII only ("(Tax code)", "(VAT amount)"), unlike a bracketed part of a name ("(Việt Nam)").
bool goes_on_as_caption(std::string_view text, std::size_t pos) {
  constexpr std::size_t kLongestEnglishPart = 40;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos < text.size() && text[pos] == ':') return true;
  if (pos >= text.size() || text[pos] != '(') return false;
  for (std::size_t i = pos + 1; i < text.size() && i <= pos + kLongestEnglishPart; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ')') return i > pos + 1;
    if (c < 0x20 || c >= 0x7F || c == '(') return false;
  }
  return false;
}

// Where `caption` first stands as a caption in `text` at or after `from`, counted from `from` (npos: nowhere). A
// caption that carries its own punctuation ("MST (", "(Tax Code)") stands wherever it occurs; a bare caption word
// ("Điện thoại", "STK", "Mã số thuế") only where it begins a line or a cell or goes on as a caption does, so that the
// same words inside a name or an address ("Công ty TNHH Điện thoại Di động Minh Anh") are part of it.
std::size_t caption_at(std::string_view text, std::size_t from, std::string_view caption) {
  const bool punctuated = caption.find_first_of("(:") != std::string_view::npos;
  for (std::size_t at = text.find(caption, from); at != std::string_view::npos; at = text.find(caption, at + 1)) {
    if (punctuated || begins_line_or_cell(text, at) || goes_on_as_caption(text, at + caption.size())) {
      return at - from;
    }
  }
  return std::string_view::npos;
}

// The value of a fact after its search label: up to the first of its own stops and of the form's captions that stand
// as such; a one-line value also ends with the first line that holds something after the label.
std::string fact_after_label(std::string_view text, const FactRule& rule) {
  const std::string_view label = rule.search;
  std::size_t at = text.find(label);
  for (std::size_t n = 0; n < rule.pass_over && at != std::string_view::npos; ++n) {
    at = text.find(label, at + label.size());
  }
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + label.size();
  const std::string_view rest = text.substr(from);
  std::size_t end = rest.size();
  for (std::string_view stop : rule.stops) end = std::min(end, rest.find(stop));
  for (std::string_view caption : caption_starts()) end = std::min(end, caption_at(text, from, caption));
  if (rule.one_line) {
    std::size_t start = 0;
    while (start < rest.size() && unicode_space_length(rest, start) > 0) start += unicode_space_length(rest, start);
    end = std::min(end, rest.find('\n', start));
  }
  // Nor does it run into what a page prints around the text: the page's marker and its number.
  for (std::size_t lf = rest.find('\n'); lf != std::string_view::npos && lf < end; lf = rest.find('\n', lf + 1)) {
    const std::size_t next = rest.find('\n', lf + 1);
    const std::string_view line = rest.substr(lf + 1, next == std::string_view::npos ? next : next - lf - 1);
    if (is_page_marker(line) || is_page_number(line)) end = lf;
  }
  // On a table row the value is the first filled cell from the label on (a total printed inside the goods table:
  // "| Cộng tiền hàng (Sub total): |  | 2.555.000 |"), not the cells' bars.
  const std::size_t line_start = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
  if (text.substr(line_start, at - line_start).find('|') != std::string_view::npos) {
    const std::string_view on_line = rest.substr(0, std::min(end, rest.find('\n')));
    for (std::size_t from_cell = 0; from_cell <= on_line.size();) {
      const std::size_t bar = on_line.find('|', from_cell);
      const std::string value =
          clean_value(on_line.substr(from_cell, bar == std::string_view::npos ? bar : bar - from_cell));
      if (!value.empty()) return value;
      if (bar == std::string_view::npos) break;
      from_cell = bar + 1;
    }
  }
  return clean_value(rest.substr(0, end));
}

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
      {"Hình thức thanh toán", "Pay. method):", 0, {"STK", "Account No.):", "|"}, true},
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
      value = fact_after_label(text, rule);
    } else if (facts.size() == 2) {
      // The issue date is read before the tax authority's code, whose block carries dates of its own, and before the
      // signing date: where the date's own caption did not come through (a scan read as "Ngay"), the first date
      // before those is the issue date, never the date the invoice was signed.
      const std::size_t end = std::min(text.find("Mã của Cơ quan thuế:"), text.find(kSigningDate));
      value = date_after_label(text.substr(0, end), "Ngày");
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

std::optional<double> read_printed_amount(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  bool negative = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = true;
    t = trim_unicode_space(t.substr(1, t.size() - 2));
  }
  if (t.starts_with('-') || t.starts_with("−")) {
    negative = !negative;
    t.remove_prefix(t.starts_with('-') ? 1 : std::string_view("−").size());
  }
  if (t.empty() || t.find_first_not_of("0123456789.,") != std::string_view::npos) return std::nullopt;
  if (t.front() < '0' || t.front() > '9' || t.back() < '0' || t.back() > '9') return std::nullopt;
  const std::size_t last_dot = t.rfind('.');
  const std::size_t last_comma = t.rfind(',');
  char decimal = 0;  // the decimal mark, if any
  if (last_dot != std::string_view::npos && last_comma != std::string_view::npos) {
    decimal = last_dot > last_comma ? '.' : ',';
  } else if (last_dot != std::string_view::npos || last_comma != std::string_view::npos) {
    const char mark = last_dot != std::string_view::npos ? '.' : ',';
    const std::size_t first = t.find(mark);
    const std::size_t last = t.rfind(mark);
    // Written once with three digits after it and one to three before it ("1.500", "25,000"), it groups thousands;
    // written once otherwise ("12.5", "0,75"), it is the decimal mark.
    const bool groups = first != last || (t.size() - last - 1 == 3 && last >= 1 && last <= 3 && t.front() != '0');
    if (!groups) decimal = mark;
  }
  std::string digits;
  std::size_t group = 0;  // digits since the last grouping mark
  bool grouped = false, in_fraction = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digits += c;
      ++group;
    } else if (c == decimal) {
      if (in_fraction || (grouped && group != 3)) return std::nullopt;
      digits += '.';
      in_fraction = true;
    } else {
      // A grouping mark: after one to three digits at first, after exactly three later, never in the fraction.
      if (in_fraction || (grouped ? group != 3 : group == 0 || group > 3)) return std::nullopt;
      grouped = true;
      group = 0;
    }
  }
  if (grouped && !in_fraction && group != 3) return std::nullopt;
  double value = 0;
  if (!read_decimal_text(digits, value)) return std::nullopt;
  return negative ? -value : value;
}

bool is_page_marker(std::string_view line) {
  const std::string_view t = trim_unicode_space(line);
  constexpr std::string_view kOpen = "<!-- page ";
  if (!t.starts_with(kOpen) || !t.ends_with(" -->")) return false;
  const std::string_view number = t.substr(kOpen.size(), t.size() - kOpen.size() - 4);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_page_number(std::string_view line) {
  const std::string lower = to_lower_full(trim_unicode_space(line));
  std::string_view t = lower;
  const auto take = [&](std::string_view word) {
    if (!t.starts_with(word)) return false;
    t.remove_prefix(word.size());
    t = trim_unicode_space(t);
    return true;
  };
  const auto take_number = [&] {
    std::size_t n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
    t.remove_prefix(n);
    t = trim_unicode_space(t);
    return n > 0;
  };
  if (!take("trang") && !take("page")) return false;
  take(":");
  if (!take_number()) return false;
  if (t.empty()) return true;
  if (!take("/") && !take("of") && !take("trên") && !take("của")) return false;
  return take_number() && t.empty();
}

std::vector<std::string> goods_shortfall(const std::vector<RecognizedGoodsLine>& goods,
                                         const std::vector<InvoiceFact>& facts) {
  std::vector<std::string> out;
  double sum = 0;
  std::vector<std::string> unreadable;
  std::vector<unsigned long> numbers;
  for (const RecognizedGoodsLine& line : goods) {
    if (const std::optional<double> amount = read_printed_amount(line.amount)) {
      sum += *amount;
    } else {
      unreadable.push_back(line.line_no.empty() ? line.name : line.line_no);
    }
    if (is_line_number(line.line_no) && line.line_no.size() < 9) numbers.push_back(std::stoul(line.line_no));
  }
  const std::optional<double> subtotal = read_printed_amount(fact_value(facts, "Cộng tiền hàng"));
  if (subtotal && unreadable.empty() && std::fabs(sum - *subtotal) > 0.5) {
    out.push_back(fmt::format("Các dòng hàng đọc được ({} dòng) cộng {}, khác cộng tiền hàng in trên hóa đơn {}",
                              goods.size(), vn_decimal(sum), vn_decimal(*subtotal)));
  }
  if (!unreadable.empty()) {
    out.push_back(fmt::format("Không đọc được thành tiền của dòng hàng {}", fmt::join(unreadable, ", ")));
  }
  // Line numbers that the numbering passes over, as runs: "3, 7–9".
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> gaps;
  unsigned long expected = 1;
  for (unsigned long n : numbers) {
    if (n > expected) {
      gaps.push_back(n - 1 == expected ? std::to_string(expected) : fmt::format("{}–{}", expected, n - 1));
    }
    expected = std::max(expected, n + 1);
  }
  if (!gaps.empty()) out.push_back(fmt::format("Không đọc được dòng hàng số {}", fmt::join(gaps, ", ")));
  return out;
}

std::string printed_currency(std::string_view text) {
  static constexpr std::string_view kCaptions[] = {"đơn vị tiền tệ", "loại tiền tệ", "loại tiền",
                                                   "đồng tiền thanh toán", "currency"};
  const std::string lower = to_lower_full(text);
  for (std::string_view caption : kCaptions) {
    for (std::size_t at = lower.find(caption); at != std::string::npos; at = lower.find(caption, at + 1)) {
      std::string_view rest = std::string_view(lower).substr(at + caption.size());
      // Past blanks, the colon and an English part in brackets ("(Currency)"), to the first word.
      for (bool skipped = true; skipped;) {
        const std::size_t before = rest.size();
        rest = trim_unicode_space(rest);
        if (rest.starts_with(':')) rest.remove_prefix(1);
        if (rest.starts_with('(') && rest.find(')') != std::string_view::npos && rest.find(')') < 20) {
          rest.remove_prefix(rest.find(')') + 1);
        }
        skipped = rest.size() != before;
      }
      std::size_t end = 0;
      while (end < rest.size() && unicode_space_length(rest, end) == 0 &&
             std::string_view(":;,.)|").find(rest[end]) == std::string_view::npos) {
        end += utf8_decode_at(rest, end).length;
      }
      const std::string_view word = rest.substr(0, end);
      if (word == "vnd" || word == "vnđ" || word == "đồng") return "VND";
      if (word.size() == 3 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        return to_upper_full(word);
      }
    }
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

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Where the fields of a goods line stand in the rows under a goods table's header ("STT" first): the name column
// found by its title, the cells up to the next known column joined to it (a variant or size printed beside the name),
// the unit, quantity, unit price and amount columns by their titles, Vietnamese or English.
struct GoodsColumns {
  std::size_t count = 0;
  std::size_t name = 0;
  std::size_t name_end = 0;  // one past the last cell joined to the name
  std::optional<std::size_t> unit, quantity, unit_price, amount;
};

// The first cell of a header's line as "STT" or the start of it: "ST" over "T" where the column is too narrow for the
// word (its lines are gathered with a blank between them: "ST T").
std::string stt_letters(const std::string& cell) {
  const std::string lowered = to_lower_full(cell);
  std::string out;
  for (std::string_view word : split_unicode_space(lowered)) out += word;
  return out;
}
bool begins_header(const std::vector<std::string>& cells) {
  if (cells.size() < 3) return false;
  const std::string letters = stt_letters(cells[0]);
  return letters.starts_with("stt") || (!letters.empty() && std::string_view("stt").starts_with(letters));
}

std::optional<GoodsColumns> goods_header(const std::vector<std::string>& cells) {
  if (cells.size() < 3 || !stt_letters(cells[0]).starts_with("stt")) return std::nullopt;
  GoodsColumns columns;
  columns.count = cells.size();
  std::optional<std::size_t> name;
  std::vector<bool> known(cells.size(), false);
  for (std::size_t j = 1; j < cells.size(); ++j) {
    const std::string title = to_lower_full(cells[j]);
    auto take = [&](std::optional<std::size_t>& field) {
      if (field) return false;
      field = j;
      known[j] = true;
      return true;
    };
    if (has(title, "đơn giá") || has(title, "price")) {
      take(columns.unit_price);
    } else if (has(title, "thành tiền") || (has(title, "amount") && !has(title, "vat") && !has(title, "thuế"))) {
      take(columns.amount);
    } else if (has(title, "số lượng") || has(title, "quantity") || has(title, "qty") || title == "sl") {
      take(columns.quantity);
    } else if (has(title, "đơn vị") || has(title, "đvt") || has(title, "unit")) {
      take(columns.unit);
    } else if (has(title, "tên hàng") || has(title, "description") || (has(title, "tên") && !has(title, "loại"))) {
      take(name);
    } else if (!title.empty()) {
      known[j] = has(title, "thuế") || has(title, "chiết khấu") || has(title, "tính chất") || has(title, "loại");
    }
  }
  if (!name || !columns.amount) return std::nullopt;
  columns.name = *name;
  columns.name_end = columns.name + 1;
  while (columns.name_end < cells.size() && !known[columns.name_end]) ++columns.name_end;
  return columns;
}

// The row under a header that numbers the columns: 1, 2, 3, ... (a formula such as "6=4x5" in a cell).
bool numbers_the_columns(const std::vector<std::string>& cells) {
  for (std::size_t j = 0; j < cells.size(); ++j) {
    if (!cells[j].empty() && !cells[j].starts_with(std::to_string(j + 1))) return false;
  }
  return true;
}

std::string cell_at(const std::vector<std::string>& cells, std::optional<std::size_t> at) {
  return at ? cells[*at] : std::string();
}

// Appends `more` to `text` after a blank, unless either is empty.
void join_words(std::string& text, const std::string& more) {
  if (more.empty()) return;
  if (!text.empty()) text += ' ';
  text += more;
}

// The goods line of a row under a recognised header: its amount cell filled and no formula in it.
bool goods_row_by_header(const std::vector<std::string>& cells, const GoodsColumns& columns, RecognizedGoodsLine& out) {
  const std::string amount = cell_at(cells, columns.amount);
  if (amount.empty() || amount.find('=') != std::string::npos || numbers_the_columns(cells)) return false;
  out.line_no = cells[0];
  std::string name;
  for (std::size_t j = columns.name; j < columns.name_end; ++j) join_words(name, cells[j]);
  out.name = std::move(name);
  out.unit = cell_at(cells, columns.unit);
  out.quantity = cell_at(cells, columns.quantity);
  out.unit_price = cell_at(cells, columns.unit_price);
  out.amount = amount;
  return true;
}

// The goods line a table line holds without a header to go by: seven cells or more, not the header ("STT") and not
// the row that numbers the columns with formulas; the description over the second and third cells.
bool goods_row_by_position(const std::vector<std::string>& cells, RecognizedGoodsLine& out) {
  if (cells.size() < 7) return false;
  if (to_lower_full(cells[0]) == "stt") return false;
  if (cells.back().empty() || cells.back().find('=') != std::string::npos || numbers_the_columns(cells)) return false;
  out.line_no = cells[0];
  out.name = std::string(trim_unicode_space(cells[1] + " " + cells[2]));
  out.unit = cells[3];
  out.quantity = cells[4];
  out.unit_price = cells[5];
  out.amount = cells[6];
  return true;
}

// Whether a table line under a header's first line prints more of its titles (a title that wraps, an English one
// under the Vietnamese): no figure in any cell, unlike a goods line or the line that numbers the columns.
bool continues_titles(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    if (std::any_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  }
  return true;
}

// Whether a line between the parts of a table is only what a page prints around them: nothing, the page's marker
// ("<!-- page 2 -->") or its number ("Trang 1/2").
bool is_page_furniture(std::string_view line) {
  const std::string_view trimmed = trim_unicode_space(line);
  return trimmed.empty() || is_page_marker(trimmed) || is_page_number(trimmed);
}

// Whether a row under a header holds nothing but more of a name: the rest of a row whose lines a page break parted.
bool continues_the_name(const std::vector<std::string>& cells, const GoodsColumns& columns) {
  bool named = false;
  for (std::size_t j = 0; j < cells.size(); ++j) {
    const bool in_name = j >= columns.name && j < columns.name_end;
    if (!cells[j].empty() && !in_name) return false;
    named = named || (in_name && !cells[j].empty());
  }
  return named;
}

// Whether a row without a line number, quantity or price carries a sum over (a page's or a group's, the amount
// brought from the page before) worded as none of them: its amount is that of the lines so far or since the last sum.
bool carries_a_sum(const RecognizedGoodsLine& goods, std::optional<double> amount, double so_far, double since_sum) {
  if (!goods.quantity.empty() || !goods.unit_price.empty() || !amount || so_far == 0) return false;
  return std::fabs(*amount - so_far) < 0.5 || (since_sum != 0 && std::fabs(*amount - since_sum) < 0.5);
}

}  // namespace

std::vector<RecognizedGoodsLine> parse_goods_table(std::string_view text) {
  std::vector<RecognizedGoodsLine> lines;
  std::optional<GoodsColumns> header;            // of the table being read
  std::optional<std::vector<std::string>> band;  // the header's titles gathered so far, line by line
  bool totalled = false;     // the table's totals have begun: only a numbered row is still a goods line
  double so_far = 0;         // the amounts of the goods lines read so far
  double since_sum = 0;      // of those since the last sub-total or carry
  bool after_goods = false;  // the last row read was a goods line
  bool page_turned = false;  // and a page ended after it
  const auto close_band = [&] {
    if (band) header = goods_header(*band);
    band.reset();
  };
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t lf = text.find('\n', from);
    std::string_view line = text.substr(from, lf == std::string_view::npos ? lf : lf - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view lead_trimmed = line.substr(unicode_space_length(line));
    if (!lead_trimmed.starts_with('|')) {
      // A table that runs on over a page break keeps its header, whatever the page prints between its parts.
      if (!is_page_furniture(line)) {
        band.reset();
        header.reset();
        totalled = false;
        page_turned = false;
      } else if (is_page_marker(line)) {
        page_turned = after_goods;
      }
    } else if (line.find("---") == std::string_view::npos) {
      const std::vector<std::string> cells = table_line_cells(line);
      if (band && cells.size() == band->size() && continues_titles(cells)) {
        for (std::size_t j = 0; j < cells.size(); ++j) join_words((*band)[j], cells[j]);
      } else {
        close_band();
        RecognizedGoodsLine goods;
        const SumRow sum = sum_row(cells);
        const bool turned = std::exchange(page_turned, false);
        const bool was_after_goods = std::exchange(after_goods, false);
        if (begins_header(cells)) {
          band = cells;
          totalled = false;
          page_turned = turned;
          after_goods = was_after_goods;
        } else if (sum != SumRow::None) {
          totalled = totalled || sum == SumRow::Total;
          since_sum = 0;
        } else if (turned && header && cells.size() == header->count && continues_the_name(cells, *header)) {
          // The rest of a row that the page break cut: its name goes on at the next page's head.
          for (std::size_t j = header->name; j < header->name_end; ++j) join_words(lines.back().name, cells[j]);
          after_goods = true;
        } else if (header && cells.size() == header->count ? goods_row_by_header(cells, *header, goods)
                                                           : goods_row_by_position(cells, goods)) {
          const bool numbered = is_line_number(goods.line_no);
          const std::optional<double> amount = read_printed_amount(goods.amount);
          if (totalled && !numbered) {
            // a figure among the totals (a discount or a rate's amount), no goods
          } else if (!numbered && carries_a_sum(goods, amount, so_far, since_sum)) {
            since_sum = 0;
          } else {
            so_far += amount.value_or(0);
            since_sum += amount.value_or(0);
            lines.push_back(std::move(goods));
            after_goods = true;
          }
        }
      }
    }
    if (lf == std::string_view::npos) break;
    from = lf + 1;
  }
  return lines;
}

}  // namespace sokara::documents
