/*
 * Maps goods lines to rows of a journal-style layout, for sales and for purchases. A shared
 * builder fills the invoice, item and figure cells, then the builder of each direction adds the
 * voucher code, the accounts and the partner. Both writers go through one helper, which drops the
 * placeholder columns before the sheet is written and reports the remaining column count in its
 * note.
 */
#include "reports/sheet_br.h"

#include <fmt/format.h>

namespace sokara::reports {

const std::string_view kBrColumns = R"([
  "Id", "col", "Mã ct", "Ngày ct", "Ký hiệu mẫu", "Số seri", "Số hđ", "Mã hàng", "Tên hàng", "Tk nợ", "Tk có",
  "Tk nợ2", "Tk có2", "Mã đt nợ", "Mã đt có", "Mã kho", "Mã ctrình", "Đvt", "Số lượng", "Đơn giá", "CK", "Tiền", "TS",
  "Thuế", "Mst", "Tên", "Địa chỉ", "col_2", "col_3", "col_4", "col_5", "col_6", "col_7", "col_8", "col_9", "col_10",
  "col_11", "col_12", "col_13", "col_14", "col_15", "col_16", "col_17", "col_18", "col_19", "col_20", "col_21",
  "col_22", "col_23", "col_24"
])";

namespace {

// The cells both directions share; the partner and the accounts are the caller's.
LayoutRow common_row(const TemplateItemLine& line, std::size_t position) {
  const TemplateInvoice& h = *line.invoice;
  LayoutRow row;
  // Lines of one invoice that has an id share that id. Without one, the line's place in the export
  // is used, counted from 1: position 0 gives 1.
  row.number("Id", h.id ? static_cast<double>(*h.id) : static_cast<double>(position + 1));
  row.text("Ngày ct", layout_date_text(line));
  row.text("Ký hiệu mẫu", h.ky_hieu_mau);
  row.text("Số seri", h.ky_hieu_hd);
  row.text("Số hđ", h.so_hd);
  row.empty("Mã hàng");
  row.text("Tên hàng", line.item_name);
  row.text("Đvt", line.unit);
  row.number("Số lượng", line.quantity);
  row.number("Đơn giá", line.unit_price);
  row.empty("CK");
  row.number("Tiền", line.amount);
  row.text("TS", rate_without_percent(line.rate_text));
  row.number("Thuế", line.tax_amount);
  return row;
}

Status write_br_layout(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                       LayoutRow (*row_of)(const TemplateItemLine&, std::size_t), std::vector<std::string>& notes,
                       const char* note) {
  // The full list is reduced first, so the sheet and the column count in the note both come from
  // the same reduced set.
  const LayoutColumns columns(drop_placeholder_columns(parse_layout_columns(kBrColumns)));
  Status s = write_layout_sheet(book, sheet, columns, lines.size(), [&](std::size_t k) { return row_of(lines[k], k); });
  if (!s) return s;
  // The arguments are positional: a note's first placeholder takes the line count, its second the
  // column count.
  notes.push_back(fmt::format(fmt::runtime(note), lines.size(), columns.names().size()));
  return {};
}

}  // namespace

LayoutRow br_row(const TemplateItemLine& line, std::size_t position) {
  const TemplateInvoice& h = *line.invoice;
  LayoutRow row = common_row(line, position);
  // The accounts are constants for every sales line: 632 against 1561, then 5111 on the credit
  // side with the second debit left empty.
  row.text("Mã ct", "HD");
  row.text("Tk nợ", "632");
  row.text("Tk có", "1561");
  row.empty("Tk nợ2");
  row.text("Tk có2", "5111");
  row.text("Mst", h.mst_nguoi_mua.value_or(""));
  row.text("Tên", h.ten_nguoi_mua.value_or(""));
  row.text("Địa chỉ", h.dia_chi_nguoi_mua.value_or(""));
  return row;
}

LayoutRow mv_row(const TemplateItemLine& line, std::size_t position) {
  const TemplateInvoice& h = *line.invoice;
  // Common cells come from the same builder as for sales; the partner here is the seller. Both
  // credit accounts are 331, against 1561 in the first pair and 1331 in the second.
  LayoutRow row = common_row(line, position);
  row.text("Mã ct", "HDM");
  row.text("Tk nợ", "1561");
  row.text("Tk có", "331");
  row.text("Tk nợ2", "1331");
  row.text("Tk có2", "331");
  row.text("Mst", h.mst_nguoi_ban);
  row.text("Tên", h.ten_nguoi_ban);
  row.text("Địa chỉ", h.dia_chi_nguoi_ban.value_or(""));
  return row;
}

Status write_sheet_br(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                      std::vector<std::string>& notes) {
  return write_br_layout(book, sheet, lines, br_row, notes, "BR: {} dòng, {} cột (đã bỏ col_N trống).");
}

Status write_sheet_mv(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                      std::vector<std::string>& notes) {
  return write_br_layout(book, sheet, lines, mv_row, notes, "MV: {} dòng, {} cột theo cấu trúc BR mua vào.");
}

}  // namespace sokara::reports
