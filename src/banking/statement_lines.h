// One line of a bank statement read into a transaction: its fields taken by the column a header names (or by their
// place when the statement has no header), the date and the amounts read in the bank's forms, titles, headers and
// totals set aside, and a line of a transaction that does not read said to be so, never stored half read or shifted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banking/statement_header.h"

namespace sokara::banking {

// The fields of `line` split at `separator` (a tab or ";") as RFC 4180 reads a record: a separator between double
// quotes is part of its field, a doubled quote there stands for one quote, empty fields stay. Each field is trimmed.
std::vector<std::string> tach_cot_theo_ky_tu(std::string_view line, char separator);

// The same at commas.
std::vector<std::string> tach_cot_csv(std::string_view line);

// A date of the statement as "YYYY-MM-DD": the trimmed text as d/m/yyyy, yyyy-m-d or d-m-yyyy, in that order of
// trial, and the day of a date with its time ("09/03/2024 10:15", "2024-03-09T10:15:00"); none when it is none of
// them (a day that does not exist, a time that is none).
std::optional<std::string> doc_ngay_sao_ke(std::string_view text);

// Whether `text` is written as a date of those forms, with or without a time after it, whether or not the day
// exists ("31/02/2024" is written as one): a line whose date this is, is a line of a transaction.
bool looks_like_date(std::string_view text);

// The longest line of a transaction (its fields and separators): a longer one is unreadable as it stands.
inline constexpr size_t kMaxLineBytes = size_t{64} << 10;

// A transaction read from one line, as it is stored.
struct StatementLine {
  std::string ngay_gd;  // "YYYY-MM-DD"
  std::string dien_giai;
  double phat_sinh_no = 0;                   // money paid out of the account
  double phat_sinh_co = 0;                   // money received
  double so_du = 0;                          // balance after the transaction when the line carries one
  std::optional<std::string> so_chung_tu{};  // the bank's reference, from a column a header names
};

// What one line of a statement is.
struct LineReading {
  enum class Kind {
    SetAside,     // blank, a title, a header, a total, or no money moved: nothing to store
    Transaction,  // `row` holds it
    Unreadable,   // a line of a transaction that does not read: `why` says why, in Vietnamese
  };
  Kind kind = Kind::SetAside;
  StatementLine row;
  std::string why;
};

// Amounts are read alike on every line (read_statement_amount): a negative written "-250000", "−250000", "250000-"
// or "(250.000)" is money paid out, in a column of one signed amount or in the money-out column. Unreadable: a
// negative in the money-in column, an amount of letters ("không rõ") or of digits that do not group, a marker
// column that names neither side.

// The fields of one line of a statement without a header, taken by their place. A line whose first field is written
// as a date (looks_like_date) is a line of a transaction; then by the number n of fields: 3: description, signed
// amount; 4: (unused), description, signed amount; 5: (unused), description, paid out, received; 6 or more: the
// same and the balance. Set aside: a line of empty fields, one whose amounts are both 0, and one without a date in
// its first field unless it holds a date elsewhere beside an amount (its columns are not the ones this reads: it is
// unreadable). Unreadable besides: a transaction of fewer than 3 fields, a date that is no day.
LineReading read_statement_fields(const std::vector<std::string>& fields);

// The separator of the record at the start of `text` in a statement without a header (the record may go on past
// its first line, in a quoted field): the first of tab, ";" and "," under which it reads as a transaction by place,
// else the one that splits it into the most fields, else ",".
char record_separator(std::string_view text);

// `line` (one line without its line end) split at record_separator and read by read_statement_fields.
LineReading read_statement_line(std::string_view line);

// The fields of one line read by the columns of the statement's header. Set aside: a line of empty fields, the
// header again, a title or a total (no date and no money, or words of a total: "Tổng cộng", "Số dư đầu kỳ"), one
// whose money is all 0. Unreadable: a line whose number of fields differs from the header's (a separator inside a
// field that was not quoted would shift every field after it), empty fields after the last column aside; a date
// that is no day; an amount or balance that does not read; a description or reference longer than is stored.
LineReading read_statement_fields(const std::vector<std::string>& fields, const StatementColumns& columns);

}  // namespace sokara::banking
