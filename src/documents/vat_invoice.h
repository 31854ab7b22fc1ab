// Recognition of a Vietnamese VAT invoice in extracted text: whether the text is one, its 17 facts read by the
// bilingual captions such invoices print, and its goods lines read from "|" table rows. Plain text matching: values
// stay text as they stand. None of these fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::documents {

struct InvoiceFact {
  std::string label;  // the column title the fact is shown under
  std::string value;  // empty when the fact was not found
};

struct RecognizedGoodsLine {
  std::string line_no;
  std::string name;
  std::string unit;
  std::string quantity;
  std::string unit_price;
  std::string amount;
};

// The number of facts recognize_vat_invoice_fields gives, always.
inline constexpr std::size_t kInvoiceFactCount = 17;

// True when the upper-cased text holds "HÓA ĐƠN GIÁ TRỊ GIA TĂNG", or both "VAT INVOICE" and
// "TỔNG CỘNG TIỀN THANH TOÁN".
bool is_vat_invoice_text(std::string_view text);

// The 17 facts in their fixed order (labels "Mẫu số - Ký hiệu" … "Ngày ký điện tử"), found or empty. Each value
// found after its caption ends where the next caption of the form begins (Vietnamese or English part, such as
// "Hình thức thanh toán" or "(VAT amount)"), besides its own stops; a bare caption word counts only where it stands
// as a caption (at the start of a line or a cell, or before ":" or its English part), so a name runs to its field's
// end whatever words it holds ("Công ty TNHH Điện thoại Di động Minh Anh"). The payment method ends with its line.
// The issue date is the first date after "Ngày" before the tax authority's code and before "Ngày ký" (the first date
// before them when no "Ngày" precedes them).
std::vector<InvoiceFact> recognize_vat_invoice_fields(std::string_view text);

// The value of the fact labelled `label`, or the empty text.
std::string fact_value(const std::vector<InvoiceFact>& facts, std::string_view label);

// The currency an invoice says its amounts are in ("Đơn vị tiền tệ: USD", "Loại tiền (Currency): usd"), as a code in
// capitals; "VNĐ" and "đồng" are "VND". Empty when the text names none.
std::string printed_currency(std::string_view text);

// The goods lines of the text's "|" table rows, in line order. Under a header ("STT" first, also broken over its
// lines as "ST" and "T"; its titles gathered over the lines of as many cells that follow it without a figure: titles
// that wrap) the columns are found by its titles: the name ("Tên hàng hóa, dịch vụ", with any untitled cells after
// it), the unit, the quantity, the unit price and the amount ("Thành tiền"), whatever other columns stand between
// them; the row that numbers the columns and a row without an amount (a caption such as "Hàng hóa chịu thuế 10%")
// give nothing. A header holds over a page break (documents/pdf_layout.h: the page's marker and number between the
// table's parts), so rows continued on the next page without it are read the same. A row without such a header (or
// of another width) is read by position: seven cells or more, the description over the second and third.
// Rows that sum goods up are no goods lines and end nothing (documents/total_rows.h): a sub-total or a carry, also
// one worded as neither (no line number, quantity or price, and the amount of the lines so far or since the last
// sum); after a row of the invoice's totals only a numbered row is still a goods line.
std::vector<RecognizedGoodsLine> parse_goods_table(std::string_view text);

// What the goods lines read leave unexplained, one text each, for the reader to check against the printed page: their
// sum differs from the printed total before tax ("Cộng tiền hàng"), an amount does not read as one, or the numbering
// passes over line numbers. Empty when the lines account for the page.
std::vector<std::string> goods_shortfall(const std::vector<RecognizedGoodsLine>& goods,
                                         const std::vector<InvoiceFact>& facts);

// An amount as an invoice prints it: digits grouped by "." or "," ("2.555.000", "2,555,000", "1.234,5"), negative
// with "-" or in brackets. Nothing when the text is not such an amount.
std::optional<double> read_printed_amount(std::string_view text);

// Whether a line is a page's marker in extracted text ("<!-- page 3 -->"), or a page's printed number ("Trang 1/2",
// "Trang: 2 / 3", "Page 1 of 2").
bool is_page_marker(std::string_view line);
bool is_page_number(std::string_view line);

// Without emphasis marks ("**", "__", "<u>", "</u>", backslashes), without leading and trailing blanks, "#", "*"
// and "`", trimmed of Unicode white space.
std::string strip_markdown_marks(std::string_view text);

// The first word shaped like a date ("05/03/2024": 10 bytes, two "/") after the first `label`, or in the whole
// text when the label does not occur; surrounding characters other than digits and "/" are ignored.
std::string date_after_label(std::string_view text, std::string_view label);

// The cells of one "|" table line: outer bars removed, split at every "|", each cell trimmed and cleaned of marks.
std::vector<std::string> table_line_cells(std::string_view line);

}  // namespace sokara::documents
