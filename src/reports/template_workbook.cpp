#include "reports/template_workbook.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace sokara::reports {

namespace {

// One sheet of the template workbook: its name, and its writer, which fills the new sheet and appends its notes.
struct SheetWriter {
  std::string name;
  std::function<Status(workbook::Workbook&, workbook::Sheet&, std::vector<std::string>& notes)> write;
};

// The sheets of a direction, in their order in the workbook.
std::vector<SheetWriter> sheet_writers(TemplateDirection /*direction*/, const TemplateHeader& /*header*/) { return {}; }

}  // namespace

workbook::SaveResult<invoices::KetQuaXuatExcelMau> build_template_workbook(
    TemplateDirection direction, const std::vector<invoices::HoaDonKemChiTiet>& rows, const std::string& path,
    const TemplateHeader& header, const SaveWorkbook& save) {
  invoices::KetQuaXuatExcelMau result;
  result.file_path = path;
  result.invoice_count = rows.size();
  for (const auto& row : rows) {
    if (!row.detail_json || trim_unicode_space(*row.detail_json).empty()) ++result.missing_detail_count;
  }
  if (result.missing_detail_count > 0) {
    result.warnings.push_back(fmt::format("Còn {} hóa đơn chưa có detail_json; dòng hàng lấy theo tổng HĐ (fallback).",
                                          result.missing_detail_count));
  }
  auto book = workbook::Workbook::create(path, workbook::WorkbookOptions{.constant_memory = true});
  if (!book) return Err{book.error()};
  for (const SheetWriter& writer : sheet_writers(direction, header)) {
    auto sheet = book->add_sheet(writer.name);
    if (!sheet) return Err{sheet.error()};
    if (Status s = writer.write(*book, **sheet, result.warnings); !s) return Err{s.error()};
  }
  result.sheet_count = book->sheet_count();
  if (auto saved = save(*book); !saved) return saved.failure();
  return result;
}

}  // namespace sokara::reports
