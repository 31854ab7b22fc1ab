// The general journal of a company over a date range as a CSV file in the folder "exports" of the data folder:
// UTF-8 with a byte-order mark, one record per journal line, fields never quoted, amounts in whole đồng.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/app_state.h"

namespace sokara::book_reports {

// The file's whole content: the byte-order mark, the header record, one record per row, each ending with a line
// feed. Text fields have "," turned into ";" and line breaks into blanks (a record is always one line), and a text
// that a spreadsheet would run as a formula (leading "=", "+", "-" or "@") is prefixed with "'"; amounts are
// rounded to whole đồng with ties to even.
std::string journal_csv_text(const std::vector<DongNhatKy>& rows);

// "so_nhat_ky_{mst}_{tu}_{den}.csv" with the tax code reduced to ASCII letters and digits and the dates to their
// file-name-safe form ("_" for every other character), so no part can name another folder.
std::string journal_csv_file_name(const std::string& mst, const std::string& tu_ngay, const std::string& den_ngay);

// Writes the journal of `mst` from `tu_ngay` to `den_ngay` into `data_dir`/exports (created when missing), replacing
// a file of the same name atomically; the path written, or the database's or the system's text.
Result<std::string> export_journal_csv(const AppState& state, const std::string& mst, const std::string& tu_ngay,
                                       const std::string& den_ngay);

}  // namespace sokara::book_reports
