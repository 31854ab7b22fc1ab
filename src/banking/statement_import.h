// The bank statement import: every transaction line of a statement's text becomes one row of `giao_dich_ngan_hang`
// for one account of one company, all of them in one database transaction or none.
#pragma once

#include <cstddef>

#include "banking/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::banking {

inline constexpr const char* kEmptyStatementText = "Nội dung file sao kê rỗng";
// The largest statement text read: far above a year of a busy account (a 100,000-line statement is about 10 MB).
inline constexpr std::size_t kMaxStatementBytes = std::size_t{32} << 20;
inline constexpr const char* kStatementTooLargeText = "Nội dung file sao kê quá lớn (tối đa 32 MB), hãy chia nhỏ file";

// A statement from which no transaction could be read: none of its lines is one (kNoTransactionText), or the
// lines of transactions all fail to read (kNothingReadText, followed by the lines named as below).
inline constexpr const char* kNoTransactionText =
    "Không tìm thấy giao dịch nào trong sao kê: mỗi dòng giao dịch cần ngày, diễn giải và số tiền";
inline constexpr const char* kNothingReadText = "Không nạp được giao dịch nào. ";
// How many unreadable lines a reply names; the others are counted.
inline constexpr std::size_t kNamedLines = 20;

// Imports `input.csv_content`, line by line as statement_lines.h reads it: by the columns of a header line when one
// comes before the first transaction (the reference column, when named, goes into `so_chung_tu`), else by each
// field's place; every row stamped with the company, bank, account number and holder of `input` (stored as sent),
// no reconciliation yet ('chua_khop') and 'VND'.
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
