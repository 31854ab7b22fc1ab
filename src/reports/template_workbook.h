// The template workbook of `export_excel_template`: the sheets of one direction of invoices, each filled by its own
// writer, saved as one file, with its counts and the notes of every sheet.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "invoices/records.h"
#include "workbook/workbook.h"

namespace sokara::reports {

enum class TemplateDirection { Sales, Purchases };

// The company and period the listing sheets print: the company's tax code and name, the first and last day
// ("YYYY-MM-DD", as the request carries them).
struct TemplateHeader {
  std::string mst;
  std::string ten_cty;
  std::string tu_ngay;
  std::string den_ngay;
};

// Saves a finished workbook: Workbook::save with the caller's choice of replacing, or a stand-in in tests.
using SaveWorkbook = std::function<Status(workbook::Workbook&)>;

// Builds the workbook of `direction` from `rows` (in the order of the export: date, number, id) and saves it to
// `path` through `save`. The result counts the sheets, invoices, goods lines and invoices without goods-line JSON
// (absent or blank), and holds the notes in the order they arose, the note on missing goods lines first. A sheet
// writer's failure stops the build and nothing is saved; a saving failure is returned with its kind, which the
// export examines.
Result<invoices::KetQuaXuatExcelMau> build_template_workbook(TemplateDirection direction,
                                                             const std::vector<invoices::HoaDonKemChiTiet>& rows,
                                                             const std::string& path, const TemplateHeader& header,
                                                             const SaveWorkbook& save);

}  // namespace sokara::reports
