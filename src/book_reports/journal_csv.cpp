/*
 * Turns journal rows into comma-separated text and stores it on disk. The export reads the rows
 * first, builds the whole content in memory, and only then makes the folder and writes the file,
 * so a failed read leaves the disk untouched. The text builder works from the rows alone, with no
 * database or disk access.
 */
#include "book_reports/journal_csv.h"

#include <system_error>

#include "book_reports/ledgers.h"
#include "books/tax_code.h"
#include "core/fs.h"
#include "core/rounding.h"

namespace sokara::book_reports {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The column order is that of the appends in journal_csv_text; a column added here needs its field
// there too.
constexpr std::string_view kHeader = "Ngay,So CT,Loai,TK No,TK Co,So tien,Dien giai\n";

// One text field: never a field separator, never a record break, never a formula.
void append_text(std::string& out, const std::optional<std::string>& text) {
  // An absent value leaves its field empty; the caller still writes the commas, so later columns
  // stay in place.
  if (!text) return;
  const char first = text->empty() ? '\0' : (*text)[0];
  // Judged on the first character before any replacement: "-5,2" comes out as "'-5;2".
  if (first == '=' || first == '+' || first == '-' || first == '@') out += '\'';
  for (char c : *text) {
    if (c == ',') {
      out += ';';
    } else if (c == '\n' || c == '\r') {
      // Replaced one character at a time, so "\r\n" leaves two blanks.
      out += ' ';
    } else {
      out += c;
    }
  }
}

}  // namespace

// With no rows the result is still the mark and the header.
std::string journal_csv_text(const std::vector<DongNhatKy>& rows) {
  std::string out(kByteOrderMark);
  out += kHeader;
  for (const auto& row : rows) {
    append_text(out, row.ngay_ct);
    out += ',';
    append_text(out, row.so_ct);
    out += ',';
    append_text(out, row.loai_ct);
    out += ',';
    append_text(out, row.tk_no);
    out += ',';
    append_text(out, row.tk_co);
    out += ',';
    // Bypasses append_text, so a negative amount gets no apostrophe.
    out += whole_amount_text(row.so_tien);
    out += ',';
    append_text(out, row.dien_giai);
    out += '\n';
  }
  return out;
}

std::string journal_csv_file_name(const std::string& mst, const std::string& tu_ngay, const std::string& den_ngay) {
  return "so_nhat_ky_" + books::ten_file_mst(mst) + "_" + books::ten_file_an_toan(tu_ngay) + "_" +
         books::ten_file_an_toan(den_ngay) + ".csv";
}

Result<std::string> export_journal_csv(const AppState& state, const std::string& mst, const std::string& tu_ngay,
                                       const std::string& den_ngay) {
  auto rows = lay_dong_so_nhat_ky(*state.db, mst, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  const std::string content = journal_csv_text(*rows);

  const std::filesystem::path folder = state.data_dir / "exports";
  // The system's own words stay in brackets after a Vietnamese sentence that says what could not be done.
  if (auto made = create_private_folders(folder); !made) {
    return Err::failed("Không tạo được thư mục xuất sổ " + folder.string() + ": " + made.error());
  }
  const std::string path = folder.string() + "/" + journal_csv_file_name(mst, tu_ngay, den_ngay);
  if (auto written = write_file_atomic(path, content); !written) {
    return Err::failed("Không ghi được tệp sổ nhật ký " + path + ": " + written.error());
  }
  return path;
}

}  // namespace sokara::book_reports
