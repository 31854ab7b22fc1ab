#include "db/storage_errors.h"

#include <sqlite3.h>

namespace sokara::db {

namespace {

const char* plain_words(int code) {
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
    default:
      break;
  }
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
    default:
      return nullptr;
  }
}

}  // namespace

std::string storage_failure_text(int code, std::string_view detail) {
  const char* words = plain_words(code);
  if (!words) return std::string(detail);
  std::string text = words;
  if (!detail.empty()) {
    text += " (";
    text += detail;
    text += ")";
  }
  return text;
}

}  // namespace sokara::db
