// The one reader of an invoice's goods lines from its stored detail text, in either form the invoice download
// stores: the portal's invoice object, whose key "hdhhdvu" holds the lines, or an array of line rows. Every feature
// that reads goods lines (auto-journal, stock, workbooks, batches) reads them here, with the same limits and texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace sokara::goods_lines {

// Bounds of one stored detail text; a portal invoice is a few kilobytes and a handful of levels deep.
inline constexpr std::size_t kMaxDetailBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxDetailDepth = 64;

// Which stored forms of a detail text hold goods lines.
enum class DetailForms {
  ObjectOrArray,  // the portal's object with "hdhhdvu", or an array of line rows
  ObjectOnly,     // only the portal's object (the template workbooks): a top-level array holds no lines
};

// The goods-line elements of a detail text, in order, as one JSON array: the array under "hdhhdvu" when the text
// is an object holding one there, or (ObjectOrArray) the text's own top-level array. Any other JSON value holds no
// lines (an empty array). A text that is too large, nested too deep or not JSON fails with a Vietnamese text.
Result<Json> read_goods_line_array(std::string_view detail, DetailForms forms = DetailForms::ObjectOrArray);

// The goods-line elements of a detail text (as read_goods_line_array gives them) and the invoice's VAT by rate: the
// array under "thttltsuat" of the portal's invoice object, each element {"tsuat": rate, "thtien": amount, "tthue":
// VAT} (an empty array when the text holds none). Fails as read_goods_line_array does.
struct GoodsAndRates {
  Json lines;
  Json rates;
};
Result<GoodsAndRates> read_goods_and_rates(std::string_view detail, DetailForms forms = DetailForms::ObjectOrArray);

// A number under the first usable key of `value`: a JSON number as it is; a JSON text with every comma removed
// (commas separate thousands), trimmed of Unicode white space and read whole as a decimal number (sign, decimal
// point, exponent, "inf" and "nan" accepted). Texts that do not read, and other kinds, move on to the next key.
// 0 when no key gives a number or `value` is not an object.
double json_so_theo_khoa(const Json& value, std::initializer_list<std::string_view> keys);

// The same number, or none when no key gives one, for readers that tell a line without a value from a line of 0.
std::optional<double> json_number_if_given(const Json& value, std::initializer_list<std::string_view> keys);

// The first text under `keys` of `value` that is not empty once trimmed of Unicode white space, trimmed. Numbers
// and other kinds are never turned into text. "" when no key qualifies or `value` is not an object.
std::string json_chuoi_theo_khoa(const Json& value, std::initializer_list<std::string_view> keys);

// The template workbooks read a line's values as the invoice writes them, under the same keys:

// The value under the first key that gives a text, unchanged (not trimmed, also when empty): a JSON text as it is;
// a JSON number as text, a whole number (within the double epsilon of its integral part) as an integer (saturating
// at the 64-bit limits, not-a-number as 0), any other in the shortest plain decimal form (0.08, 8.5). Other kinds
// and missing keys move on to the next key; "" when none gives a text or `value` is not an object.
std::string line_text_from_keys(const Json& value, std::initializer_list<std::string_view> keys);

// The number under the first key that gives one: a JSON number as it is; a JSON text with every comma removed
// (commas separate thousands) and read whole, untrimmed, as a decimal number (sign, decimal point, exponent, "inf"
// and "nan" accepted). 0 when no key gives a number or `value` is not an object.
double line_number_from_keys(const Json& value, std::initializer_list<std::string_view> keys);

// The same values read without building the detail's tree, for readers of many invoices at once (the template
// workbooks): only the members a line or a rate entry is read from are kept, flat.

// The members of a goods-line element that line_text_from_keys and line_number_from_keys read, by name.
// Names, units, rates, quantities, prices, amounts and taxes, each in the order their readers try them.
// clang-format off
enum class LineKey : std::uint8_t {
  ten, tchat, ten_hang, thhdvu,
  dvtinh, dvt, don_vi_tinh,
  ltsuat, tsuat, thue_suat,
  sluong, so_luong, sl,
  dgia, don_gia, dg,
  thtien, tien, tgtcthue,
  tthue, tien_thue, thue,
};
// clang-format on
inline constexpr std::size_t kLineKeys = 22;

// One member as the readers see it: missing, a JSON text, a JSON number (as get<double> gives it), or another kind
// (null, true, false, an array or an object), which no reader takes.
struct LineValue {
  enum class Kind : std::uint8_t { missing, text, number, other };
  Kind kind = Kind::missing;
  double number = 0;
  std::string text;
};

// The members of one element by LineKey (all missing when the element is not an object); the last of a member
// written twice, as the tree keeps it.
using LineValues = std::array<LineValue, kLineKeys>;

// An entry of the VAT by rate, its "tsuat" and "tthue".
struct RateValues {
  LineValue tsuat;
  LineValue tthue;
};

