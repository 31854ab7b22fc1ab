#include "banking/statement_lines.h"

#include <cmath>

#include "banking/amount.h"
#include "core/dates.h"
#include "core/unicode.h"
#include "core/utf8.h"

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

LineReading read_statement_line(std::string_view line) {
  using Kind = LineReading::Kind;
  line = trim_unicode_space(line);
  if (line.empty()) return {};
  std::vector<std::string> fields;
  if (line.find('\t') != std::string_view::npos) {
    fields = tach_cot_theo_ky_tu(line, '\t');
  } else if (line.find(';') != std::string_view::npos) {
    fields = tach_cot_theo_ky_tu(line, ';');
  } else {
    fields = tach_cot_csv(line);
  }
  const size_t n = fields.size();
  if (n < 3 || is_header(fields[0])) return {};

  LineReading read;
  const auto unreadable = [&read](std::string why) {
    read.kind = Kind::Unreadable;
    read.why = std::move(why);
    return read;
  };
  // Only the start of a long field is repeated: it is shown to the user.
  const auto shown = [](const std::string& field) { return "\"" + clip_utf8(field, 40) + "\""; };
  const auto amount = [&](size_t index, double& out) {
    const std::optional<double> value = read_statement_amount(fields[index]);
    if (value) out = *value;
    return value.has_value();
  };
  StatementLine& row = read.row;
  double signed_amount = 0;
  if (n <= 4) {
    row.dien_giai = fields[n - 2];
    if (!amount(n - 1, signed_amount)) return unreadable("số tiền " + shown(fields[n - 1]) + " không đọc được");
    if (signed_amount < 0) {
      row.phat_sinh_no = std::fabs(signed_amount);
    } else {
      row.phat_sinh_co = signed_amount;
    }
  } else {
    row.dien_giai = fields[2];
    for (const auto& [index, out] :
         {std::pair{size_t{3}, &row.phat_sinh_no}, std::pair{size_t{4}, &row.phat_sinh_co}}) {
      if (!amount(index, *out)) return unreadable("số tiền " + shown(fields[index]) + " không đọc được");
    }
    if (n >= 6 && !amount(5, row.so_du)) return unreadable("số dư " + shown(fields[5]) + " không đọc được");
  }
  if (row.phat_sinh_no == 0 && row.phat_sinh_co == 0) return {};
  auto day = doc_ngay_sao_ke(fields[0]);
  if (!day) {
    return unreadable("ngày " + shown(fields[0]) + " không phải một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd");
  }
  row.ngay_gd = std::move(*day);
  read.kind = Kind::Transaction;
  return read;
}

}  // namespace sokara::banking
