#include "banking/statement_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "banking/statement_lines.h"
#include "banking/statement_records.h"
#include "core/utf8.h"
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

// A line that could not be read: where it stands in the statement (from 1; a record whose quoted field holds line
// breaks takes several) and why.
struct UnreadableLine {
  size_t first = 0;
  size_t last = 0;
  std::string why;
};

std::string lines_named(const UnreadableLine& line) {
  return line.first == line.last ? fmt::format("dòng {}", line.first)
                                 : fmt::format("dòng {}–{}", line.first, line.last);
}

// The lines of transactions that could not be read: the first kNamedLines of them, and how many there were.
struct UnreadableLines {
  std::vector<UnreadableLine> named;
  size_t count = 0;

  void add(UnreadableLine line) {
    ++count;
    if (named.size() < kNamedLines) named.push_back(std::move(line));
  }
  bool empty() const { return count == 0; }
};

// "Không đọc được {n} dòng: dòng 3 (…); dòng 7–9 (…)", the first kNamedLines named and the rest counted.
std::string unreadable_text(const UnreadableLines& lines) {
  std::string out = fmt::format("Không đọc được {} dòng", lines.count);
  for (size_t i = 0; i < lines.named.size(); ++i) {
    out += fmt::format("{} {} ({})", i == 0 ? ":" : ";", lines_named(lines.named[i]), lines.named[i].why);
  }
  if (lines.count > lines.named.size()) out += fmt::format("; và {} dòng khác", lines.count - lines.named.size());
  return out;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// How many records from the top a header is looked for in: a title block is a few lines.
constexpr size_t kHeaderSearchRecords = 40;

// The header a statement was found to have: its separator, its columns and the lines it takes.
struct FoundHeader {
  char separator = ',';
  StatementColumns columns;
  size_t first_line = 0;
  size_t last_line = 0;
};

int named_columns(const StatementColumns& c) {
  int n = 0;
  for (const auto* place :
       {&c.date, &c.value_date, &c.reference, &c.description, &c.debit, &c.credit, &c.balance, &c.amount, &c.side}) {
    n += place->has_value();
  }
  return n;
}

// The header above the statement's transactions, under the separator that makes one of it (a tab, ";" or ","):
// one row, or two rows whose lower one holds only column names; lines above it are its title block. Looked for
// until the first line that is a transaction's; the earliest header found counts, then the one naming more columns.
std::optional<FoundHeader> find_header(std::string_view text) {
  std::optional<FoundHeader> best;
  for (char separator : {'\t', ';', ','}) {
    StatementRecords records(text, kMaxLineBytes);
    std::optional<StatementRecord> above;
    for (size_t k = 0; k < kHeaderSearchRecords; ++k) {
      std::optional<StatementRecord> record = records.next(separator);
      if (!record || record->bytes > kMaxLineBytes) break;
      std::optional<FoundHeader> here;
      if (auto columns = read_statement_header(record->fields)) {
        here = FoundHeader{separator, *columns, record->first_line, record->last_line};
        if (auto lower = records.next(separator); lower && is_column_name_row(lower->fields)) {
          if (auto both = read_statement_header(record->fields, lower->fields)) {
            here->columns = *both;
            here->last_line = lower->last_line;
          }
        }
      } else if (above && is_column_name_row(record->fields)) {
        if (auto both = read_statement_header(above->fields, record->fields)) {
          here = FoundHeader{separator, *both, above->first_line, record->last_line};
        }
      }
      if (here) {
        if (!best || here->first_line < best->first_line ||
            (here->first_line == best->first_line && named_columns(here->columns) > named_columns(best->columns))) {
          best = std::move(here);
        }
        break;
      }
      if (looks_like_date(record->fields.front())) break;  // transactions begin: none of them has a header
      above = std::move(record);
    }
  }
  return best;
}

// A line before the first transaction that reads as a header of column names this does not know (three names or
// more, no digit, no date): its columns cannot be told, and reading the lines below by their place would shift them.
std::optional<StatementRecord> unknown_header(std::string_view text) {
  StatementRecords records(text, kMaxLineBytes);
  for (size_t k = 0; k < kHeaderSearchRecords; ++k) {
    const char separator = record_separator(records.rest());
    std::optional<StatementRecord> record = records.next(separator);
    if (!record || record->bytes > kMaxLineBytes) return std::nullopt;
    if (read_statement_fields(record->fields).kind != LineReading::Kind::SetAside) return std::nullopt;
    size_t names = 0;
    bool figures = false;
    for (const std::string& field : record->fields) {
      names += !field.empty();
      figures |= field.find_first_of("0123456789") != std::string::npos;
    }
    if (names >= 3 && !figures) return record;
  }
  return std::nullopt;
}

std::string unknown_header_text(const StatementRecord& header) {
  std::string shown;
  for (const std::string& field : header.fields) {
    if (field.empty()) continue;
    shown += shown.empty() ? "" : " | ";
    shown += field;
  }
  return fmt::format(
      "Không nhận ra các cột của sao kê ở dòng {} (\"{}\"): cần một cột ngày (Ngày, Ngày GD, Ngày hạch toán, Date) "
      "và cột số tiền (Nợ và Có, Ghi nợ và Ghi có, Rút và Gửi, Debit và Credit, hoặc Số tiền, Amount). Sao kê "
      "không được nạp để không ghi nhầm cột: hãy sửa tên cột ở dòng đó rồi nạp lại",
      header.first_line, clip_utf8(shown, 200));
}

// The statement's text without its byte-order mark.
std::string_view without_mark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// The lines of a statement read in turn, by the columns of its header when it has one (its title block and header
// passed over), else each by its own separator and the place of its fields; blank lines, titles and totals are
// passed over. Lines of transactions that do not read are gathered in `unreadable`.
class StatementReader {
 public:
  StatementReader(std::string_view text, std::optional<FoundHeader> header)
      : header_(std::move(header)), records_(text, kMaxLineBytes) {}

  // The next transaction; none at the end of the text.
  std::optional<StatementLine> next() {
    for (;;) {
      const char separator = header_ ? header_->separator : record_separator(records_.rest());
      std::optional<StatementRecord> record = records_.next(separator);
      if (!record) return std::nullopt;
      if (header_ && record->last_line <= header_->last_line) continue;  // the title block and the header
      LineReading read;
      if (record->too_long) {
        read.kind = LineReading::Kind::Unreadable;
        read.why =
            fmt::format("dòng dài {} byte, quá {} KiB của một dòng giao dịch", record->bytes, kMaxLineBytes >> 10);
      } else {
        read =
            header_ ? read_statement_fields(record->fields, header_->columns) : read_statement_fields(record->fields);
      }
      if (read.kind == LineReading::Kind::Transaction) return std::move(read.row);
      if (read.kind != LineReading::Kind::Unreadable) continue;
      if (record->last_line > record->first_line) {
        read.why +=
            fmt::format("; dòng này kéo dài từ dòng {} đến dòng {} vì một ô mở ngoặc kép: thiếu dấu ngoặc kép đóng?",
                        record->first_line, record->last_line);
      }
      unreadable.add({record->first_line, record->last_line, std::move(read.why)});
    }
  }

  // Whether libcsv stopped before the end of the text.
  bool failed() const { return records_.failed(); }

  UnreadableLines unreadable;

 private:
  std::optional<FoundHeader> header_;
  StatementRecords records_;
};

// What tells one transaction of an account from another: its date, both amounts, description and balance after it.
using TransactionKey = std::tuple<std::string, double, double, std::string, double>;

TransactionKey key_of(const StatementLine& line) {
  return {line.ngay_gd, line.phat_sinh_no, line.phat_sinh_co, line.dien_giai, line.so_du};
}

size_t hash_of(const TransactionKey& key) {
  const auto& [day, paid_out, received, description, balance] = key;
  return std::hash<std::string>{}(
      fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}", day, paid_out, received, balance, description));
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

std::string statement_too_large_text(std::size_t bytes) {
  // Tenths of a megabyte of 2^20 bytes, rounded up (one just past the limit never reads as the limit itself), with
  // the Vietnamese decimal comma ("40,5").
  const size_t tenths = (bytes * 10 + (size_t{1} << 20) - 1) >> 20;
  std::string size = fmt::format("{}.{}", tenths / 10, tenths % 10);
  if (size.ends_with(".0")) size.resize(size.size() - 2);
  for (char& c : size) c = c == '.' ? ',' : c;
  return fmt::format("Nội dung file sao kê quá lớn: {} MB, tối đa {} MB; hãy chia nhỏ file rồi nạp từng phần", size,
                     kMaxStatementBytes >> 20);
}

Result<records::ApiReply<StatementImportResult>> ke_toan_import_sao_ke_ngan_hang(db::Pool& pool,
                                                                                 const ImportSaoKeInput& input) {
  using Reply = records::ApiReply<StatementImportResult>;
  const std::string_view text = input.csv_content;
  if (text.empty()) return Reply::failure(Err::invalid_input(kEmptyStatementText));
  if (text.size() > kMaxStatementBytes)
    return Reply::failure(Err::invalid_input(statement_too_large_text(text.size())));

  const std::string_view statement = without_mark(text);
  std::optional<FoundHeader> header = find_header(statement);
  if (!header) {
    if (auto unknown = unknown_header(statement)) {
      return Reply::failure(Err::invalid_input(unknown_header_text(*unknown)));
    }
  }

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // Read under the write lock, so two imports of one statement at once still store it once.
  auto stored = stored_transactions(**conn, input.mst, input.so_tai_khoan);
  if (!stored) return stored.err();

  auto batch_insert = (*conn)->prepare(insert_sql(kBatchRows));
  if (!batch_insert) return batch_insert.err();
  auto single_insert = (*conn)->prepare(insert_sql(1));
  if (!single_insert) return single_insert.err();

  // The lines go in as they are read, kBatchRows at a time: what a statement costs beside its text is one batch and
  // a hash of each line stored, whatever its length.
  StatementReader reader(statement, std::move(header));
  std::vector<StatementLine> batch;
  batch.reserve(kBatchRows);
  std::vector<size_t> hashes;  // of the lines stored, to tell how many of them equal another
  size_t read = 0;
  int32_t skipped = 0;
  while (std::optional<StatementLine> line = reader.next()) {
    ++read;
    TransactionKey key = key_of(*line);
    if (auto it = stored->find(key); it != stored->end() && it->second > 0) {
      --it->second;
      ++skipped;
      continue;
    }
    hashes.push_back(hash_of(key));
    batch.push_back(std::move(*line));
    if (batch.size() == kBatchRows) {
      if (auto st = insert_rows(*batch_insert, input, batch); !st) return st.err();
      batch.clear();
    }
  }
  if (reader.failed()) return Reply::failure(Err::failed(kStatementNotReadText));
  const UnreadableLines& unreadable = reader.unreadable;
  // Nothing read is no success: nothing is written, and the reply says what was found instead.
  if (read == 0) {
    return Reply::failure(Err::invalid_input(unreadable.empty()
                                                 ? std::string(kNoTransactionText)
                                                 : std::string(kNothingReadText) + unreadable_text(unreadable)));
  }
  std::vector<StatementLine> one(1);
  for (StatementLine& row : batch) {
    one[0] = std::move(row);
    if (auto st = insert_rows(*single_insert, input, one); !st) return st.err();
  }
  // Lines equal in everything stored: a hash shared by two lines (equal lines share theirs) is counted as such.
  std::sort(hashes.begin(), hashes.end());
  int32_t identical = 0;
  for (size_t i = 0; i < hashes.size();) {
    size_t j = i + 1;
    while (j < hashes.size() && hashes[j] == hashes[i]) ++j;
    if (j - i > 1) identical += static_cast<int32_t>(j - i);
    i = j;
  }
  if (auto committed = tx->commit(); !committed) return committed.err();

  const auto imported = static_cast<int32_t>(hashes.size());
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
