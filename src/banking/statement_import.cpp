#include "banking/statement_import.h"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "banking/statement_lines.h"
#include "db/tolerant_rows.h"

namespace sokara::banking {

namespace {

// Rows go in by statements of kBatchRows rows: SQLite then reads and writes the AUTOINCREMENT counter and takes the
// time stamp of `created_at` once per statement rather than once per row, which halves the cost of a long statement.
constexpr int kBatchRows = 64;

std::string insert_sql(int rows) {
  std::string sql =
      "INSERT INTO giao_dich_ngan_hang (mst_cty, ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, dien_giai,"
      " so_chung_tu, phat_sinh_no, phat_sinh_co, so_du, dong_tien, trang_thai_doi_soat) VALUES ";
  for (int i = 0; i < rows; ++i)
    sql += i == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'VND', 'chua_khop')"
                  : ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'VND', 'chua_khop')";
  return sql;
}

// Inserts `rows` through `stmt`, which holds exactly as many rows of parameters.
Status insert_rows(db::Statement& stmt, const ImportSaoKeInput& input, const std::vector<StatementLine>& rows) {
  stmt.reset();
  int index = 0;
  Status status;
  auto bind = [&](const auto& value) { status = status ? stmt.bind(++index, value) : status; };
  for (const StatementLine& row : rows) {
    bind(input.mst);
    bind(input.ngan_hang);
    bind(input.so_tai_khoan);
    bind(input.chu_tai_khoan);
    bind(row.ngay_gd);
    bind(row.dien_giai);
    bind(row.so_chung_tu);
    bind(row.phat_sinh_no);
    bind(row.phat_sinh_co);
    bind(row.so_du);
  }
  if (!status) return status;
  return stmt.run();
}

// A line that could not be read: its number in the statement (from 1) and why.
struct UnreadableLine {
  size_t number = 0;
  std::string why;
};

// "Không đọc được {n} dòng: dòng 3 (…); dòng 7 (…)", the first kNamedLines named and the rest counted.
std::string unreadable_text(const std::vector<UnreadableLine>& lines) {
  std::string out = fmt::format("Không đọc được {} dòng", lines.size());
  for (size_t i = 0; i < lines.size() && i < kNamedLines; ++i) {
    out += fmt::format("{} dòng {} ({})", i == 0 ? ":" : ";", lines[i].number, lines[i].why);
  }
  if (lines.size() > kNamedLines) out += fmt::format("; và {} dòng khác", lines.size() - kNamedLines);
  return out;
}

// What tells one transaction of an account from another: its date, both amounts, description and balance after it.
using TransactionKey = std::tuple<std::string, double, double, std::string, double>;

TransactionKey key_of(const StatementLine& line) {
  return {line.ngay_gd, line.phat_sinh_no, line.phat_sinh_co, line.dien_giai, line.so_du};
}

// A stored transaction as the import compares it; a value of the wrong kind reads as none, 0 or "" (an undated
// one, stored before dates were required, equals no line read now).
struct StoredTransaction {
  std::optional<std::string> ngay_gd;
  std::string dien_giai;
  double phat_sinh_no = 0;
  double phat_sinh_co = 0;
  double so_du = 0;
  static constexpr const char* kRecordName = "StoredTransaction";
  static auto fields() {
    using records::field;
    using T = StoredTransaction;
    return std::make_tuple(field("ngay_gd", &T::ngay_gd), field("dien_giai", &T::dien_giai),
                           field("phat_sinh_no", &T::phat_sinh_no), field("phat_sinh_co", &T::phat_sinh_co),
                           field("so_du", &T::so_du));
  }
};

// How many transactions of each key the company's account `so_tai_khoan` holds already.
Result<std::map<TransactionKey, int>> stored_transactions(db::Connection& conn, const std::string& mst,
                                                          const std::string& so_tai_khoan) {
  auto rows = db::query_all_tolerant<StoredTransaction>(
      conn,
      "SELECT ngay_gd, dien_giai, phat_sinh_no, phat_sinh_co, so_du FROM giao_dich_ngan_hang"
      " WHERE mst_cty = ? AND so_tai_khoan = ?",
      mst, so_tai_khoan);
  if (!rows) return rows.err();
  std::map<TransactionKey, int> out;
  for (StoredTransaction& row : *rows) {
    ++out[TransactionKey{row.ngay_gd.value_or(""), row.phat_sinh_no, row.phat_sinh_co, std::move(row.dien_giai),
                         row.so_du}];
  }
  return out;
}

}  // namespace

