// One line of a bank statement's text read into a transaction: fields split at tabs, semicolons or commas outside
// double quotes, titles and headers set aside, each field taken by the column a header line names (or by its place
// when the statement has no header), the date and the amounts read in the bank's forms, and a line of a transaction
// that does not read said to be so, never stored half read or shifted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::banking {

// The fields of `line` split at every `separator` (a tab or ";"), a separator between quotes too; empty fields stay.
// Each field is trimmed of white space, then loses every double quote at its start and at its end.
std::vector<std::string> tach_cot_theo_ky_tu(std::string_view line, char separator);

// The fields of `line` split at commas outside double quotes; a quote only opens or closes a quoted stretch and is
// never copied. Each field is trimmed of white space; a final comma leaves a final empty field.
std::vector<std::string> tach_cot_csv(std::string_view line);

// A date of the statement as "YYYY-MM-DD": the trimmed text as d/m/yyyy, yyyy-m-d or d-m-yyyy, in that order of
// trial; none when it is none of them (a time after the date, a day that does not exist).
std::optional<std::string> doc_ngay_sao_ke(std::string_view text);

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
    SetAside,     // blank, fewer than 3 fields (a title), a header, or no money moved: nothing to store
    Transaction,  // `row` holds it
    Unreadable,   // a line of a transaction whose date or amount does not read: `why` says which, in Vietnamese
  };
  Kind kind = Kind::SetAside;
  StatementLine row;
  std::string why;
};

// `line` (one line of the statement, without its line end) read. A line of more than 64 KiB is unreadable as it
// stands (no transaction's line is that long). Set aside: a blank line, one of fewer than 3
// fields, a header (its first field contains "ngày", "date", "stt" or "no" in any case), one whose amounts are both
// 0. Unreadable: a line of 3 or more fields whose first field is not a date doc_ngay_sao_ke reads ("31/02/2024",
// "00/00/0000", a time after the day), or whose amount fields hold digits that do not read as an amount. The
// separator is chosen per line: a tab, else ";", else commas. Field 1 is the date; then by field count:
// 3: description, signed amount; 4: (unused), description, signed amount; 5: (unused), description, paid out,
// received; 6 or more: the same and the balance. A signed amount below 0 is money paid out.
LineReading read_statement_line(std::string_view line);

// The columns a header line names: each field's place (from 0) under its name, none for a column it lacks.
struct StatementColumns {
  std::optional<size_t> date;
  std::optional<size_t> reference;
  std::optional<size_t> description;
  std::optional<size_t> debit;   // money paid out
  std::optional<size_t> credit;  // money received
  std::optional<size_t> balance;
  std::optional<size_t> amount;  // one signed amount, below 0 paid out (used only without debit and credit)
  size_t fields = 0;             // how many fields the header has
};

// The columns of `line` when it is a header: among its fields a date column and at least one column of money
// (paid out, received, or one signed amount), each field named as banks print them, in Vietnamese or English,
// whatever the letter case and marks ("Ngày GD", "NGAY", "Date"; "Số CT", "Số tham chiếu", "Reference"; "Diễn giải",
// "Nội dung", "Description"; "Nợ", "Ghi nợ", "Rút", "Debit"; "Có", "Ghi có", "Gửi", "Credit"; "Số dư", "Balance";
// "Số tiền", "Amount"), a field of two names ("Ghi nợ / Debit") or with a unit ("Số dư (VND)") too. The first field
// of each name counts; fields of other names ("STT", "Kênh") are not used. None when `line` is no such header.
std::optional<StatementColumns> read_statement_header(std::string_view line);

// `line` read by the columns of the statement's header: each field by its column. Set aside: a blank line, one of
// fewer than 3 fields (a title or a footer), the header again, or one whose amounts are all 0. Unreadable, besides
// what read_statement_line says: a line whose number of fields differs from the header's (a separator inside a
// field that was not quoted would shift every field after it), empty fields after the last column aside.
LineReading read_statement_line(std::string_view line, const StatementColumns& columns);

}  // namespace sokara::banking
