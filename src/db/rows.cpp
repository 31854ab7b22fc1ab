/*
 * Reads date and time columns of a result row by name and checks them before they reach the
 * caller. A date passes through as its stored text, while a datetime, stored as text or as Unix
 * seconds, is first broken into numeric parts and then written out again in one common form. A
 * missing column returns the lookup's error; a value that cannot be read becomes a database error
 * naming the column and what was found there.
 */
#include "db/rows.h"

#include <fmt/format.h>

#include <ctime>

#include "core/dates.h"
#include "db/storage_errors.h"
#include "records/api_response.h"

namespace sokara::db {

namespace {

struct DateTimeParts {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0;
};

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, size_t& pos, size_t n, unsigned& out) {
  // The subtraction cannot wrap around: `pos` moves only past characters already checked, so it
  // never exceeds the size.
  if (s.size() - pos < n) return false;
  unsigned v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  pos += n;
  out = v;
  return true;
}

// Steps over `c` if it comes next. On a mismatch `pos` stays put, which lets the caller try
// another character or treat this one as optional.
bool literal(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// "YYYY-MM-DD HH:MM[:SS[.f{1,9}]][Z]", with "T" allowed in place of the blank.
bool parse_text(std::string_view s, DateTimeParts& p) {
  size_t pos = 0;
  unsigned year = 0;
  if (!digits(s, pos, 4, year) || !literal(s, pos, '-') || !digits(s, pos, 2, p.month) || !literal(s, pos, '-') ||
      !digits(s, pos, 2, p.day)) {
    return false;
  }
  p.year = static_cast<int>(year);
  if (!literal(s, pos, ' ') && !literal(s, pos, 'T')) return false;
  if (!digits(s, pos, 2, p.hour) || !literal(s, pos, ':') || !digits(s, pos, 2, p.minute)) return false;
  if (literal(s, pos, ':')) {
    if (!digits(s, pos, 2, p.second)) return false;
    if (literal(s, pos, '.')) {
      size_t n = 0;
      unsigned nanos = 0;
      // Stops after nine digits; a tenth stays unread and makes the end-of-text check below fail.
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < 9) {
        nanos = nanos * 10 + static_cast<unsigned>(s[pos] - '0');
        ++pos, ++n;
      }
      if (n == 0) return false;
      // Scales the fraction to nanoseconds: ".25" gives 25 with n = 2, and seven more factors of
      // ten make 250000000.
      for (; n < 9; ++n) nanos *= 10;
      p.nanos = nanos;
    }
  }
  // The result is ignored on purpose, since the "Z" is optional.
  literal(s, pos, 'Z');
  if (pos != s.size()) return false;
  // The digit reads accept any number, so ranges are checked here: the first ten characters must
  // form a real date, and "24:00" or a second of 60 is refused.
  return is_iso_date(s.substr(0, 10)) && p.hour < 24 && p.minute < 60 && p.second < 60;
}

// Splits Unix seconds into UTC parts; 86399 gives 1970-01-01 23:59:59. Negative values are times
// before 1970.
bool from_unix_seconds(int64_t seconds, DateTimeParts& p) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  // `tm_year` counts from 1900, and the year must lie in 0 to 9999, so that it fits four digits.
  if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return false;
  p = {tm.tm_year + 1900,
       static_cast<unsigned>(tm.tm_mon + 1),
       static_cast<unsigned>(tm.tm_mday),
       static_cast<unsigned>(tm.tm_hour),
       static_cast<unsigned>(tm.tm_min),
       static_cast<unsigned>(tm.tm_sec),
       0};
  return true;
}

}  // namespace

// An empty optional means NULL and is returned only with `allow_null`; otherwise NULL is an error
// like any other unreadable value.
Result<std::optional<std::string>> read_date_column(const Statement& stmt, std::string_view name, bool allow_null) {
  auto index = stmt.column_index(name);
  if (!index) return index.err();
  switch (stmt.column_type(*index)) {
    case ColumnType::null:
      if (allow_null) return std::optional<std::string>();
      return Err::database(
          unreadable_value_text(name, "DATE", "NULL", fmt::format("column {}: unexpected NULL", name)));
    case ColumnType::text: {
      std::string text = stmt.column_text(*index);
      if (!is_iso_date(text)) {
        return Err::database(
            unreadable_value_text(name, "DATE", text, fmt::format("column {}: invalid DATE text \"{}\"", name, text)));
      }
      return std::optional<std::string>(std::move(text));
    }
    // Integers end up here as well: unlike the datetime reader, this one does not take a number as
    // a time.
    default:
      return Err::database(unreadable_value_text(name, "DATE", column_type_name(stmt.column_type(*index)),
                                                 fmt::format("column {}: expected DATE text", name)));
  }
}

Result<std::optional<std::string>> read_datetime_column(const Statement& stmt, std::string_view name, bool allow_null) {
  auto index = stmt.column_index(name);
  if (!index) return index.err();
  DateTimeParts parts;
  switch (stmt.column_type(*index)) {
    case ColumnType::null:
      if (allow_null) return std::optional<std::string>();
      return Err::database(
          unreadable_value_text(name, "DATETIME", "NULL", fmt::format("column {}: unexpected NULL", name)));
    case ColumnType::text: {
      const std::string text = stmt.column_text(*index);
      if (!parse_text(text, parts)) {
        return Err::database(unreadable_value_text(name, "DATETIME", text,
                                                   fmt::format("column {}: invalid DATETIME text \"{}\"", name, text)));
      }
      break;
    }
    case ColumnType::integer:
      if (!from_unix_seconds(stmt.column_int64(*index), parts)) {
        return Err::database(unreadable_value_text(name, "DATETIME", std::to_string(stmt.column_int64(*index)),
                                                   fmt::format("column {}: DATETIME out of range", name)));
      }
      break;
    default:
      return Err::database(unreadable_value_text(name, "DATETIME", column_type_name(stmt.column_type(*index)),
                                                 fmt::format("column {}: expected DATETIME text or integer", name)));
  }
  // Both storage forms meet here, so the text "1970-01-01T00:00Z" and the integer 0 give the same
  // result.
  return std::optional<std::string>(
      records::datetime_text(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second, parts.nanos));
}

}  // namespace sokara::db
