// The bank statement import: every transaction line of a statement's text becomes one row of `giao_dich_ngan_hang`
// for one account of one company, all of them in one database transaction or none.
#pragma once

#include <cstddef>
#include <string>

#include "banking/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::banking {

inline constexpr const char* kEmptyStatementText = "Nội dung file sao kê rỗng";
// The largest statement text read: far above a year of a busy account (a 100,000-line statement is about 10 MB).
inline constexpr std::size_t kMaxStatementBytes = std::size_t{32} << 20;
// A larger one is refused naming both: "Nội dung file sao kê quá lớn: 40,5 MB, tối đa 32 MB; hãy chia nhỏ file".
std::string statement_too_large_text(std::size_t bytes);
// libcsv ran out of memory before the end of the text.
inline constexpr const char* kStatementNotReadText =
    "Không đọc hết được nội dung sao kê (thiếu bộ nhớ); không giao dịch nào được nạp";

// A statement from which no transaction could be read: none of its lines is one (kNoTransactionText), or the
// lines of transactions all fail to read (kNothingReadText, followed by the lines named as below).
inline constexpr const char* kNoTransactionText =
    "Không tìm thấy giao dịch nào trong sao kê: mỗi dòng giao dịch cần ngày, diễn giải và số tiền";
inline constexpr const char* kNothingReadText = "Không nạp được giao dịch nào. ";
// How many unreadable lines a reply names; the others are counted.
inline constexpr std::size_t kNamedLines = 20;

// Imports `input.csv_content` as banks export it: a UTF-8 byte-order mark before it is no text; its records are read
// as RFC 4180 reads them (statement_records.h), so a quoted field may hold the separator, quotes and line breaks.
// The header is looked for above the first transaction: one row, or two rows of an Excel sheet (statement_header.h),
// under the separator (tab, ";" or ",") that makes a header of it, which then splits every line; the lines above it
// are a title block and are not read. Each line after it is read by the header's columns (the reference column,
// when named, goes into `so_chung_tu`). Without a header each line is split at its own separator and read by the
// place of its fields; but a line above the first transaction that names columns this does not know refuses the
// import, naming that line, for the lines below it would be read shifted. Every row is stamped with the company, bank,
// account number and holder of `input` (stored as sent), no reconciliation yet
// ('chua_khop') and 'VND'. Every line of a transaction is stored or named in the reply with its number and why.
//
// A line equal to a transaction already stored for the same company and account number (in date, both amounts,
// description and balance after it) is that transaction again and is left out, each stored one standing for one
// line; so importing the same statement twice, or one that overlaps an earlier one, stores each transaction once.
// Lines of the statement that equal each other in all of these cannot be told apart: they are all stored (as the
// statement has them), and the message says so.
//
// Answers {imported, message, skipped}: the message "Đã nạp thành công {n} giao dịch ngân hàng vào sổ phụ", then
// "; bỏ qua {k} giao dịch đã có trong sổ phụ" and "; {m} giao dịch giống hệt nhau trong sao kê đều được ghi vì không
// phân biệt được" when there are such, then the lines of transactions that could not be read and were left out
// (". Không đọc được 2 dòng: dòng 3 (ngày \"31/02/2024\" …); dòng 5 (…): sửa các dòng đó rồi nạp lại"). A statement
// whose every line is already stored answers success with {imported: 0, skipped: n}. An empty text, one above
// kMaxStatementBytes, or one from which no transaction was read answers the failure envelope and
// writes nothing; a database failure rejects with its text and leaves no row of the statement behind.
Result<records::ApiReply<StatementImportResult>> ke_toan_import_sao_ke_ngan_hang(db::Pool& pool,
                                                                                 const ImportSaoKeInput& input);

}  // namespace sokara::banking
