// The import workbook for MISA SME: one company's invoices of one direction and period, one row per invoice with
// the voucher date and number, the invoice, the partner, a description, the debit and credit accounts and the
// amounts, written into the user's download folder (`resolve_download_dir`) as
// "MISA_Bridge_{chieu}_{mst}_{tuNgay without dashes}.xlsx", its columns fitted to their content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/pool.h"
#include "oversight/records.h"

namespace sokara::oversight {

// The file name, or an error when a part would lead out of the folder or cannot be a name (a folder separator, "..",
// a control character or NUL).
Result<std::string> misa_file_name(std::string_view chieu, std::string_view mst, std::string_view tu_ngay);

// The refusal when the download folder is not there: it names the folder and what to do.
std::string misa_folder_missing(const std::filesystem::path& folder);

// Reads the invoices of `mst` in direction `chieu` dated `tu_ngay` to `den_ngay`, writes the workbook into `folder`
// and answers its path and row count. A missing folder is not created: not_found, misa_folder_missing's text. What
// stands at the file's name is judged by check_save_target (core/save_target.h) as the export's own name: an earlier
// workbook is replaced, anything else (a file of another kind, a link, a folder) is kept and refused. A data cell
// the writer refuses is left empty.
// The error: the read, the target, the sheet or title writing, or the file could not be written (the layer's text).
Result<MisaExportResult> ke_toan_export_misa_bridge(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                                    const std::string& tu_ngay, const std::string& den_ngay,
                                                    const std::filesystem::path& folder);

}  // namespace sokara::oversight
