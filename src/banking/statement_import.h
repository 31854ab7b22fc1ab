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

// Imports `input.csv_content`, line by line as statement_lines.h reads it, stamping every row with the company,
// bank, account number and holder of `input` (stored as sent), no reconciliation yet ('chua_khop') and 'VND'. The
// same statement imported twice is stored twice. Answers {imported, message}; an empty text or one above
// kMaxStatementBytes answers the failure envelope and writes nothing; a database failure rejects with its text and
// leaves no row of the statement behind.
Result<records::ApiReply<StatementImportResult>> ke_toan_import_sao_ke_ngan_hang(db::Pool& pool,
                                                                                 const ImportSaoKeInput& input);

}  // namespace sokara::banking
