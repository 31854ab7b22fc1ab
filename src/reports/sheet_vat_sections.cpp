/*
 * Fills one worksheet with goods lines split by VAT group and closes it with the grand totals. The
 * sales and purchase variants run through the same routine, which takes its wording and its choice
 * of seller or buyer from a constant description of the sheet. Lines are first sorted into one
 * bucket per group, then written bucket by bucket from top to bottom while the sums build up. A
 * single status runs through the writes, so the first failure stops those after it.
 */
#include "reports/sheet_vat_sections.h"

#include <fmt/format.h>

#include <array>

#include "reports/vat_groups.h"
#include "reports/vat_listing.h"

namespace sokara::reports {

namespace {

// Twelve widths for columns 0 to 11, the same span that the note row and the section headings
// merge across; change them together.
constexpr double kWidths[] = {6, 12, 12, 12, 14, 36, 16, 32, 18, 14, 28, 16};

// What differs between the two sheets.
struct SectionSheet {
  // Chooses whose name and tax number a line shows: the seller's when true, the buyer's when
  // false.
  bool purchases;
  ListingHead head;
  const char* note_row;
  // Seven titles, which from column F (index 5) reach column L (index 11), the last one with a
  // width.
  std::vector<std::string> titles_from_f;
  // In the order they are written: amount of all groups, amount without KCT, tax without KCT.
  const char* totals[3];
  // Both notes are format strings parsed at run time, so the compiler doesn't check them; each
  // takes exactly one count.
  const char* unclassified_note;
  const char* lines_note;
};

const SectionSheet& vatra() {
  static const SectionSheet sheet{
      false,
      {"BẢNG KÊ HÓA ĐƠN, CHỨNG TỪ HÀNG HOÁ, DỊCH VỤ BÁN RA", "Mẫu số: 01-1/GTGT",
       "(Kèm theo tờ khai thuế GTGT theo mẫu số 01/GTGT — dùng nội bộ / đối chiếu)",
       "Theo TT 119/2014/TT-BTC (mẫu bảng kê)"},
      "Ghi chú: Từ 01/01/2015 không bắt buộc nộp bảng kê kèm tờ khai GTGT; mẫu này phục vụ quản lý nội bộ và đối chiếu "
      "dữ liệu hóa đơn.",
      {"Tên người mua", "Mã số thuế người mua", "Mặt hàng", "Doanh số bán chưa có thuế", "Thuế GTGT",
       "Ghi chú hoặc thời hạn thanh toán trả chậm", "Trạng thái"},
      {"Tổng doanh thu hàng hoá, dịch vụ bán ra:", "Tổng doanh thu hàng hoá, dịch vụ bán ra chịu thuế GTGT (*):",
       "Tổng số thuế GTGT của hàng hóa, dịch vụ bán ra (**):"},
      "Vatra: {} dòng có thuế suất không phân loại được (KCT/0/5/8/10) — đã bỏ qua.",
      "Vatra: {} dòng hàng trên 5 nhóm thuế suất."};
  return sheet;
}

const SectionSheet& vatvao() {
  static const SectionSheet sheet{
      true,
      {"BẢNG KÊ HÓA ĐƠN, CHỨNG TỪ HÀNG HOÁ, DỊCH VỤ MUA VÀO", "Mẫu số: 01-2/GTGT",
       "(Kèm theo tờ khai thuế GTGT theo mẫu số 01/GTGT — dùng nội bộ / đối chiếu)",
       "Theo TT 119/2014/TT-BTC (mẫu bảng kê)"},
      "Ghi chú: Bảng kê phục vụ quản lý nội bộ và đối chiếu dữ liệu hóa đơn đầu vào.",
      {"Tên người bán", "Mã số thuế người bán", "Hàng hóa, dịch vụ mua vào", "Giá trị HHDV mua vào chưa có thuế",
       "Thuế GTGT", "Ghi chú hoặc thời hạn thanh toán trả chậm", "Trạng thái"},
      {"Tổng giá trị hàng hoá, dịch vụ mua vào:", "Tổng giá trị hàng hoá, dịch vụ mua vào chịu thuế GTGT (*):",
       "Tổng số thuế GTGT của hàng hóa, dịch vụ mua vào (**):"},
      "Vatvao: {} dòng có thuế suất không phân loại được (KCT/0/5/8/10) — đã bỏ qua.",
      "Vatvao: {} dòng hàng theo mẫu 01-2/GTGT."};
  return sheet;
}

Status write_sections(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                      const TemplateHeader& header, std::vector<std::string>& notes, const SectionSheet& kind) {
  const VatListingStyles styles = add_vat_listing_styles(book);
  for (std::uint32_t col = 0; col < std::size(kWidths); ++col) {
    if (Status s = sheet.column_width(col, kWidths[col]); !s) return s;
  }
  Status s = write_listing_head(sheet, styles, kind.head, header);
  if (s) s = sheet.merge(8, 0, 8, 11, kind.note_row, styles.note);
  if (s) s = write_listing_columns(sheet, styles, 10, kind.titles_from_f);
  if (!s) return s;

  const auto [listed, unclassified] = classify_lines(lines);
  std::array<std::vector<const TemplateItemLine*>, kClassifiedGroups> groups;
  // Only pointers are grouped, and appending keeps the order of `listed` within each group.
  for (const auto& [line, group] : listed) groups[group].push_back(line);
  // Added before any section is written, so this note stays even when a later write fails.
  if (unclassified > 0) notes.push_back(fmt::format(fmt::runtime(kind.unclassified_note), unclassified));

  double total = 0, taxable = 0, tax = 0;
  // Zero-based, so the first heading is on Excel's row 14. With 2, 0, 0, 0 and 1 lines in the five
  // groups, the sections fill rows 13 to 25, the totals 27 to 29 and the declaration row 31.
  std::uint32_t row = 13;
  for (int group = 0; group < kClassifiedGroups; ++group) {
    // An empty group still gets its heading and a "Tổng" row of zeros.
    s = sheet.merge(row, 0, row, 11, std::string(vat_group_heading(group)), styles.section_heading);
    ++row;
    double amount_sum = 0, tax_sum = 0;
    // `k` restarts in each section, and with it the line number and the striping.
    for (std::size_t k = 0; s && k < groups[group].size(); ++k, ++row) {
      const TemplateItemLine& line = *groups[group][k];
      const TemplateInvoice& h = *line.invoice;
      // A buyer's name and tax number may be absent and are then written as empty text.
      s = kind.purchases ? write_listing_line(sheet, styles, row, k + 1, line, h.ten_nguoi_ban, h.mst_nguoi_ban)
                         : write_listing_line(sheet, styles, row, k + 1, line, h.ten_nguoi_mua.value_or(""),
                                              h.mst_nguoi_mua.value_or(""));
      if (s && k % 2 == 0) s = sheet.row_style(row, styles.stripe);
      // Discount lines carry negative amounts and so lower the sums.
      amount_sum += line.amount;
      tax_sum += line.tax_amount;
    }
    if (s) s = sheet.text(row, 0, "Tổng", styles.subtotal_label);
    // The columns without a label or sum are styled too, so the "Tổng" row looks continuous.
    for (std::uint32_t col : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u}) {
      if (s) s = sheet.blank(row, col, styles.subtotal_label);
    }
    if (s) s = sheet.number(row, 8, amount_sum, styles.total_amount);
    if (s) s = sheet.number(row, 9, tax_sum, styles.total_amount);
    if (!s) return s;
    ++row;
    total += amount_sum;
    // KCT counts in the first total only, while 0% counts as taxable: 100 KCT, 50 at 0% and 200 at
    // 10% give 350, 250 and a tax of 20.
    if (group != kGroupKct) {
      taxable += amount_sum;
      tax += tax_sum;
    }
  }
  // `row` is now just below the last "Tổng" row, which stays empty; then the totals, an empty row, the declaration.
  const std::uint32_t first_total = row + 1;
  if (s) s = sheet.text(first_total, 0, kind.totals[0], styles.bold);
  // Amounts go to column 8 and tax to column 9, under the sections' own sums.
  if (s) s = sheet.number(first_total, 8, total, styles.total_amount);
  if (s) s = sheet.text(first_total + 1, 0, kind.totals[1], styles.bold);
  if (s) s = sheet.number(first_total + 1, 8, taxable, styles.total_amount);
  if (s) s = sheet.text(first_total + 2, 0, kind.totals[2], styles.bold);
  if (s) s = sheet.number(first_total + 2, 9, tax, styles.total_amount);
  if (s) {
    s = sheet.text(first_total + 4, 0,
                   "Tôi cam đoan số liệu khai trên là đúng và chịu trách nhiệm trước pháp luật về những số liệu đã "
                   "khai./.",
                   styles.note);
  }
  // Keeps the rows above the first section heading in view; must match the starting `row`.
  if (s) s = sheet.freeze_panes(13, 0);
  if (!s) return s;
  notes.push_back(fmt::format(fmt::runtime(kind.lines_note), lines.size()));
  return {};
}

}  // namespace

Status write_sheet_vatra(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                         const TemplateHeader& header, std::vector<std::string>& notes) {
  return write_sections(book, sheet, lines, header, notes, vatra());
}

Status write_sheet_vatvao(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                          const TemplateHeader& header, std::vector<std::string>& notes) {
  return write_sections(book, sheet, lines, header, notes, vatvao());
}

}  // namespace sokara::reports
