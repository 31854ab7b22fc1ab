// Money amounts as bank statements write them, read into VND: with Vietnamese or English digit grouping and decimal
// marks, a currency code or blanks around them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sokara::banking {

// The characters of `text` that matter to an amount, in order: the digits, ",", "-" and "."; everything else
// (currency codes, blanks, "+", parentheses) is dropped.
std::string loc_ky_tu_so_tien(std::string_view text);

// The amount written in `text`: none when it holds digits that do not read as an amount ("1.00.000", "1-2") or
// words that are no currency ("không rõ", "12a3"); a text without a digit (blank, "-" for none) reads as 0. Its
// sign: a minus before or after the digits ("-250000", "250000-", the Unicode minus "−250000" and the dashes a sheet
// prints for one), the digits between parentheses ("(250.000)") or "DR" beside them make it negative; blanks, "+",
// a currency ("VND", "đ") and "CR" say nothing. Its digits, with "." and "," marks:
// - both marks: the last one, written once, is the decimal mark and the other groups thousands ("1.234.567,89" and
//   "1,234,567.89" are 1234567.89);
// - one mark written several times groups thousands ("1.000.000", "1,000,000");
// - one mark written once groups thousands when 1 to 3 digits (not starting with 0) come before it and exactly 3
//   after ("500.000" is 500000, "1,000" is 1000), else it is the decimal mark ("1.5", "1234,5", "0.500");
// thousands groups must be of three digits ("1.00.000" cannot be read).
std::optional<double> read_statement_amount(std::string_view text);

}  // namespace sokara::banking