Result<records::ApiReply<StatementImportResult>> ke_toan_import_sao_ke_ngan_hang(db::Pool& pool,
                                                                                 const ImportSaoKeInput& input) {
  using Reply = records::ApiReply<StatementImportResult>;
  const std::string_view text = input.csv_content;
  if (text.empty()) return Reply::failure(Err::invalid_input(kEmptyStatementText));
  if (text.size() > kMaxStatementBytes) return Reply::failure(Err::invalid_input(kStatementTooLargeText));

  std::vector<StatementLine> lines;
  std::vector<UnreadableLine> unreadable;
  // A header before the first transaction names the columns of every line after it; without one, fields are
  // taken by their place.
  std::optional<StatementColumns> columns;
  size_t start = 0;
  size_t number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    ++number;

    if (!columns && lines.empty()) {
      columns = read_statement_header(line);
      if (columns) continue;
    }
    LineReading read = columns ? read_statement_line(line, *columns) : read_statement_line(line);
    if (read.kind == LineReading::Kind::Unreadable) unreadable.push_back({number, std::move(read.why)});
    if (read.kind == LineReading::Kind::Transaction) lines.push_back(std::move(read.row));
  }
  // Nothing read is no success: nothing is written, and the reply says what was found instead.
  if (lines.empty()) {
    return Reply::failure(Err::invalid_input(unreadable.empty()
                                                 ? std::string(kNoTransactionText)
                                                 : std::string(kNothingReadText) + unreadable_text(unreadable)));
  }

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // Read under the write lock, so two imports of one statement at once still store it once.
  auto stored = stored_transactions(**conn, input.mst, input.so_tai_khoan);
  if (!stored) return stored.err();

  std::vector<StatementLine> fresh;
  fresh.reserve(lines.size());
  std::map<TransactionKey, int> in_statement;
  int32_t skipped = 0;
  for (StatementLine& line : lines) {
    TransactionKey key = key_of(line);
    if (auto it = stored->find(key); it != stored->end() && it->second > 0) {
      --it->second;
      ++skipped;
      continue;
    }
    ++in_statement[std::move(key)];
    fresh.push_back(std::move(line));
  }
  int32_t identical = 0;
  for (const auto& [key, count] : in_statement) {
    if (count > 1) identical += count;
  }

  auto batch_insert = (*conn)->prepare(insert_sql(kBatchRows));
  if (!batch_insert) return batch_insert.err();
  auto single_insert = (*conn)->prepare(insert_sql(1));
  if (!single_insert) return single_insert.err();
  std::vector<StatementLine> batch;
  batch.reserve(kBatchRows);
  std::vector<StatementLine> one(1);
  for (StatementLine& row : fresh) {
    batch.push_back(std::move(row));
    if (batch.size() == kBatchRows) {
      if (auto st = insert_rows(*batch_insert, input, batch); !st) return st.err();
      batch.clear();
    }
  }
  for (StatementLine& row : batch) {
    one[0] = std::move(row);
    if (auto st = insert_rows(*single_insert, input, one); !st) return st.err();
  }
  if (auto committed = tx->commit(); !committed) return committed.err();

  const auto imported = static_cast<int32_t>(fresh.size());
  std::string message = fmt::format("Đã nạp thành công {} giao dịch ngân hàng vào sổ phụ", imported);
  if (skipped > 0) message += fmt::format("; bỏ qua {} giao dịch đã có trong sổ phụ", skipped);
  if (identical > 0) {
    message +=
        fmt::format("; {} giao dịch giống hệt nhau trong sao kê đều được ghi vì không phân biệt được", identical);
  }
  if (!unreadable.empty()) message += ". " + unreadable_text(unreadable) + ": sửa các dòng đó rồi nạp lại";
  return records::api_ok_record(
      StatementImportResult{.imported = imported, .message = std::move(message), .skipped = skipped});
}

}  // namespace sokara::banking
