// LibreOffice as the tests' independent maker and reader of office files: conversions run headless in a profile of
// their own, and workbooks are read back sheet by sheet as rows of the texts LibreOffice shows. LibreOffice takes
// seconds to start, so read every workbook of a test in one call.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sokara::testing {

// True when LibreOffice (soffice) is on PATH.
bool libreoffice_available();

// Converts `inputs` with one LibreOffice run into `out_dir` (`target` as for --convert-to, `input_filter` as for
// --infilter when not empty); returns false and the output in `log` when it fails.
bool libreoffice_convert(const std::vector<std::filesystem::path>& inputs, const std::string& target,
                         const std::filesystem::path& out_dir, const std::string& input_filter, std::string* log);
inline bool libreoffice_convert(const std::filesystem::path& input, const std::string& target,
                                const std::filesystem::path& out_dir, const std::string& input_filter,
                                std::string* log) {
  return libreoffice_convert(std::vector<std::filesystem::path>{input}, target, out_dir, input_filter, log);
}

// One sheet as LibreOffice reads it: rows of cell texts. LibreOffice leaves out trailing empty rows and writes every
// row as wide as the sheet's widest.
using SheetRows = std::vector<std::vector<std::string>>;

// How cell values are read back.
enum class CellTexts {
  AsShown,  // through the cell's number format, in the en-US locale: 1234567 as "1,234,567" under "#,##0"
  Raw,      // the stored value: numbers in full, dates as shown
};

// Every sheet of every workbook, read with one LibreOffice run: by the workbook's file name (without ".xlsx"), then
// by sheet name. The file names must differ. A failed run is a test failure and gives an empty map.
std::map<std::string, std::map<std::string, SheetRows>> read_workbooks_with_libreoffice(
    const std::vector<std::filesystem::path>& workbooks, const std::filesystem::path& work,
    CellTexts texts = CellTexts::AsShown);

// The sheets of one workbook (the same, for one file).
std::map<std::string, SheetRows> read_workbook_with_libreoffice(const std::filesystem::path& xlsx,
                                                                const std::filesystem::path& work,
                                                                CellTexts texts = CellTexts::AsShown);

}  // namespace sokara::testing
