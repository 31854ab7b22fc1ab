/*
 * Writes a company's invoices of one direction and period to an .xlsx workbook, one row per
 * invoice under a title row. The rows are read first, then the file name, the folder and the save
 * target are checked, and the workbook is begun only when all of these have passed. The direction,
 * `chieu`, selects the sheet name, the voucher prefix, the accounts and the partner.
 */
#include "oversight/misa_bridge.h"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "core/save_target.h"
#include "invoices/period_reads.h"
#include "workbook/workbook.h"

namespace sokara::oversight {

namespace {

// The position is the column: the export writes texts to columns 0 to 10 and 12 and numbers to 11,
// 13 and 14, so a title moved here needs its cell moved there.
constexpr std::array<const char*, 15> kTitles = {
    "Ngày hạch toán (*)", "Ngày chứng từ (*)", "Số chứng từ",    "Số hóa đơn (*)", "Ký hiệu HĐ", "Ngày HĐ (*)",
    "Mã ĐT / MST (*)",    "Tên đối tượng",     "Diễn giải",      "TK Nợ",          "TK Có",      "Tiền hàng",
    "Thuế suất",          "Tiền thuế",         "Tổng thanh toán"};

// Bytes are read as unsigned, since as signed chars those of UTF-8 letters would be negative, fall
// below 0x20 and be refused. An empty part passes.
bool unfit_name_part(std::string_view part) {
  if (part.find("..") != part.npos) return true;
  for (unsigned char c : part) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

// Removes the dashes before the checks, so the text tested is the text used: "mua_vao",
// "0101234567" and "2024-01-15" give "MISA_Bridge_mua_vao_0101234567_20240115.xlsx".
Result<std::string> misa_file_name(std::string_view chieu, std::string_view mst, std::string_view tu_ngay) {
  std::string date;
  for (char c : tu_ngay) {
    if (c != '-') date += c;
  }
  for (std::string_view part : {chieu, mst, std::string_view(date)}) {
    if (unfit_name_part(part)) {
      return Err::invalid_input(fmt::format(
          "Không thể tạo file: phần tên \"{}\" chứa dấu phân cách thư mục, \"..\" hoặc ký tự điều khiển", part));
    }
  }
  return fmt::format("MISA_Bridge_{}_{}_{}.xlsx", chieu, mst, date);
}

std::string misa_folder_missing(const std::filesystem::path& folder) {
  return fmt::format(
      "Không lưu được file MISA: thư mục Tải xuống \"{}\" không có trên máy. Hãy tạo thư mục này rồi xuất lại.",
      folder.string());
}

Result<MisaExportResult> ke_toan_export_misa_bridge(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                                    const std::string& tu_ngay, const std::string& den_ngay,
                                                    const std::filesystem::path& folder) {
  auto rows = invoices::invoices_for_listing(pool, mst, chieu, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  // The end date is not part of the name, so exports that differ only in it share one file name.
  auto name = misa_file_name(chieu, mst, tu_ngay);
  if (!name) return name.err();
  std::error_code probe;
  // With an error_code the test does not throw; a path that cannot be examined, or is a plain
  // file, is reported as missing.
  if (!std::filesystem::is_directory(folder, probe)) return Err::not_found(misa_folder_missing(folder));
  // An earlier export of the same name is replaced; any other file there (the user's own, a link, a folder) is kept.
  auto checked =
      check_save_target((folder / *name).string(),
                        SaveRule{.choices = nullptr, .replaceable_signature = kWorkbookSignature, .own_name = true});
  if (!checked) return checked.err();
  const std::filesystem::path target = checked->path;

  const bool purchases = chieu == "mua_vao";
  const bool sales = chieu == "ban_ra";
  auto book = workbook::Workbook::create(target);
  if (!book) return book.err();
  const workbook::Style bordered = workbook::Style{}.with_thin_border();
  const workbook::StyleId title = book->add_style(bordered.with_bold().with_font_color(0xFFFFFF).with_fill(0x2563EB));
  const workbook::StyleId text = book->add_style(bordered);
  const workbook::StyleId amount = book->add_style(bordered.with_number_format("#,##0"));
  auto sheet = book->add_sheet(purchases ? "MISA_SME_MUA_HANG" : "MISA_SME_BAN_HANG");
  if (!sheet) return sheet.err();
  workbook::Sheet& ws = **sheet;
  for (uint32_t col = 0; col < kTitles.size(); ++col) {
    // A title that fails ends the export, unlike a refused cell in the rows below.
    if (auto st = ws.text(0, col, kTitles[col], title); !st) return st.err();
  }
  const char* prefix = purchases ? "MH" : "BH";
  const char* tk_no = purchases ? "1561" : "131";
  const char* tk_co = purchases ? "331" : "5111";
  // Row 0 holds the titles. This number also makes the voucher number: the first purchase is
  // MH0001, and as four digits are only the least width, the 10,000th is MH10000.
  uint32_t r = 1;
  for (const invoices::ListedInvoice& h : *rows) {
    // Buyer fields may be absent on a sale and then give empty texts.
    const std::string partner_code = sales ? h.mst_nguoi_mua.value_or("") : h.mst_nguoi_ban;
    const std::string partner_name = sales ? h.ten_nguoi_mua.value_or("") : h.ten_nguoi_ban;
    // A cell the writer refuses stays empty and the export goes on.
    const std::array<std::string, 11> texts = {
        h.ngay_hd,    h.ngay_hd,    fmt::format("{}{:04}", prefix, r),
        h.so_hd,      h.ky_hieu_hd, h.ngay_hd,
        partner_code, partner_name, fmt::format("HĐ {} {} - {}", h.so_hd, h.ky_hieu_hd, partner_name),
        tk_no,        tk_co};
    for (uint32_t col = 0; col < texts.size(); ++col) (void)ws.text(r, col, texts[col], text);
    (void)ws.number(r, 11, h.tien_truoc_thue, amount);
    (void)ws.text(r, 12, h.thue_suat, text);
    (void)ws.number(r, 13, h.tien_thue, amount);
    (void)ws.number(r, 14, h.tong_tien, amount);
    ++r;
  }
  // Comes after the last row because the widths depend on the cells written.
  ws.fit_columns_to_content();
  if (auto saved = book->save(true); !saved) return saved.err();
  // Counts the rows read, even where a cell was refused; with no invoices the file holds the
  // titles alone.
  const int64_t count = static_cast<int64_t>(rows->size());
  return MisaExportResult{.file = target.string(),
                          .message = fmt::format("Đã xuất {} dòng dữ liệu ra file chuẩn MISA SME", count),
                          .total_rows = count};
}

}  // namespace sokara::oversight
