// The template workbook of `export_excel_template`: the sheets of one direction of invoices, each filled by its own
// writer, saved as one file, with its counts and the notes of every sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "db/pool.h"
#include "invoices/counting.h"
#include "invoices/records.h"
#include "reports/template_lines.h"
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

// The invoices of one template export with their goods lines, read once for every attempt to save. The goods-line
// JSON of each invoice is dropped as soon as its lines are read, so the export holds the lines and not their text
// as well. Not copyable: the lines point into `rows`, whose elements never move.
struct TemplateInvoices {
  std::deque<TemplateInvoice> rows;        // in the order of the export, `detail_json` emptied
  std::vector<TemplateItemLine> lines;     // invoice_lines_from_detail of the rows, in order
  std::uint64_t missing_detail_count = 0;  // invoices whose goods-line JSON was absent or blank
  invoices::LeftOut left_out;              // invoices of the window that do not count (invoices/counting.h)

  TemplateInvoices() = default;
  TemplateInvoices(TemplateInvoices&&) = default;
  TemplateInvoices& operator=(TemplateInvoices&&) = default;
  TemplateInvoices(const TemplateInvoices&) = delete;
  TemplateInvoices& operator=(const TemplateInvoices&) = delete;

  // Adds `batch`, the next invoices of the export: what the sheets show of them is kept, their lines are read now
  // and their JSON dropped.
  void add(std::vector<invoices::HoaDonKemChiTiet> rows_read);
};

// The invoices of `filter` (for_each_detail_page's rows and order) with their lines, read in a few ranges side by side
// (for_each_detail_page_in_parts), each page's lines read as it comes and its JSON then dropped, so that no more than
// a page of each range holds its JSON at once.
Result<TemplateInvoices> read_template_invoices(db::Pool& pool, const invoices::TimKiemHoaDon& filter);

// Builds the workbook of `direction` from `invoices` (rows in the order of the export: date, number, id) and saves
// it to `path` through `save`. The result counts the sheets, invoices, goods lines and invoices without goods-line
// JSON (absent or blank), and holds the notes in the order they arose, the note on missing goods lines first. A sheet
// writer's failure stops the build and nothing is saved; a saving failure is returned with its kind, which the
// export examines.
Result<invoices::KetQuaXuatExcelMau> build_template_workbook(TemplateDirection direction,
                                                             const TemplateInvoices& invoices, const std::string& path,
                                                             const TemplateHeader& header, const SaveWorkbook& save);

}  // namespace sokara::reports
