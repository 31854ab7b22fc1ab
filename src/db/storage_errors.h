// What a failure of the store means to the person using Sokara: the one place where SQLite's result codes become a
// Vietnamese sentence, with SQLite's own words kept after it for whoever reads a report.
#pragma once

#include <string>
#include <string_view>

namespace sokara::db {

// The text of a failed SQLite call with extended result code `code` and SQLite's message `detail`: for the failures
// a user can meet (a damaged file, a full or failing disk, a write-ahead index that can no longer be written, a
// read-only or unopenable file, no permission, a store busy for too long, no memory, duplicate or missing data, a
// table or column the file lacks, any other statement SQLite refuses, an interrupted statement) "{Vietnamese
// sentence} ({detail})"; otherwise (a trigger's own refusal, whose text is the store's own) `detail` alone.
std::string storage_failure_text(int code, std::string_view detail);

// The text of a stored value that a read cannot take as its column's kind (the row mapping of db/sqlite.h and
// db/rows.h): "Dữ liệu đã lưu ở cột {column} không đọc được: cần {wanted}, gặp {found}; có thể tệp cơ sở dữ liệu đã
// bị sửa bên ngoài Sokara hoặc bị hỏng ({detail})". `wanted` and `found` are the store's kind names (INTEGER, REAL,
// TEXT, BLOB, NULL, DATE, DATETIME), said in Vietnamese; a `found` of another form is the value found, shown in
// quotes. `detail` is the mapping's own words ("column tong_tien: expected REAL, found TEXT").
std::string unreadable_value_text(std::string_view column, std::string_view wanted, std::string_view found,
                                  std::string_view detail);

// The text of a statement or read that asks the store for what it cannot have (no such column in a result, no such
// parameter, no statement or more than one): a fault of the program, said as one, with `detail` after it.
std::string program_fault_text(std::string_view detail);

}  // namespace sokara::db
