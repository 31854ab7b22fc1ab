/*
 * Builds the Vietnamese sentences shown for database failures, with the technical detail in
 * parentheses behind them. storage_failure_text looks the result code up first, then, for a plain
 * SQL error, reads SQLite's message, then checks for an interruption; a code none of these claims
 * returns the detail unchanged. The other two public functions work from their texts alone,
 * without a result code. No state is kept between calls.
 */
#include "db/storage_errors.h"

#include <sqlite3.h>

namespace sokara::db {

namespace {

const char* plain_words(int code) {
  // Whole extended codes go first, because the masked switch below would blur them:
  // SQLITE_IOERR_NOMEM would read there as a disk error instead of a lack of memory.
  switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
      return "Dữ liệu trùng với một bản ghi đã có";
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return "Dữ liệu còn được dùng ở nơi khác, hoặc liên kết tới một bản ghi không còn";
    case SQLITE_CONSTRAINT_NOTNULL:
      return "Thiếu một giá trị bắt buộc";
    case SQLITE_CONSTRAINT_CHECK:
      return "Dữ liệu không hợp lệ";
    case SQLITE_IOERR_NOMEM:
      return "Không đủ bộ nhớ để làm việc với cơ sở dữ liệu";
    case SQLITE_IOERR_SHMLOCK:
    case SQLITE_IOERR_SHMMAP:
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
      return "Không ghi được tệp chỉ mục nhật ký (-shm) của cơ sở dữ liệu: tệp bị khóa không cho sửa, chỉ cho đọc hoặc "
             "ổ đĩa lỗi. Sokara ngừng đọc ghi cơ sở dữ liệu này để không hỏng dữ liệu; hãy sửa tệp đó (hoặc ổ đĩa) "
             "rồi mở lại Sokara";
    default:
      break;
  }
  // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 & 0xff
  // = 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "Tệp cơ sở dữ liệu bị hỏng; hãy khôi phục từ một bản sao lưu";
    case SQLITE_FULL:
      return "Ổ đĩa đã đầy, không ghi được vào cơ sở dữ liệu; hãy giải phóng dung lượng rồi thử lại";
    case SQLITE_IOERR:
      return "Lỗi đọc/ghi ổ đĩa khi làm việc với cơ sở dữ liệu";
    case SQLITE_READONLY:
      return "Cơ sở dữ liệu chỉ cho phép đọc, không ghi được";
    case SQLITE_CANTOPEN:
      return "Không mở được tệp cơ sở dữ liệu";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "Không có quyền truy cập cơ sở dữ liệu";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
      return "Cơ sở dữ liệu đang bận với một thao tác khác quá lâu; hãy thử lại sau giây lát";
    case SQLITE_NOMEM:
      return "Không đủ bộ nhớ để làm việc với cơ sở dữ liệu";
    case SQLITE_TOOBIG:
      return "Dữ liệu quá lớn để lưu vào cơ sở dữ liệu";
    // Null tells storage_failure_text to choose the words itself. SQLITE_CONSTRAINT_TRIGGER ends
    // here: 1811 & 0xff = 19, which has no case above.
    default:
      return nullptr;
  }
}

// SQLite's own refusals of a statement name what the file lacks: a table or a column that a damaged, older or
// hand-edited file does not have. Anything else of that code is a statement the store could not carry out.
std::string words_of_refused_statement(std::string_view detail) {
  // The trailing spaces belong to the patterns, so that what follows a match starts exactly at the
  // name.
  constexpr std::string_view kTable = "no such table: ";
  constexpr std::string_view kColumn = "no such column: ";
  constexpr std::string_view kNoColumnNamed = " has no column named ";
  if (detail.starts_with(kTable)) return "Cơ sở dữ liệu thiếu bảng " + std::string(detail.substr(kTable.size()));
  if (detail.starts_with(kColumn)) return "Cơ sở dữ liệu thiếu cột " + std::string(detail.substr(kColumn.size()));
  if (detail.starts_with("table ")) {
    // For "table hoa_don has no column named mst", `at` is 13: the table name is the 7 characters
    // from 6, the length of "table ", and the column name starts at 13 + 21 = 34.
    if (auto at = detail.find(kNoColumnNamed); at != std::string_view::npos) {
      return "Bảng " + std::string(detail.substr(6, at - 6)) + " của cơ sở dữ liệu thiếu cột " +
             std::string(detail.substr(at + kNoColumnNamed.size()));
    }
  }
  // A syntax error, for one, gets this general sentence; the caller still appends SQLite's
  // message.
  return "Cơ sở dữ liệu không thực hiện được thao tác";
}

// A kind of the store in Vietnamese; empty for a text that names no kind.
std::string_view kind_words(std::string_view kind) {
  if (kind == "INTEGER") return "một số nguyên";
  if (kind == "REAL") return "một số";
  if (kind == "TEXT") return "một văn bản";
  if (kind == "BLOB") return "dữ liệu nhị phân";
  if (kind == "NULL") return "ô trống";
  if (kind == "DATE") return "một ngày dạng YYYY-MM-DD";
  if (kind == "DATETIME") return "một thời điểm dạng YYYY-MM-DD HH:MM:SS";
  return "";
}

}  // namespace

std::string unreadable_value_text(std::string_view column, std::string_view wanted, std::string_view found,
                                  std::string_view detail) {
  std::string text = "Dữ liệu đã lưu ở cột " + std::string(column) + " không đọc được: cần ";
  text += kind_words(wanted).empty() ? wanted : kind_words(wanted);
  text += ", gặp ";
  // A found value such as 12/2024 names no kind and is quoted, while NULL becomes "ô trống".
  text += kind_words(found).empty() ? "\"" + std::string(found) + "\"" : std::string(kind_words(found));
  text += "; có thể tệp cơ sở dữ liệu đã bị sửa bên ngoài Sokara hoặc bị hỏng (";
  text += detail;
  text += ")";
  return text;
}

std::string program_fault_text(std::string_view detail) {
  return "Lỗi chương trình khi làm việc với cơ sở dữ liệu (" + std::string(detail) + ")";
}

std::string storage_failure_text(int code, std::string_view detail) {
  std::string text;
  if (const char* words = plain_words(code)) {
    text = words;
  } else if ((code & 0xff) == SQLITE_ERROR) {
    text = words_of_refused_statement(detail);
  } else if ((code & 0xff) == SQLITE_INTERRUPT) {
    text = "Thao tác với cơ sở dữ liệu đã bị dừng giữa chừng";
  } else {
    // Returns before the parentheses are added, so the detail is not wrapped or repeated.
    return std::string(detail);
  }
  // Without a detail the sentence stands alone, with no empty "()" behind it.
  if (!detail.empty()) {
    text += " (";
    text += detail;
    text += ")";
  }
  return text;
}

}  // namespace sokara::db
