// The header of a bank statement: which column holds what, from the names banks print above their columns, in
// Vietnamese or English, in any letter case and with or without marks; the two rows of an Excel header whose upper
// cell spans the lower ones ("Phát sinh" above "Nợ" and "Có"); and the sides a debit/credit marker column writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::banking {

// The columns a header names: each field's place (from 0), none for a column it lacks. The first field of each kind
// counts; fields of names not known here ("STT", "Kênh", "Mã KH") are not used.
struct StatementColumns {
  std::optional<size_t> date;        // the day of the transaction or of its posting ("Ngày GD", "Ngày hạch toán")
  std::optional<size_t> value_date;  // the value date ("Ngày hiệu lực", "Value date"): used where `date` is blank
  std::optional<size_t> reference;
  std::optional<size_t> description;
  std::optional<size_t> debit;   // money paid out
  std::optional<size_t> credit;  // money received
  std::optional<size_t> balance;
  std::optional<size_t> amount;  // one amount: signed, or on the side the marker column says
  std::optional<size_t> side;    // the debit/credit marker of `amount` ("Nợ/Có", "D/C", "Loại GD")
  size_t fields = 0;             // how many fields the header has, empty ones after its last name aside
};

// The columns of a header row: among its fields a date (or value date) column and at least one column of money
// (paid out, received, or one amount). Names are compared without case, marks, punctuation or a unit in brackets
// ("Số dư (VND)"); a field of two names ("Ghi nợ / Debit") takes the first known; a field whose two names are the two
// sides ("Nợ/Có", "Dr/Cr") is a marker column. "No." is a row number, never "Nợ". None when `fields` is no header.
std::optional<StatementColumns> read_statement_header(const std::vector<std::string>& fields);

// The columns of a header of two rows: each lower cell read beneath the upper one that spans it (an upper cell
// left empty to the right of one that heads lower cells spans them too), "Phát sinh" over "Nợ" giving the money
// paid out. None when the two rows together are no header.
std::optional<StatementColumns> read_statement_header(const std::vector<std::string>& upper,
                                                      const std::vector<std::string>& lower);

// Whether `fields` is a row of column names only: no digit anywhere and at least one name known here; the lower
// row of a two-row header is one.
bool is_column_name_row(const std::vector<std::string>& fields);

// `text` as names are compared: its words without case or marks ("đ" as "d"), without what stands in brackets,
// its punctuation as single blanks: "Tổng cộng (VND):" gives "tong cong".
std::string plain_words(std::string_view text);

// The side of an amount as a marker column writes it: "D", "Dr", "Nợ", "Ghi nợ", "Debit", "Chi", "Rút", "-" are
// money paid out; "C", "Cr", "Có", "Ghi có", "Credit", "Thu", "Gửi", "+" money received; none for anything else.
enum class Side { PaidOut, Received };
std::optional<Side> read_side(std::string_view text);

}  // namespace sokara::banking
