#include "banking/statement_lines.h"

#include <fmt/format.h>

#include <cmath>

#include "banking/amount.h"
#include "core/dates.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "records/schema.h"

namespace sokara::banking {

namespace {

std::string_view strip_quotes(std::string_view field) {
  while (!field.empty() && field.front() == '"') field.remove_prefix(1);
  while (!field.empty() && field.back() == '"') field.remove_suffix(1);
  return field;
}

// Words whose presence in the first field marks a line of column titles ("Ngày GD", "Date", "STT", "No.").
bool is_header(std::string_view first_field) {
  const std::string lower = to_lower_full(first_field);
  for (std::string_view word : {"ngày", "date", "stt", "no"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// The fields of one line, split at the separator it uses: a tab, else ";", else commas outside quotes.
std::vector<std::string> split_line(std::string_view line) {
  if (line.find('\t') != std::string_view::npos) return tach_cot_theo_ky_tu(line, '\t');
  if (line.find(';') != std::string_view::npos) return tach_cot_theo_ky_tu(line, ';');
  return tach_cot_csv(line);
}

// What each column name of a header means. The names are as fold_case_and_marks gives them.
enum class Column { Date, Reference, Description, Debit, Credit, Balance, Amount };

struct ColumnName {
  std::string_view name;
  Column column;
};

constexpr ColumnName kColumnNames[] = {
    {"ngay", Column::Date},
    {"ngay gd", Column::Date},
    {"ngay giao dich", Column::Date},
    {"ngay hach toan", Column::Date},
    {"ngay ghi so", Column::Date},
    {"ngay chung tu", Column::Date},
    {"ngay ct", Column::Date},
    {"ngay hieu luc", Column::Date},
    {"date", Column::Date},
    {"transaction date", Column::Date},
    {"txn date", Column::Date},
    {"posting date", Column::Date},
    {"value date", Column::Date},
    {"effective date", Column::Date},
    {"so ct", Column::Reference},
    {"so chung tu", Column::Reference},
    {"so tham chieu", Column::Reference},
    {"ma tham chieu", Column::Reference},
    {"ma gd", Column::Reference},
    {"ma giao dich", Column::Reference},
    {"so but toan", Column::Reference},
    {"reference", Column::Reference},
    {"reference no", Column::Reference},
    {"ref", Column::Reference},
    {"ref no", Column::Reference},
    {"transaction no", Column::Reference},
    {"transaction id", Column::Reference},
    {"dien giai", Column::Description},
    {"noi dung", Column::Description},
    {"noi dung giao dich", Column::Description},
    {"noi dung chi tiet", Column::Description},
    {"chi tiet", Column::Description},
    {"mo ta", Column::Description},
    {"description", Column::Description},
    {"details", Column::Description},
    {"transaction details", Column::Description},
    {"transactions in detail", Column::Description},
    {"narrative", Column::Description},
    {"remarks", Column::Description},
    {"no", Column::Debit},
    {"ghi no", Column::Debit},
    {"phat sinh no", Column::Debit},
    {"so tien no", Column::Debit},
    {"so tien ghi no", Column::Debit},
    {"rut", Column::Debit},
    {"rut ra", Column::Debit},
    {"rut tien", Column::Debit},
    {"tien ra", Column::Debit},
    {"chi", Column::Debit},
    {"debit", Column::Debit},
    {"debit amount", Column::Debit},
    {"withdrawal", Column::Debit},
    {"withdrawals", Column::Debit},
    {"money out", Column::Debit},
    {"co", Column::Credit},
    {"ghi co", Column::Credit},
    {"phat sinh co", Column::Credit},
    {"so tien co", Column::Credit},
    {"so tien ghi co", Column::Credit},
    {"gui", Column::Credit},
    {"gui vao", Column::Credit},
    {"gui tien", Column::Credit},
    {"tien vao", Column::Credit},
    {"thu", Column::Credit},
    {"credit", Column::Credit},
    {"credit amount", Column::Credit},
    {"deposit", Column::Credit},
    {"deposits", Column::Credit},
    {"money in", Column::Credit},
    {"so du", Column::Balance},
    {"so du cuoi", Column::Balance},
    {"so du sau giao dich", Column::Balance},
    {"so du tai khoan", Column::Balance},
    {"balance", Column::Balance},
    {"running balance", Column::Balance},
    {"closing balance", Column::Balance},
    {"available balance", Column::Balance},
    {"so tien", Column::Amount},
    {"so tien giao dich", Column::Amount},
    {"amount", Column::Amount},
    {"transaction amount", Column::Amount},
};

// One name of a field as the table above spells it: without what stands in brackets (a unit), its punctuation as
// blanks, its blanks single.
std::string plain_name(std::string_view part) {
  std::string out;
  int depth = 0;
  for (char c : part) {
    if (c == '(' || c == '[') ++depth;
    if (depth == 0) {
      const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
      if (word) {
        out += c;
      } else if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    }
    if ((c == ')' || c == ']') && depth > 0) --depth;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What a header field names: the first of its names ("Ghi nợ / Debit" has two) that the table knows. "No." and
// "No" followed by a mark are a row number, not "Nợ".
std::optional<Column> column_of(std::string_view field) {
  const std::string folded = fold_case_and_marks(trim_unicode_space(field));
  size_t start = 0;
  for (;;) {
    const size_t end = folded.find_first_of("/|", start);
    const std::string_view part = std::string_view(folded).substr(start, end == std::string::npos ? end : end - start);
    const std::string name = plain_name(part);
    const std::string_view written = trim_unicode_space(part);
    const bool row_number = written.starts_with("no.") || written.starts_with("no#");
    for (const ColumnName& known : kColumnNames) {
      if (!row_number && known.name == name) return known.column;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

// The amount in `field`, or why it does not read ("số tiền \"x\" không đọc được").
std::optional<double> amount_in(const std::string& field) { return read_statement_amount(field); }

std::string shown(const std::string& field) { return "\"" + clip_utf8(field, 40) + "\""; }

// The longest description and reference a transaction keeps: what a person would write, as for every stored text.
constexpr size_t kMaxDescriptionChars = records::kDescriptionChars;
constexpr size_t kMaxReferenceChars = records::kNumberChars;

// A line of a transaction whose fields have been placed: the money, the date and the texts checked, the row filled.
struct PlacedFields {
  const std::string* date = nullptr;
  const std::string* description = nullptr;
  const std::string* reference = nullptr;
  const std::string* paid_out = nullptr;  // with `received`: both amounts as read, signs kept
  const std::string* received = nullptr;
  const std::string* signed_amount = nullptr;  // else one signed amount
  const std::string* balance = nullptr;
};

LineReading read_placed(const PlacedFields& f) {
  using Kind = LineReading::Kind;
  LineReading read;
  const auto unreadable = [&read](std::string why) {
    read.kind = Kind::Unreadable;
    read.why = std::move(why);
    return read;
  };
  StatementLine& row = read.row;
  if (f.signed_amount) {
    const std::optional<double> value = amount_in(*f.signed_amount);
    if (!value) return unreadable("số tiền " + shown(*f.signed_amount) + " không đọc được");
    (*value < 0 ? row.phat_sinh_no : row.phat_sinh_co) = std::fabs(*value);
  } else {
    for (const auto& [field, out] :
         {std::pair{f.paid_out, &row.phat_sinh_no}, std::pair{f.received, &row.phat_sinh_co}}) {
      if (!field) continue;
      const std::optional<double> value = amount_in(*field);
      if (!value) return unreadable("số tiền " + shown(*field) + " không đọc được");
      *out = *value;
    }
  }
  if (f.balance) {
    const std::optional<double> value = amount_in(*f.balance);
    if (!value) return unreadable("số dư " + shown(*f.balance) + " không đọc được");
    row.so_du = *value;
  }
  if (row.phat_sinh_no == 0 && row.phat_sinh_co == 0) return {};
  auto day = f.date ? doc_ngay_sao_ke(*f.date) : std::nullopt;
  if (!day) {
    return unreadable("ngày " + shown(f.date ? *f.date : std::string()) +
                      " không phải một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd");
  }
  row.ngay_gd = std::move(*day);
  if (f.description) {
    if (utf8_first_chars(*f.description, kMaxDescriptionChars).size() < f.description->size()) {
      return unreadable(fmt::format("diễn giải dài hơn {} ký tự", kMaxDescriptionChars));
    }
    row.dien_giai = *f.description;
  }
  if (f.reference && !f.reference->empty()) {
    if (utf8_first_chars(*f.reference, kMaxReferenceChars).size() < f.reference->size()) {
      return unreadable("số chứng từ " + shown(*f.reference) + fmt::format(" dài hơn {} ký tự", kMaxReferenceChars));
    }
    row.so_chung_tu = *f.reference;
  }
  read.kind = Kind::Transaction;
  return read;
}

}  // namespace

std::vector<std::string> tach_cot_theo_ky_tu(std::string_view line, char separator) {
  line = trim_unicode_space(line);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(separator, start);
    const std::string_view field = line.substr(start, end == std::string_view::npos ? line.npos : end - start);
    fields.emplace_back(strip_quotes(trim_unicode_space(field)));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

std::vector<std::string> tach_cot_csv(std::string_view line) {
  line = trim_unicode_space(line);
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back(trim_unicode_space(current));
      current.clear();
    } else {
      current += c;
    }
  }
  fields.emplace_back(trim_unicode_space(current));
  return fields;
}

std::optional<std::string> doc_ngay_sao_ke(std::string_view text) {
  text = trim_unicode_space(text);
  if (text.empty()) return std::nullopt;
  for (DateForm form : {DateForm::DayMonthYearSlash, DateForm::YearMonthDay, DateForm::DayMonthYearDash}) {
    if (auto date = parse_date(text, form)) return iso_date(*date);
  }
  return std::nullopt;
}

namespace {

// A line longer than this is no line of a transaction: it is said to be unreadable before it is split or read.
constexpr size_t kMaxLineBytes = size_t{64} << 10;

std::optional<LineReading> too_long(std::string_view line) {
  if (line.size() <= kMaxLineBytes) return std::nullopt;
  LineReading read;
  read.kind = LineReading::Kind::Unreadable;
  read.why = fmt::format("dòng dài {} byte, quá {} KiB của một dòng giao dịch", line.size(), kMaxLineBytes >> 10);
  return read;
}

}  // namespace

LineReading read_statement_line(std::string_view line) {
  line = trim_unicode_space(line);
  if (line.empty()) return {};
  if (auto long_line = too_long(line)) return *long_line;
  const std::vector<std::string> fields = split_line(line);
  const size_t n = fields.size();
  if (n < 3 || is_header(fields[0])) return {};
  // Field 1 is the date; then by the number of fields (field 2 of 4 or more is not used).
  PlacedFields placed{.date = &fields[0]};
  if (n <= 4) {
    placed.description = &fields[n - 2];
    placed.signed_amount = &fields[n - 1];
  } else {
    placed.description = &fields[2];
    placed.paid_out = &fields[3];
    placed.received = &fields[4];
    if (n >= 6) placed.balance = &fields[5];
  }
  return read_placed(placed);
}

std::optional<StatementColumns> read_statement_header(std::string_view line) {
  line = trim_unicode_space(line);
  if (line.empty() || line.size() > kMaxLineBytes) return std::nullopt;
  const std::vector<std::string> fields = split_line(line);
  if (fields.size() < 2) return std::nullopt;
  StatementColumns columns;
  columns.fields = fields.size();
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::optional<Column> column = column_of(fields[i]);
    if (!column) continue;
    std::optional<size_t>* place = nullptr;
    switch (*column) {
      case Column::Date:
        place = &columns.date;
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
    }
    if (!*place) *place = i;
  }
  if (!columns.date || !(columns.debit || columns.credit || columns.amount)) return std::nullopt;
  return columns;
}

LineReading read_statement_line(std::string_view line, const StatementColumns& columns) {
  line = trim_unicode_space(line);
  if (line.empty()) return {};
  if (auto long_line = too_long(line)) return *long_line;
  const std::vector<std::string> fields = split_line(line);
  const size_t n = fields.size();
  if (n < 3) return {};
  // The header again (a statement printed page by page repeats it) reads as no transaction: it is set aside.
  const auto unless_header = [line](LineReading read) {
    return read.kind == LineReading::Kind::Unreadable && read_statement_header(line) ? LineReading{} : read;
  };
  // Fields past the header's, when they hold nothing, are the bank's trailing separators.
  size_t used = n;
  while (used > columns.fields && fields[used - 1].empty()) --used;
  if (used != columns.fields) {
    LineReading read;
    read.kind = LineReading::Kind::Unreadable;
    read.why = fmt::format(
        "có {} cột trong khi dòng tiêu đề có {} cột (dấu phân cách trong một ô không đặt trong "
        "ngoặc kép?)",
        n, columns.fields);
    return unless_header(std::move(read));
  }
  const auto at = [&fields](const std::optional<size_t>& column) {
    return column ? &fields[*column] : static_cast<const std::string*>(nullptr);
  };
  PlacedFields placed{.date = at(columns.date),
                      .description = at(columns.description),
                      .reference = at(columns.reference),
                      .balance = at(columns.balance)};
  // Money paid out and received in columns of their own, else one signed amount. A lone column of one side beside
  // a signed amount ("No." of a row number read as "Nợ") is taken for the signed amount.
  const bool both_sides = columns.debit && columns.credit;
  if (both_sides || ((columns.debit || columns.credit) && !columns.amount)) {
    placed.paid_out = at(columns.debit);
    placed.received = at(columns.credit);
  } else {
    placed.signed_amount = at(columns.amount);
  }
  return unless_header(read_placed(placed));
}

}  // namespace sokara::banking