// What read_goods_and_rates gives, flat: for each element of its two arrays, in order, the members read from it.
struct GoodsValues {
  std::vector<LineValues> lines;
  std::vector<RateValues> rates;
};

// The goods lines and VAT by rate of a detail text as read_goods_and_rates reads them (the same texts accepted, the
// same elements, the same member where a key repeats): a text of the common form (no escapes, a byte order mark or a
// NUL byte, numbers within the double range) without building its tree; any other is first judged by
// read_goods_and_rates. Fails as read_goods_and_rates does, with the same text.
Result<GoodsValues> read_goods_values(std::string_view detail, DetailForms forms = DetailForms::ObjectOrArray);

// line_text_from_keys and line_number_from_keys of the element whose members are `values`.
std::string line_text_from_keys(const LineValues& values, std::initializer_list<LineKey> keys);
double line_number_from_keys(const LineValues& values, std::initializer_list<LineKey> keys);

// The text line_text_from_keys gives for one member (a text, a number), or none for a missing member or another kind.
std::optional<std::string> line_text_of(const LineValue& value);

// The number json_number_if_given gives for one member: a number as it is, a text without its commas, trimmed and read
// whole; none for anything else.
std::optional<double> number_if_given(const LineValue& value);

// What a line of an invoice is, from its "tchat" (a number, or a text that reads as one): 1 goods, 2 goods given as a
// promotion, 3 a trade discount, 4 a note; a line without a readable one is goods.
enum class LineKind { Goods, Promotion, Discount, Note };

// One goods line of an invoice, its texts trimmed.
struct DongHangHoa {
  std::string ten;  // item name
  std::string dvt;  // unit of measure
  double so_luong = 0;
  double don_gia = 0;
  double thanh_tien = 0;       // amount before VAT
  double tien_thue = 0;        // VAT of the line
  std::string thue_suat;       // VAT rate as the invoice writes it
  bool co_so_luong = false;    // the line gives a quantity (one that reads as a number)
  bool co_thanh_tien = false;  // the line gives an amount (one that reads as a number)
  LineKind kind = LineKind::Goods;
  bool co_tien_thue = false;  // the line gives its VAT (one that reads as a number)
};

// The goods lines of one line element, read under the keys of both stored forms (portal and line-row names):
// name "ten", "thhdvu", "ten_hang", "tchat"; unit "dvtinh", "dvt", "don_vi_tinh"; quantity "sluong", "so_luong",
// "sl"; unit price "dgia", "don_gia", "dg"; amount "thtien", "tien", "tgtcthue"; VAT "tthue", "tien_thue", "thue";
// rate "ltsuat", "tsuat", "thue_suat"; kind "tchat". An element that is not an object reads as an unnamed goods line
// of zeros.
DongHangHoa read_goods_line(const Json& element);

// The kind of the element whose members are `values`, as read_goods_line gives it.
LineKind line_kind(const LineValues& values);

// The VAT rate of a rate text as a fraction: "10%", "10" and "0.1" give 0.1 (a number above 1 is a percentage; a
// comma is a decimal point; blanks are ignored), "0%", "KCT" and "KKKNT" give 0. None for a text that names no rate
// ("", "KHAC", ...).
std::optional<double> vat_rate_fraction(std::string_view rate);

// `total` spread over parts in proportion to `weights` (their absolute values), adding up to `total` exactly: in
// whole units by the largest remainders when `total` is whole, else in proportion with the last part taking what is
// left. All weights zero: the first part takes it all. No parts: none.
std::vector<double> spread_in_proportion(double total, const std::vector<double>& weights);

// The goods of an invoice as the books and stock count them, from the elements of its detail text
// (read_goods_line_array, either stored form), in order:
// - a note line (kind Note) is left out;
// - a trade discount (kind Discount) lowers the amounts of the goods it applies to, those of its own rate when there
//   are any, else every goods line, in proportion to their amounts (spread_in_proportion); a discounted line's unit
//   price becomes its amount over its quantity. A discount with no goods to apply to stays a line of its own whose
//   amount is minus the discount;
// - each line's VAT is the amount it gives, else its amount at its rate (its own, else `thue_suat_hd`), in whole đồng
//   when the amount is whole, else 0.
// Every element is kept, named or not (callers that need a name leave the others out). Fails as
// read_goods_line_array does.
Result<std::vector<DongHangHoa>> read_invoice_goods(std::string_view detail, std::string_view thue_suat_hd = "");

// Makes the VAT of `lines` add up to the invoice's `tien_thue`: the difference is spread over the lines that bear
// VAT (a rate that is not 0, or none) in proportion to their amounts, else over every line (spread_in_proportion).
// Nothing changes when it already adds up (within 0.001) or there are no lines.
void spread_invoice_vat(std::vector<DongHangHoa>& lines, double tien_thue, std::string_view thue_suat_hd = "");

}  // namespace sokara::goods_lines
