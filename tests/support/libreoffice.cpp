#include "support/libreoffice.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/child_process.h"

namespace sokara::testing {

bool libreoffice_available() { return program_on_path("soffice"); }

bool libreoffice_convert(const std::vector<std::filesystem::path>& inputs, const std::string& target,
                         const std::filesystem::path& out_dir, const std::string& input_filter, std::string* log) {
  std::filesystem::create_directories(out_dir);
  // A profile of its own: LibreOffice instances that share one wait for each other or fail.
  const std::string profile = "-env:UserInstallation=file://" + (out_dir / ".lo-profile").string();
  std::vector<std::string> argv = {"soffice", profile, "--headless", "--norestore"};
  if (!input_filter.empty()) argv.push_back("--infilter=" + input_filter);
  for (const std::string& a : {std::string("--convert-to"), target, std::string("--outdir"), out_dir.string()}) {
    argv.push_back(a);
  }
  for (const auto& input : inputs) argv.push_back(input.string());
  const ProcessOutput run = run_process(argv);
  if (log) *log = run.output;
  return run.exit_code == 0;
}

namespace {

// Rows of a CSV text as LibreOffice writes it: comma-separated, double-quoted fields with doubled quotes inside.
SheetRows parse_csv(const std::string& text) {
  SheetRows rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else if (c != '\r') {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

}  // namespace

std::map<std::string, std::map<std::string, SheetRows>> read_workbooks_with_libreoffice(
    const std::vector<std::filesystem::path>& workbooks, const std::filesystem::path& work, CellTexts texts) {
  std::map<std::string, std::map<std::string, SheetRows>> books;
  // Field separator, text delimiter, UTF-8, first line, column formats, language en-US, quote all texts, detect
  // special numbers, save as shown, export formulas, remove spaces, every sheet to a file of its own.
  const std::string options = std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,true,") +
                              (texts == CellTexts::AsShown ? "true" : "false") + ",false,false,-1";
  std::string log;
  if (!libreoffice_convert(workbooks, options, work, "", &log)) {
    ADD_FAILURE() << log;
    return books;
  }
  for (const auto& xlsx : workbooks) {
    const std::string stem = xlsx.stem().string();
    auto& sheets = books[stem];
    for (const auto& e : std::filesystem::directory_iterator(work)) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() != ".csv" || !name.starts_with(stem + "-")) continue;
      auto text = read_file(e.path());
      if (text) sheets[e.path().stem().string().substr(stem.size() + 1)] = parse_csv(*text);
    }
  }
  return books;
}

std::map<std::string, SheetRows> read_workbook_with_libreoffice(const std::filesystem::path& xlsx,
                                                                const std::filesystem::path& work, CellTexts texts) {
  auto books = read_workbooks_with_libreoffice({xlsx}, work, texts);
  return books[xlsx.stem().string()];
}

}  // namespace sokara::testing
