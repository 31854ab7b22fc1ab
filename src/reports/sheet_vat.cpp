/*
 * Writes one combined sales listing in which the lines of all tax groups follow one another, with
 * three totals at the end. Lines are first classified by rate, and those that can't be classified
 * are left out and counted in a note. The rest are sorted by group, date and invoice number, then
 * written while the totals add up in the same loop. The totals go below the last row, so their
 * position depends on how many lines were listed.
 */
#include "reports/sheet_vat.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "reports/vat_groups.h"
#include "reports/vat_listing.h"

namespace sokara::reports {

namespace {

constexpr double kWidths[] = {6, 12, 12, 12, 14, 36, 16, 32, 18, 14, 28, 16, 10};

// Group, then date (undated first), then invoice number as bytes.
bool listed_before(const std::pair<const TemplateItemLine*, int>& a, const std::pair<const TemplateItemLine*, int>& b) {
  if (a.second != b.second) return a.second < b.second;
  const auto& da = a.first->invoice->ngay_hd;
  const auto& db = b.first->invoice->ngay_hd;
  // Reached with unequal presence when exactly one date is missing; the undated line goes first.
  // Past this point both dates are present or both are absent.
  if (da.has_value() != db.has_value()) return !da.has_value();
  if (da && *da != *db) return *da < *db;
  // Compared as text, so "10" comes before "9".
  return a.first->invoice->so_hd < b.first->invoice->so_hd;
}

}  // namespace

Status write_sheet_vat(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                       const TemplateHeader& header, std::vector<std::string>& notes) {
  const VatListingStyles styles = add_vat_listing_styles(book);
  for (std::uint32_t col = 0; col < std::size(kWidths); ++col) {
    if (Status s = sheet.column_width(col, kWidths[col]); !s) return s;
  }
  Status s = write_listing_head(sheet, styles,
                                {"BẢNG KÊ HÓA ĐƠN, CHỨNG TỪ HÀNG HOÁ, DỊCH VỤ BÁN RA", "Mẫu số: 01-1/GTGT",
                                 "(Tổng hợp cả nhóm thuế KCT / 0% / 5% / 8% / 10% — không tách tổng từng nhóm)",
                                 "Sheet Vat — danh sách tổng hợp"},
                                header);
  if (s) {
    s = write_listing_columns(sheet, styles, 9,
                              {"Tên người mua", "Mã số thuế người mua", "Mặt hàng", "Doanh số bán chưa có thuế",
                               "Thuế GTGT", "Ghi chú hoặc thời hạn thanh toán trả chậm", "Trạng thái", "Nhóm thuế"});
  }
  if (!s) return s;

  auto [listed, unclassified] = classify_lines(lines);
  if (unclassified > 0) {
    // Added before any data row is written, so it stays in `notes` even if a later write fails.
    notes.push_back(fmt::format("Vat: {} dòng thuế suất không phân loại được — đã bỏ qua.", unclassified));
  }
  // Entries hold pointers, so the caller's `lines` keep their order. A stable sort keeps lines
  // with equal keys, such as those of one invoice in one group, in their incoming order.
  std::stable_sort(listed.begin(), listed.end(), listed_before);

  double total = 0, taxable = 0, tax = 0;
  std::uint32_t row = 12;
  for (std::size_t k = 0; k < listed.size(); ++k, ++row) {
    const auto& [line, group] = listed[k];
    const TemplateInvoice& h = *line->invoice;
    s = write_listing_line(sheet, styles, row, k + 1, *line, h.ten_nguoi_mua.value_or(""),
                           h.mst_nguoi_mua.value_or(""));
    if (s) s = sheet.text(row, 12, std::string(vat_group_label(group)), styles.text_cell);
    if (s && k % 2 == 0) s = sheet.row_style(row, styles.stripe);
    if (!s) return s;
    total += line->amount;
    // KCT lines count toward total sales but not toward taxable sales or tax. A KCT line of 100
    // and a 10% line of 200 with tax 20 give 300, 200 and 20.
    if (group != kGroupKct) {
      taxable += line->amount;
      tax += line->tax_amount;
    }
  }
  // `row` is now the row index after the last data row: one empty row, then the totals.
  const std::uint32_t first_total = row + 1;
  s = sheet.text(first_total, 0, "Tổng doanh thu hàng hoá, dịch vụ bán ra:", styles.bold);
  if (s) s = sheet.number(first_total, 8, total, styles.total_amount);
  if (s) s = sheet.text(first_total + 1, 0, "Tổng doanh thu hàng hoá, dịch vụ bán ra chịu thuế GTGT (*):", styles.bold);
  if (s) s = sheet.number(first_total + 1, 8, taxable, styles.total_amount);
  if (s) s = sheet.text(first_total + 2, 0, "Tổng số thuế GTGT của hàng hóa, dịch vụ bán ra (**):", styles.bold);
  if (s) s = sheet.number(first_total + 2, 9, tax, styles.total_amount);
  if (s) s = sheet.freeze_panes(12, 0);
  if (!s) return s;
  // Counts the listed lines only; the skipped ones have their own note above.
  notes.push_back(fmt::format("Vat: {} dòng tổng hợp (không tách Tổng theo nhóm).", listed.size()));
  return {};
}

}  // namespace sokara::reports
