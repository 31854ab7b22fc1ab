/*
 * Writes the parts that the VAT listing sheets have in common and sorts goods lines by VAT group
 * for them. The styles are added to the workbook first, and their ids are then handed to the
 * writers of the head, the column titles and the single lines. Rows and columns are counted from
 * 0, and the caller chooses the rows of the column titles and of each line. Each writer chains its
 * cells on one Status, so the first failure skips the remaining cells and is returned. Classified
 * lines are pointers into the caller's vector and not copies.
 */
#include "reports/vat_listing.h"

#include "reports/report_styles.h"
#include "reports/vat_groups.h"

namespace sokara::reports {

using workbook::HAlign;
using workbook::Style;
using workbook::VAlign;

// The ids come from this book's add_style, so the result belongs with sheets of the same workbook.
// Call it once per book and share the result.
VatListingStyles add_vat_listing_styles(workbook::Workbook& book) {
  VatListingStyles s;
  s.title = book.add_style(Style().with_bold().with_font_size(13).with_align(HAlign::Center));
  s.subtitle = book.add_style(Style().with_italic().with_align(HAlign::Center));
  s.bold = book.add_style(Style().with_bold());
  s.header = book.add_style(header_style().with_wrap());
  s.column_number = book.add_style(Style().with_bold().with_align(HAlign::Center).with_thin_border());
  s.text_cell = book.add_style(Style().with_thin_border().with_vertical(VAlign::Center));
  s.amount = book.add_style(bordered_amount_style());
  // Has the fill of subtotal_label, so that a label and its amounts read as one band.
  s.total_amount = book.add_style(
      Style().with_bold().with_number_format("#,##0").with_thin_border().with_fill(0xFFF2CC).with_align(HAlign::Right));
  s.stripe = book.add_style(stripe_style());
  s.section_heading = book.add_style(Style().with_bold().with_fill(0xD9E2F3).with_vertical(VAlign::Center));
  s.subtotal_label = book.add_style(Style().with_bold().with_fill(0xFFF2CC).with_thin_border());
  s.note = book.add_style(Style().with_italic().with_font_color(0x666666));
  return s;
}

Status write_listing_head(workbook::Sheet& sheet, const VatListingStyles& styles, const ListingHead& head,
                          const TemplateHeader& header) {
  // The four numbers are first row, first column, last row and last column, so this covers A1:J1
  // and leaves K1 free for the form number.
  Status s = sheet.merge(0, 0, 0, 9, head.title, styles.title);
  if (s) s = sheet.text(0, 10, head.form_number, styles.bold);
  if (s) s = sheet.merge(1, 0, 1, 9, head.subtitle, styles.subtitle);
  if (s) s = sheet.text(1, 10, head.k2);
  // Row index 2 is left empty between the subtitle and the [01] line.
  if (s) s = sheet.text(3, 0, "[01] Kỳ tính thuế: " + tax_period_text(header.tu_ngay, header.den_ngay), styles.bold);
  if (s) s = sheet.text(4, 0, "[02] Người nộp thuế: " + header.ten_cty, styles.bold);
  if (s) s = sheet.text(5, 0, "[03] Mã số thuế: " + header.mst, styles.bold);
  // Lines [04] and [05] get their labels only; the header carries no values for them.
  if (s) s = sheet.text(6, 0, "[04] Tên đại lý thuế (nếu có):");
  if (s) s = sheet.text(7, 0, "[05] Mã số thuế:");
  if (s) s = sheet.text(7, 8, "Đơn vị tiền: đồng Việt Nam", styles.bold);
  return s;
}

// Takes three rows from `first_row`: with first_row = 9 the titles fill row indexes 9 and 10 and
// the numbering row is 11, so the goods lines can start at 12.
Status write_listing_columns(workbook::Sheet& sheet, const VatListingStyles& styles, std::uint32_t first_row,
                             const std::vector<std::string>& titles_from_f) {
  const std::uint32_t second_row = first_row + 1;
  Status s = sheet.merge(first_row, 0, second_row, 0, "STT", styles.header);
  // Covers the upper row only, because the four titles of columns B to E go under it in the second
  // row.
  if (s) s = sheet.merge(first_row, 1, first_row, 4, "Hoá đơn, chứng từ, biên lai nộp thuế", styles.header);
  for (std::uint32_t i = 0; s && i < titles_from_f.size(); ++i) {
    s = sheet.merge(first_row, 5 + i, second_row, 5 + i, titles_from_f[i], styles.header);
  }
  const char* under[] = {"Ký hiệu mẫu hóa đơn", "Ký hiệu hoá đơn", "Số hoá đơn", "Ngày, tháng, năm phát hành"};
  for (std::uint32_t i = 0; s && i < 4; ++i) s = sheet.text(second_row, 1 + i, under[i], styles.header);
  // Five fixed columns, A to E, plus the given titles. Seven titles make 12 columns, numbered (1)
  // to (12), which is the width write_listing_line fills.
  const std::uint32_t columns = 5 + static_cast<std::uint32_t>(titles_from_f.size());
  for (std::uint32_t col = 0; s && col < columns; ++col) {
    s = sheet.text(second_row + 1, col, "(" + std::to_string(col + 1) + ")", styles.column_number);
  }
  return s;
}

// The result points into `lines`, so that vector must outlive it and must not grow or be reordered
// meanwhile. Lines without a recognised rate, such as "KHAC", are only counted, so that the caller
// can report how many were left out.
ClassifiedLines classify_lines(const std::vector<TemplateItemLine>& lines) {
  ClassifiedLines out;
  out.lines.reserve(lines.size());
  for (const TemplateItemLine& line : lines) {
    const int group = vat_rate_group(line.rate_text);
    if (group == kGroupUnclassified) {
      ++out.unclassified;
    } else {
      // `line` is a reference to the vector's own element, so its address stays valid after the
      // loop.
      out.lines.emplace_back(&line, group);
    }
  }
  return out;
}

// The party is passed in because the caller decides which side of the invoice to show; the rest
// comes from the line and the invoice it points to.
Status write_listing_line(workbook::Sheet& sheet, const VatListingStyles& styles, std::uint32_t row,
                          std::uint64_t number, const TemplateItemLine& line, const std::string& party_name,
                          const std::string& party_mst) {
  // Dereferenced without a check: `line.invoice` must be set and its invoice still alive.
  const TemplateInvoice& h = *line.invoice;
  const workbook::StyleId cell = styles.text_cell;
  Status s = sheet.number(row, 0, static_cast<double>(number), cell);
  if (s) s = sheet.text(row, 1, h.ky_hieu_mau, cell);
  if (s) s = sheet.text(row, 2, h.ky_hieu_hd, cell);
  // The invoice number and the date go in as text, so the sheet shows them as spelled here,
  // leading zeros included.
  if (s) s = sheet.text(row, 3, h.so_hd, cell);
  if (s) s = sheet.text(row, 4, day_month_year(h.ngay_hd), cell);
  if (s) s = sheet.text(row, 5, party_name, cell);
  if (s) s = sheet.text(row, 6, party_mst, cell);
  if (s) s = sheet.text(row, 7, line.item_name, cell);
  if (s) s = sheet.number(row, 8, line.amount, styles.amount);
  if (s) s = sheet.number(row, 9, line.tax_amount, styles.amount);
  // An invoice without a payment method gets an empty text.
  if (s) s = sheet.text(row, 10, h.hinh_thuc_tt.value_or(""), cell);
  if (s) s = sheet.text(row, 11, h.trang_thai, cell);
  return s;
}

}  // namespace sokara::reports
