// The invoice-list workbook of `export_excel`: one sheet per direction that has invoices ("HOA_DON_BAN_RA",
// "HOA_DON_MUA_VAO"), one invoice a row in 24 columns that mirror the invoice record, under a row of keys and a row
// of Vietnamese titles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "invoices/records.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// Gives the invoices of one direction ("ban_ra" or "mua_vao") to `visit`, one at a time in the list's order, for it
// to keep; a failure of `visit` stops it and is returned.
using InvoiceVisitor = std::function<Status(invoices::HoaDon&&)>;
using InvoiceSource = std::function<Status(std::string_view chieu, const InvoiceVisitor& visit)>;

// Writes the workbook to `path` while `source` gives the invoices, so the list is never held whole: `source` runs for
// each direction on a thread of its own, the two at the same time (each sheet is written while its direction is
// read), at most a few thousand invoices ahead of the writing. Replaces
// a file there only once the new one is complete. The folder of `path` is not created. Without invoices the file
// holds the writer's one empty sheet. Fails with the source's or the workbook layer's text (a cell beyond the
// format's limits, a date outside 1900 to 9999, a file that cannot be written or that another program holds open);
// nothing is written then, and a failure of either direction's reading or writing stops both sources.
Status build_invoice_list_workbook(const InvoiceSource& source, const std::filesystem::path& path);

// The same for a list held in memory (each sheet keeps its order).
Status build_invoice_list_workbook(const std::vector<invoices::HoaDon>& hoa_don, const std::filesystem::path& path);

// The sheet of one direction, added to a workbook on its first invoice.
class InvoiceListSheet {
 public:
  // `chieu` "ban_ra" gives keys starting with "HDR", anything else "HDM".
  InvoiceListSheet(workbook::Workbook& book, std::string sheet_name, std::string_view chieu);
  // Adds the sheet with its two header rows when this is the first invoice, then the invoice's row.
  Status add(const invoices::HoaDon& hoa_don);
  // Freezes the header rows of the sheet, when it was added.
  Status finish();

 private:
  workbook::Workbook& book_;
  std::string name_;
  std::string prefix_;
  workbook::Sheet* sheet_ = nullptr;
  workbook::StyleId money_, day_;
  std::uint64_t count_ = 0;
};

}  // namespace sokara::reports
