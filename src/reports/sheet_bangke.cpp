/*
 * Builds listing rows from goods lines and writes them to a sheet under a fixed set of column
 * names. The two public writers share one helper and differ just in the row builder and the note
 * text they pass to it. The helper parses the column list, lets the layout writer ask for row
 * after row by index, and appends the note once the sheet has succeeded. Row builders address
 * cells by column name, so those names have to stay the same text as in the JSON list.
 */
#include "reports/sheet_bangke.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace sokara::reports {

const std::string_view kBangkeColumns = R"([
  "Ký hiệu mẫu", "Số seri", "Số", "Ngày", "Tháng", "Năm", "Tên", "Mst", "Mã vt", "Tên vt", "Đvt", "Số lượng", "Giá",
  "Tiền", "Thuế suất", "Thuế", "Tỷ lệ ck", "Tiền ck", "Tính chất", "Địa chỉ", "Mã ttệ", "Tỷ giá", "HTTT", "CCCD",
  "Hộ chiếu", "Mã đv QHNS", "Tên người mua", "Trạng thái", "Kết quả", "LHDDTRung", "Skhung", "Smay", "BKSPTVChuyen",
  "TNGHang", "DCNGHang", "MSTNGHang", "MDDNGHang"
])";

namespace {

// `note` is a format string with one placeholder, filled with the number of lines. Because it
// arrives as a parameter it goes through fmt::runtime, so a malformed note shows up at run time
// and not at compile time.
Status write_bangke_layout(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                           LayoutRow (*row_of)(const TemplateItemLine&), std::vector<std::string>& notes,
                           const char* note) {
  const LayoutColumns columns(parse_layout_columns(kBangkeColumns));
  Status s = write_layout_sheet(book, sheet, columns, lines.size(), [&](std::size_t k) { return row_of(lines[k]); });
  if (!s) return s;
  notes.push_back(fmt::format(fmt::runtime(note), lines.size()));
  return {};
}

}  // namespace

std::string rate_with_percent(std::string_view rate_text) {
  const std::string_view rate = trim_unicode_space(rate_text);
  // A blank rate stays empty instead of turning into a lone "%", and a "%" anywhere in the text
  // stops a second one: " 5% " gives "5%".
  if (rate.empty() || rate.find('%') != std::string_view::npos) return std::string(rate);
  return std::string(rate) + "%";
}

LayoutRow bangke_row(const TemplateItemLine& line) {
  // `line.invoice` must point to an invoice, as it is dereferenced without a test.
  const TemplateInvoice& h = *line.invoice;
  LayoutRow row;
  row.text("Ký hiệu mẫu", h.ky_hieu_mau);
  row.text("Số seri", h.ky_hieu_hd);
  row.text("Số", h.so_hd);
  row.text("Ngày", layout_date_text(line));
  row.number("Tháng", layout_month(line));
  row.number("Năm", layout_year(line));
  row.text("Tên", h.ten_nguoi_mua.value_or(""));
  row.text("Mst", h.mst_nguoi_mua.value_or(""));
  row.empty("Mã vt");
  row.text("Tên vt", line.item_name);
  row.text("Đvt", line.unit);
  row.number("Số lượng", line.quantity);
  row.number("Giá", line.unit_price);
  row.number("Tiền", line.amount);
  row.text("Thuế suất", rate_with_percent(line.rate_text));
  row.number("Thuế", line.tax_amount);
  row.empty("Tỷ lệ ck");
  row.empty("Tiền ck");
  row.number("Tính chất", 1);
  row.text("Địa chỉ", h.dia_chi_nguoi_mua.value_or(""));
  // Trimming serves the blank test alone; a currency that isn't blank is written as stored.
  row.text("Mã ttệ", trim_unicode_space(h.dong_tien).empty() ? std::string("VND") : h.dong_tien);
  // Just an absent exchange rate becomes 1; a stored 0 is written as 0.
  row.number("Tỷ giá", h.ty_gia.value_or(1));
  row.text("HTTT", h.hinh_thuc_tt.value_or(""));
  row.empty("CCCD");
  row.empty("Hộ chiếu");
  row.empty("Mã đv QHNS");
  row.empty("Tên người mua");
  row.text("Trạng thái", h.trang_thai);
  row.text("Kết quả", "Đã cấp mã hóa đơn");
  return row;
}

LayoutRow bangke_mua_vao_row(const TemplateItemLine& line) {
  const TemplateInvoice& h = *line.invoice;
  // Starts from the sales row and sets the partner cells again under the same names, so it relies
  // on a later value replacing the earlier one and must come first.
  LayoutRow row = bangke_row(line);
  row.text("Tên", h.ten_nguoi_ban);
  row.text("Mst", h.mst_nguoi_ban);
  row.text("Địa chỉ", h.dia_chi_nguoi_ban.value_or(""));
  row.text("Tên người mua", h.ten_nguoi_mua.value_or(""));
  row.text("Kết quả", h.ket_qua_kiem_tra.value_or(""));
  return row;
}

Status write_sheet_bangke(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                          std::vector<std::string>& notes) {
  return write_bangke_layout(book, sheet, lines, bangke_row, notes, "Bangke: {} dòng theo header Bangke.json.");
}

Status write_sheet_bangke_mua_vao(workbook::Workbook& book, workbook::Sheet& sheet,
                                  const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes) {
  return write_bangke_layout(book, sheet, lines, bangke_mua_vao_row, notes,
                             "Bangke (mua vào): {} dòng theo header Bangke.json.");
}

}  // namespace sokara::reports
