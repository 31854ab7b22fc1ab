/*
 * Recognises the column header of a bank statement and finds which field holds the date, the
 * reference, the money and so on. column_of folds a header field and looks it up as an exact name
 * in kColumnNames, whole or in parts; columns_from turns those meanings into field positions and
 * refuses a header without a date or money. The header may stand on one row or on two, where an
 * upper cell can head several lower ones. read_side and plain_words put their text through the
 * same folding and plain_name, so it can be compared with names spelled the same way. Nothing is
 * kept between calls.
 */
#include "banking/statement_header.h"

#include <algorithm>

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::banking {

namespace {

// What a column name means.
enum class Column { Date, ValueDate, Reference, Description, Debit, Credit, Balance, Amount, Side };

// A pair of the lookup table. Several names may share one column, and the match is on the whole
// name, so "so tien" (Amount) and "so tien no" (Debit) do not get in each other's way.
struct ColumnName {
  // Must be spelled exactly as plain_name would return it: an entry with a capital, a mark, a
  // slash or a double blank would never be found.
  std::string_view name;
  Column column;
};

// The names banks print, as plain_name gives them (lower case, no marks, "đ" as "d", punctuation as one blank).
constexpr ColumnName kColumnNames[] = {
    // The day of the transaction or of its posting.
    {"ngay", Column::Date},
    {"ngay gd", Column::Date},
    {"ngay giao dich", Column::Date},
    {"ngay thuc hien", Column::Date},
    {"ngay hach toan", Column::Date},
    {"ngay ghi so", Column::Date},
    {"ngay chung tu", Column::Date},
    {"ngay ct", Column::Date},
    {"ngay gio", Column::Date},
    {"ngay gio giao dich", Column::Date},
    {"thoi gian", Column::Date},
    {"thoi gian giao dich", Column::Date},
    {"thoi gian gd", Column::Date},
    {"date", Column::Date},
    {"transaction date", Column::Date},
    {"trans date", Column::Date},
    {"txn date", Column::Date},
    {"tran date", Column::Date},
    {"posting date", Column::Date},
    {"post date", Column::Date},
    {"booking date", Column::Date},
    {"date time", Column::Date},
    {"transaction time", Column::Date},
    // The value date.
    {"ngay hieu luc", Column::ValueDate},
    {"ngay gia tri", Column::ValueDate},
    {"value date", Column::ValueDate},
    {"effective date", Column::ValueDate},
    // The bank's reference of the transaction.
    {"so ct", Column::Reference},
    {"so chung tu", Column::Reference},
    {"so tham chieu", Column::Reference},
    {"ma tham chieu", Column::Reference},
    {"so ref", Column::Reference},
    {"ma gd", Column::Reference},
    {"ma giao dich", Column::Reference},
    {"so gd", Column::Reference},
    {"so giao dich", Column::Reference},
    {"so but toan", Column::Reference},
    {"reference", Column::Reference},
    {"reference no", Column::Reference},
    {"reference number", Column::Reference},
    {"ref", Column::Reference},
    {"ref no", Column::Reference},
    {"transaction no", Column::Reference},
    {"transaction number", Column::Reference},
    {"transaction id", Column::Reference},
    {"trans no", Column::Reference},
    {"txn no", Column::Reference},
    {"txn id", Column::Reference},
    {"doc no", Column::Reference},
    // What the transaction was.
    {"dien giai", Column::Description},
    {"dien giai giao dich", Column::Description},
    {"noi dung", Column::Description},
    {"noi dung giao dich", Column::Description},
    {"noi dung chi tiet", Column::Description},
    {"noi dung thanh toan", Column::Description},
    {"chi tiet", Column::Description},
    {"chi tiet giao dich", Column::Description},
    {"mo ta", Column::Description},
    {"mo ta giao dich", Column::Description},
    {"description", Column::Description},
    {"transaction description", Column::Description},
    {"details", Column::Description},
    {"transaction details", Column::Description},
    {"transactions in detail", Column::Description},
    {"narrative", Column::Description},
    {"remarks", Column::Description},
    {"remark", Column::Description},
    {"content", Column::Description},
    {"memo", Column::Description},
    {"particulars", Column::Description},
    // Money paid out of the account.
    {"no", Column::Debit},
    {"ghi no", Column::Debit},
    {"phat sinh no", Column::Debit},
    {"ps no", Column::Debit},
    {"so tien no", Column::Debit},
    {"so tien ghi no", Column::Debit},
    {"so tien phat sinh no", Column::Debit},
    {"rut", Column::Debit},
    {"rut ra", Column::Debit},
    {"rut tien", Column::Debit},
    {"so tien rut", Column::Debit},
    {"tien rut", Column::Debit},
    {"tien ra", Column::Debit},
    {"chi", Column::Debit},
    {"chi ra", Column::Debit},
    {"tien chi", Column::Debit},
    {"so tien chi", Column::Debit},
    {"giam", Column::Debit},
    {"phat sinh giam", Column::Debit},
    {"so tien giam", Column::Debit},
    {"debit", Column::Debit},
    {"debits", Column::Debit},
    {"debit amount", Column::Debit},
    {"dr", Column::Debit},
    {"dr amount", Column::Debit},
    {"withdrawal", Column::Debit},
    {"withdrawals", Column::Debit},
    {"withdrawal amount", Column::Debit},
    {"money out", Column::Debit},
    {"paid out", Column::Debit},
    // Money received.
    {"co", Column::Credit},
    {"ghi co", Column::Credit},
    {"phat sinh co", Column::Credit},
    {"ps co", Column::Credit},
    {"so tien co", Column::Credit},
    {"so tien ghi co", Column::Credit},
    {"so tien phat sinh co", Column::Credit},
    {"gui", Column::Credit},
    {"gui vao", Column::Credit},
    {"gui tien", Column::Credit},
    {"so tien gui", Column::Credit},
    {"tien gui", Column::Credit},
    {"tien vao", Column::Credit},
    {"thu", Column::Credit},
    {"thu vao", Column::Credit},
    {"tien thu", Column::Credit},
    {"so tien thu", Column::Credit},
    {"tang", Column::Credit},
    {"phat sinh tang", Column::Credit},
    {"so tien tang", Column::Credit},
    {"nop", Column::Credit},
    {"nop tien", Column::Credit},
    {"so tien nop", Column::Credit},
    {"credit", Column::Credit},
    {"credits", Column::Credit},
    {"credit amount", Column::Credit},
    {"cr", Column::Credit},
    {"cr amount", Column::Credit},
    {"deposit", Column::Credit},
    {"deposits", Column::Credit},
    {"deposit amount", Column::Credit},
    {"money in", Column::Credit},
    {"paid in", Column::Credit},
    // The balance after the transaction.
    {"so du", Column::Balance},
    {"so du cuoi", Column::Balance},
    {"so du cuoi ky", Column::Balance},
    {"so du sau gd", Column::Balance},
    {"so du sau giao dich", Column::Balance},
    {"so du tai khoan", Column::Balance},
    {"so du kha dung", Column::Balance},
    {"balance", Column::Balance},
    {"running balance", Column::Balance},
    {"closing balance", Column::Balance},
    {"available balance", Column::Balance},
    {"ledger balance", Column::Balance},
    {"account balance", Column::Balance},
    {"balance after", Column::Balance},
    // One amount, signed or beside a marker of its side.
    {"so tien", Column::Amount},
    {"so tien giao dich", Column::Amount},
    {"so tien gd", Column::Amount},
    {"so tien phat sinh", Column::Amount},
    {"phat sinh", Column::Amount},
    {"so phat sinh", Column::Amount},
    {"gia tri", Column::Amount},
    {"gia tri giao dich", Column::Amount},
    {"tien", Column::Amount},
    {"amount", Column::Amount},
    {"transaction amount", Column::Amount},
    {"txn amount", Column::Amount},
    // The side of that amount.
    {"no co", Column::Side},
    {"co no", Column::Side},
    {"n c", Column::Side},
    {"d c", Column::Side},
    {"c d", Column::Side},
    {"dr cr", Column::Side},
    {"cr dr", Column::Side},
    {"loai", Column::Side},
    {"loai gd", Column::Side},
    {"loai giao dich", Column::Side},
    {"tinh chat", Column::Side},
    {"type", Column::Side},
    {"transaction type", Column::Side},
    {"debit credit", Column::Side},
    {"credit debit", Column::Side},
};

// One name as the table spells it: folded, without what stands in brackets (a unit), its punctuation as blanks,
// its blanks single.
std::string plain_name(std::string_view folded) {
  std::string out;
  // Counts open brackets, so nested ones are left out as a whole. A bracket that is never closed
  // drops the rest of the text.
  int depth = 0;
  for (char c : folded) {
    // The depth goes up before the test below and comes down after it, so neither bracket of a
    // pair is written: "so tien (vnd)" gives "so tien " and, once the end is trimmed, "so tien".
    if (c == '(' || c == '[') ++depth;
    if (depth == 0) {
      // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are kept, so a character the
      // folding left alone makes the name unknown rather than shortening it into another one. The
      // cast is needed because plain char may be signed.
      const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
      if (word) {
        out += c;
      } else if (!out.empty() && out.back() != ' ') {
        // A blank is added only after a word, which keeps the result free of leading and double
        // blanks: "n / c" becomes "n c".
        out += ' ';
      }
    }
    if ((c == ')' || c == ']') && depth > 0) --depth;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Exact search through the table. An empty name finds nothing, since no entry is empty.
std::optional<Column> known(std::string_view name) {
  for (const ColumnName& entry : kColumnNames) {
    if (entry.name == name) return entry.column;
  }
  return std::nullopt;
}

// What one name (folded) means. "No." and "No" followed by "#" are a row number, not "Nợ".
std::optional<Column> column_of_name(std::string_view folded) {
  const std::string_view written = trim_unicode_space(folded);
  // Tested before plain_name, which would turn "no." into "no", the table's name for money paid
  // out. The test is on the start of the text, so "no. ct" is left unknown as well.
  if (written.starts_with("no.") || written.starts_with("no#")) return std::nullopt;
  return known(plain_name(written));
}

// What a header field names: the whole of it when the table knows it; else its names split at "/" or "|", two
// names of the two sides making a marker column ("Ghi nợ/Ghi có") and otherwise the first known one counting
// ("Ghi nợ / Debit"). "+/-" marks the side too.
std::optional<Column> column_of(std::string_view field) {
  const std::string folded = fold_case_and_marks(trim_unicode_space(field));
  const std::string_view trimmed = trim_unicode_space(folded);
  // Has to come before the lookups: plain_name keeps neither sign, so nothing would be left to
  // look up.
  if (trimmed == "+/-" || trimmed == "-/+") return Column::Side;
  // The whole field goes first because a slash need not separate two names: "d/c" is the entry "d
  // c", and "ngay (dd/mm/yyyy)" is "ngay" once its bracket is dropped.
  if (auto whole = column_of_name(folded)) return whole;
  std::optional<Column> first;
  bool paid_out = false;
  bool received = false;
  size_t start = 0;
  for (;;) {
    const size_t end = folded.find_first_of("/|", start);
    // With no separator left, the count is npos and substr takes everything to the end. The part
    // is a view into `folded`, which outlives the loop.
    const std::string_view part = std::string_view(folded).substr(start, end == std::string::npos ? end : end - start);
    if (auto column = column_of_name(part)) {
      // Later parts do not replace the first known one, but they still count towards the two flags
      // below: "ghi no/debit" sets only paid_out and stays Debit, while "ghi no/ghi co" sets both
      // and becomes Side.
      if (!first) first = column;
      paid_out |= *column == Column::Debit;
      received |= *column == Column::Credit;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (paid_out && received) return Column::Side;
  return first;
}

// The place of each column from the meaning of each field; none without a date and a column of money.
std::optional<StatementColumns> columns_from(const std::vector<std::optional<Column>>& meaning) {
  StatementColumns columns;
  for (size_t i = 0; i < meaning.size(); ++i) {
    if (!meaning[i]) continue;
    // The switch has a case for each Column value. A value added to the enum needs a case here
    // too, or this stays null and is dereferenced below.
    std::optional<size_t>* place = nullptr;
    switch (*meaning[i]) {
      case Column::Date:
        place = &columns.date;
        break;
      case Column::ValueDate:
        place = &columns.value_date;
        break;
      case Column::Reference:
        place = &columns.reference;
        break;
      case Column::Description:
        place = &columns.description;
        break;
      case Column::Debit:
        place = &columns.debit;
        break;
      case Column::Credit:
        place = &columns.credit;
        break;
      case Column::Balance:
        place = &columns.balance;
        break;
      case Column::Amount:
        place = &columns.amount;
        break;
      case Column::Side:
        place = &columns.side;
        break;
    }
    // The first field of a meaning wins. With "Ngày giao dịch" in field 0 and "Ngày hạch toán" in
    // field 1, both Date, the date column is 0.
    if (!*place) *place = i;
  }
  // A value date is enough in place of a date, and one column of money is enough. A balance or a
  // side marker alone does not count as money, so a row naming only "Ngày" and "Số dư" is no
  // header.
  if (!(columns.date || columns.value_date) || !(columns.debit || columns.credit || columns.amount)) {
    return std::nullopt;
  }
  return columns;
}

// Fields up to the last that is not empty: the empty cells an Excel sheet leaves after its last column are none.
size_t used_fields(const std::vector<std::string>& fields) {
  // Only trailing fields are dropped; empty ones in between still count, so that an index stays
  // the position in the row. A field holding just blanks is not empty here.
  size_t n = fields.size();
  while (n > 0 && fields[n - 1].empty()) --n;
  return n;
}

bool has_digit(std::string_view text) { return text.find_first_of("0123456789") != std::string_view::npos; }

}  // namespace

std::optional<StatementColumns> read_statement_header(const std::vector<std::string>& fields) {
  const size_t n = used_fields(fields);
  // A date and money need two different fields, as each field gets one meaning, so a shorter row
  // could not pass columns_from anyway.
  if (n < 2) return std::nullopt;
  std::vector<std::optional<Column>> meaning(n);
  for (size_t i = 0; i < n; ++i) meaning[i] = column_of(fields[i]);
  auto columns = columns_from(meaning);
  // The width leaves out trailing empty fields, so it can be smaller than the size of the row
  // given.
  if (columns) columns->fields = n;
  return columns;
}

// Reads a header printed on two rows. With "Ngày", "Phát sinh", "", "Số dư" over "", "Nợ", "Có",
// "", the fields become Date, Debit, Credit and Balance: "Phát sinh" is carried over to "Có",
// giving "phat sinh co".
std::optional<StatementColumns> read_statement_header(const std::vector<std::string>& upper,
                                                      const std::vector<std::string>& lower) {
  const size_t n = std::max(used_fields(upper), used_fields(lower));
  if (n < 2) return std::nullopt;
  // The rows may differ in length; a position past the end of the shorter one reads as empty.
  const auto cell = [](const std::vector<std::string>& row, size_t i) -> std::string_view {
    return i < row.size() ? std::string_view(row[i]) : std::string_view();
  };
  std::vector<std::optional<Column>> meaning(n);
  std::string_view spanning;  // the upper cell that heads the lower cells from its own to the right
  for (size_t i = 0; i < n; ++i) {
    std::string_view top = cell(upper, i);
    const std::string_view bottom = cell(lower, i);
    if (!top.empty()) {
      // An upper cell with nothing below it is a column of its own and heads nothing to its right,
      // so the heading carried so far is dropped.
      spanning = bottom.empty() ? std::string_view() : top;
    } else if (!bottom.empty()) {
      top = spanning;
    } else {
      // A position empty in both rows ends the span, so a heading does not reach across a gap.
      spanning = {};
    }
    if (top.empty() || bottom.empty()) {
      // With one name there is nothing to join. If both cells are empty, the lookup of empty text
      // gives no meaning.
      meaning[i] = column_of(top.empty() ? bottom : top);
      continue;
    }
    // "Phát sinh" over "Nợ" is "Phát sinh nợ"; a pair the table does not know as one takes the lower name, then
    // the upper one ("Giao dịch" over "Nợ": paid out).
    meaning[i] = column_of(std::string(top) + " " + std::string(bottom));
    // The lower name is tried before the upper one because it tends to be the narrower: for "Phát
    // sinh" over "Debit" the pair is unknown, "Debit" gives Debit, and "Phát sinh" alone would
    // have given Amount.
    if (!meaning[i]) meaning[i] = column_of(bottom);
    if (!meaning[i]) meaning[i] = column_of(top);
  }
  auto columns = columns_from(meaning);
  if (columns) columns->fields = n;
  return columns;
}

// Looser than read_statement_header: one known name is enough, and neither a date nor money is
// asked for. A digit in any field rules the row out, even beside known names, as dates, amounts
// and column numbers carry digits.
bool is_column_name_row(const std::vector<std::string>& fields) {
  bool named = false;
  for (const std::string& field : fields) {
    if (has_digit(field)) return false;
    named |= !field.empty() && column_of(field).has_value();
  }
  return named;
}

// Brackets and punctuation go as they do for header names: "Số dư cuối kỳ (VND)" gives "so du cuoi
// ky".
std::string plain_words(std::string_view text) { return plain_name(fold_case_and_marks(trim_unicode_space(text))); }

// Reads the marker in a cell, whereas Column::Side names the column such markers stand in. The
// whole text must be one of the words below; anything else, empty text included, gives no side.
std::optional<Side> read_side(std::string_view text) {
  const std::string folded = fold_case_and_marks(trim_unicode_space(text));
  const std::string_view trimmed = trim_unicode_space(folded);
  // The signs are compared before plain_name, which would reduce either to empty text.
  if (trimmed == "-") return Side::PaidOut;
  if (trimmed == "+") return Side::Received;
  // Goes straight to plain_name, without column_of_name's exception for row numbers, so "No." in a
  // cell reads as "no", paid out.
  const std::string name = plain_name(trimmed);
  for (std::string_view out : {"d", "dr", "n", "no", "ghi no", "debit", "chi", "rut", "withdrawal", "out"}) {
    if (name == out) return Side::PaidOut;
  }
  for (std::string_view in : {"c", "cr", "co", "ghi co", "credit", "thu", "gui", "deposit", "in"}) {
    if (name == in) return Side::Received;
  }
  return std::nullopt;
}

}  // namespace sokara::banking
