#include "banking/statement_lines.h"

#include <fmt/format.h>

#include <cmath>

#include "banking/amount.h"
#include "banking/statement_records.h"
#include "core/dates.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "records/schema.h"

namespace sokara::banking {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits from `pos` on, at most `most` of them: how many.
size_t digits_at(std::string_view text, size_t pos, size_t most) {
  size_t n = 0;
  while (pos + n < text.size() && n < most && is_digit(text[pos + n])) ++n;
  return n;
}

// The length of the date written at the start of `text` (d/m/yyyy, yyyy-m-d, d-m-yyyy, a real day or not), or 0.
size_t date_length(std::string_view text) {
  const size_t first = digits_at(text, 0, 4);
  if (first == 0 || first >= text.size()) return 0;
  const char mark = text[first];
  if (mark != '/' && mark != '-') return 0;
  const size_t second = digits_at(text, first + 1, 2);
  if (second == 0 || first + 1 + second >= text.size() || text[first + 1 + second] != mark) return 0;
  const size_t third_at = first + 2 + second;
  const size_t third = digits_at(text, third_at, 4);
  // The year comes first (four digits) or last (four digits); a day and a month take one or two.
  const bool year_first = first == 4 && third >= 1 && third <= 2;
  const bool year_last = first <= 2 && third == 4;
  if (!year_first && !year_last) return 0;
  return third_at + third;
}

// Whether `text` is a time of day: H:MM or HH:MM, seconds and their fraction optional, then "AM"/"PM" optional.
bool is_time_of_day(std::string_view text) {
  const size_t hours = digits_at(text, 0, 2);
  if (hours == 0 || hours >= text.size() || text[hours] != ':') return false;
  size_t pos = hours + 1;
  if (digits_at(text, pos, 2) != 2) return false;
  const int hour = std::stoi(std::string(text.substr(0, hours)));
  const int minute = std::stoi(std::string(text.substr(pos, 2)));
  pos += 2;
  int second = 0;
  if (pos < text.size() && text[pos] == ':') {
    if (digits_at(text, pos + 1, 2) != 2) return false;
    second = std::stoi(std::string(text.substr(pos + 1, 2)));
    pos += 3;
    if (pos < text.size() && text[pos] == '.') {
      const size_t fraction = digits_at(text, pos + 1, 9);
      if (fraction == 0) return false;
      pos += 1 + fraction;
    }
  }
  std::string_view rest = trim_unicode_space(text.substr(pos));
  bool twelve = false;
  if (rest == "AM" || rest == "PM" || rest == "am" || rest == "pm" || rest == "SA" || rest == "CH") {
    twelve = true;
    rest = {};
  }
  if (!rest.empty()) return false;
  return minute <= 59 && second <= 59 && (twelve ? hour >= 1 && hour <= 12 : hour <= 23);
}

// The date part of a date written with its time: the text before the time, or none when what follows the date is
// no time. A date alone is its own date part.
std::optional<std::string_view> date_part(std::string_view text) {
  const size_t length = date_length(text);
  if (length == 0 || length == text.size()) return text;
  std::string_view rest = text.substr(length);
  if (rest.front() == 'T') {
    rest.remove_prefix(1);
  } else {
    const size_t blanks = unicode_space_length(rest);
    if (blanks == 0) return text;  // something glued to the date: the whole text is read as the date, and fails
    rest.remove_prefix(blanks);
  }
  if (!is_time_of_day(rest)) return std::nullopt;
  return text.substr(0, length);
}

std::string shown(const std::string& field) { return "\"" + clip_utf8(field, 40) + "\""; }

// The longest description and reference a transaction keeps: what a person would write, as for every stored text.
constexpr size_t kMaxDescriptionChars = records::kDescriptionChars;
constexpr size_t kMaxReferenceChars = records::kNumberChars;

// A line of a transaction whose fields have been placed: the money, the date and the texts checked, the row filled.
struct PlacedFields {
  const std::string* date = nullptr;
  const std::string* description = nullptr;
  const std::string* reference = nullptr;
  const std::string* paid_out = nullptr;  // with `received`: the money of each side in a column of its own
  const std::string* received = nullptr;
  const std::string* amount = nullptr;  // else one amount, signed or on the side `side` names
  const std::string* side = nullptr;
  const std::string* balance = nullptr;
};

LineReading unreadable(std::string why) {
  LineReading read;
  read.kind = LineReading::Kind::Unreadable;
  read.why = std::move(why);
  return read;
}

std::string unreadable_amount(const std::string& field) { return "số tiền " + shown(field) + " không đọc được"; }

LineReading read_placed(const PlacedFields& f) {
  using Kind = LineReading::Kind;
  LineReading read;
  StatementLine& row = read.row;
  if (f.amount) {
    const std::optional<double> value = read_statement_amount(*f.amount);
    if (!value) return unreadable(unreadable_amount(*f.amount));
    std::optional<Side> side;
    if (f.side && !f.side->empty()) {
      side = read_side(*f.side);
      if (!side && *value != 0) {
        return unreadable("cột Nợ/Có ghi " + shown(*f.side) + ", không rõ là tiền ra (Nợ, D) hay tiền vào (Có, C)");
      }
    }
    if (side == Side::Received && *value < 0) {
      return unreadable("số tiền âm " + shown(*f.amount) + " nhưng cột Nợ/Có ghi tiền vào " + shown(*f.side));
    }
    const bool out = side ? *side == Side::PaidOut : *value < 0;
    (out ? row.phat_sinh_no : row.phat_sinh_co) = std::fabs(*value);
  } else {
    if (f.paid_out) {
      const std::optional<double> value = read_statement_amount(*f.paid_out);
      if (!value) return unreadable(unreadable_amount(*f.paid_out));
      row.phat_sinh_no = std::fabs(*value);  // "-250.000" in the money-out column is money out all the same
    }
    if (f.received) {
      const std::optional<double> value = read_statement_amount(*f.received);
      if (!value) return unreadable(unreadable_amount(*f.received));
      if (*value < 0) return unreadable("số tiền âm " + shown(*f.received) + " trong cột tiền vào (Có)");
      row.phat_sinh_co = *value;
    }
  }
  if (f.balance) {
    const std::optional<double> value = read_statement_amount(*f.balance);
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

bool all_empty(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    if (!field.empty()) return false;
  }
  return true;
}

// Whether a field holds money: an amount other than 0, or digits that do not read (which a reader must see).
bool holds_money(const std::string& field) {
  if (field.find_first_of("123456789") == std::string::npos) return false;
  const std::optional<double> value = read_statement_amount(field);
  return !value || *value != 0;
}

// Words that open the line of a total or of an opening or closing balance, as plain words of fold_case_and_marks
// ("Tổng cộng:" is "tong cong"). "Công ty" and "Tổng công ty" fold to the same letters as "Cộng" and "Tổng cộng" and
// open many a description: they are no total.
constexpr std::string_view kTotalWords[] = {
    "tong cong",       "cong",
    "tong phat sinh",  "cong phat sinh",
    "tong so",         "total",
    "grand total",     "sub total",
    "subtotal",        "so du dau",
    "so du cuoi",      "dau ky",
    "cuoi ky",         "luy ke",
    "phat sinh trong", "opening balance",
    "closing balance", "beginning balance",
    "ending balance",  "balance brought",
    "balance carried",
};

bool opens_with_words(std::string_view text, std::string_view words) {
  return text.starts_with(words) && (text.size() == words.size() || text[words.size()] == ' ');
}

// Whether a line without a date is a total or a balance: a cell of it opens with the words of one.
bool is_total_line(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    if (field.empty() || is_digit(field.front())) continue;
    const std::string words = plain_words(field);
    for (std::string_view total : kTotalWords) {
      if (!opens_with_words(words, total)) continue;
      if ((total == "cong" || total == "tong cong") &&
          opens_with_words(std::string_view(words).substr(total.size() + (words.size() > total.size())), "ty")) {
        continue;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> tach_cot_theo_ky_tu(std::string_view line, char separator) {
  return split_statement_line(line, separator);
}

std::vector<std::string> tach_cot_csv(std::string_view line) { return split_statement_line(line, ','); }

std::optional<std::string> doc_ngay_sao_ke(std::string_view text) {
  text = trim_unicode_space(text);
  if (text.empty()) return std::nullopt;
  const std::optional<std::string_view> date = date_part(text);
  if (!date) return std::nullopt;
  for (DateForm form : {DateForm::DayMonthYearSlash, DateForm::YearMonthDay, DateForm::DayMonthYearDash}) {
    if (auto day = parse_date(*date, form)) return iso_date(*day);
  }
  return std::nullopt;
}

bool looks_like_date(std::string_view text) {
  text = trim_unicode_space(text);
  const size_t length = date_length(text);
  if (length == 0) return false;
  if (length == text.size()) return true;
  return text[length] == 'T' || unicode_space_length(text, length) > 0;
}

LineReading read_statement_fields(const std::vector<std::string>& fields) {
  const size_t n = fields.size();
  if (all_empty(fields)) return {};
  if (!looks_like_date(fields[0])) {
    // A date further on beside an amount is a transaction in columns this does not know: said, never guessed.
    bool date = false;
    bool money = false;
    for (size_t i = 1; i < n; ++i) {
      if (looks_like_date(fields[i])) {
        date = true;
      } else {
        money |= holds_money(fields[i]);
      }
    }
    if (date && money) {
      return unreadable("cột đầu " + shown(fields[0]) +
                        " không phải ngày, mà sao kê không có dòng tiêu đề cho biết cột nào là ngày và số tiền");
    }
    return {};
  }
  if (n < 3) {
    return unreadable(fmt::format("chỉ có {} cột, trong khi một dòng giao dịch cần ngày, diễn giải và số tiền", n));
  }
  PlacedFields placed{.date = &fields[0]};
  if (n <= 4) {
    placed.description = &fields[n - 2];
    placed.amount = &fields[n - 1];
  } else {
    placed.description = &fields[2];
    placed.paid_out = &fields[3];
    placed.received = &fields[4];
    if (n >= 6) placed.balance = &fields[5];
  }
  return read_placed(placed);
}

char record_separator(std::string_view text) {
  const std::string_view first_line = text.substr(0, text.find('\n'));
  char widest = ',';
  size_t most = 0;
  for (char separator : {'\t', ';', ','}) {
    if (first_line.find(separator) == std::string_view::npos) continue;
    StatementRecords records(text, kMaxLineBytes);
    const std::optional<StatementRecord> record = records.next(separator);
    if (!record) break;
    if (read_statement_fields(record->fields).kind == LineReading::Kind::Transaction) return separator;
    if (record->fields.size() > most) {
      widest = separator;
      most = record->fields.size();
    }
  }
  return widest;
}

LineReading read_statement_line(std::string_view line) {
  if (trim_unicode_space(line).empty()) return {};
  if (line.size() > kMaxLineBytes) {
    return unreadable(
        fmt::format("dòng dài {} byte, quá {} KiB của một dòng giao dịch", line.size(), kMaxLineBytes >> 10));
  }
  return read_statement_fields(split_statement_line(line, record_separator(line)));
}

LineReading read_statement_fields(const std::vector<std::string>& fields, const StatementColumns& columns) {
  if (all_empty(fields)) return {};
  // The header again (a statement printed page by page repeats it) reads as no transaction: it is set aside.
  const auto unless_header = [&fields](LineReading read) {
    return read.kind == LineReading::Kind::Unreadable && read_statement_header(fields) ? LineReading{} : read;
  };
  // Fields past the header's, when they hold nothing, are the bank's trailing separators.
  size_t used = fields.size();
  while (used > columns.fields && fields[used - 1].empty()) --used;
  const auto at = [&fields](const std::optional<size_t>& column) -> const std::string* {
    return column && *column < fields.size() ? &fields[*column] : nullptr;
  };
  const std::string* date = at(columns.date);
  if ((!date || date->empty()) && columns.value_date) date = at(columns.value_date);
  const bool dated = date && looks_like_date(*date);
  if (used != columns.fields) {
    // A field that opens with a date (whatever follows it, another separator too) makes it a transaction's line.
    bool any_date = false;
    for (const std::string& field : fields) any_date |= date_length(trim_unicode_space(field)) > 0;
    // A title or a total of fewer or more cells: no transaction. One with a date is a transaction out of line.
    if (!any_date) return {};
    return unless_header(unreadable(
        fmt::format("có {} cột trong khi dòng tiêu đề có {} cột (dấu phân cách trong một ô không đặt trong ngoặc kép?)",
                    used, columns.fields)));
  }
  PlacedFields placed{.date = date,
                      .description = at(columns.description),
                      .reference = at(columns.reference),
                      .balance = at(columns.balance)};
  // Money paid out and received in columns of their own, else one amount (beside its side when a column marks
  // it). A lone column of one side beside an amount ("No." of a row number read as "Nợ") is taken for the amount.
  const bool both_sides = columns.debit && columns.credit;
  if (both_sides || ((columns.debit || columns.credit) && !columns.amount)) {
    placed.paid_out = at(columns.debit);
    placed.received = at(columns.credit);
  } else {
    placed.amount = at(columns.amount);
    placed.side = at(columns.side);
  }
  if (!dated) {
    // No date: a total, an opening or closing balance, or a line that moves no money is no transaction.
    bool money = false;
    for (const std::string* cell : {placed.paid_out, placed.received, placed.amount}) {
      money |= cell && holds_money(*cell);
    }
    if (!money || is_total_line(fields)) return {};
  }
  return unless_header(read_placed(placed));
}

}  // namespace sokara::banking
