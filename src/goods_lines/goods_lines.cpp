/*
 * Turns the JSON detail of an invoice into goods lines and works out their amounts and VAT. One
 * route builds the whole JSON tree, reads each line from it, spreads discounts over the goods and
 * fills in missing tax; spread_invoice_vat can then fit the lines' tax to the invoice's total. The
 * other route, read_goods_values, keeps just the known members of each line while the text is
 * parsed, first with a quick scanner and otherwise with nlohmann's event parser. Both routes share
 * the helpers that read numbers, kinds and number texts, so a change to one of those changes both.
 */
#include "goods_lines/goods_lines.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "core/decimal_text.h"
#include "core/utf8.h"

namespace sokara::goods_lines {

// Fails only when parse_json refuses the text, its size and depth limits included. A root of
// another type, or a member that is missing or not an array, leaves the matching list empty
// instead.
Result<GoodsAndRates> read_goods_and_rates(std::string_view detail, DetailForms forms) {
  Json value;
  std::string error;
  JsonReadOptions options;
  options.max_bytes = kMaxDetailBytes;
  options.max_depth = kMaxDetailDepth;
  if (!parse_json(detail, value, &error, options))
    return Err::invalid_input("Chi tiết hàng hóa của hóa đơn không đọc được: " + error);
  // Both members start as empty arrays, not null, so callers can loop over them without a check.
  GoodsAndRates out{Json::array(), Json::array()};
  if (value.is_array()) {
    // A bare array counts as the goods lines only when `forms` allows it; otherwise it is accepted
    // and both lists stay empty.
    if (forms == DetailForms::ObjectOrArray) out.lines = std::move(value);
    return out;
  }
  if (value.is_object()) {
    auto lines = value.find("hdhhdvu");
    if (lines != value.end() && lines->is_array()) out.lines = std::move(*lines);
    auto rates = value.find("thttltsuat");
    if (rates != value.end() && rates->is_array()) out.rates = std::move(*rates);
  }
  return out;
}

Result<Json> read_goods_line_array(std::string_view detail, DetailForms forms) {
  auto read = read_goods_and_rates(detail, forms);
  if (!read) return read.err();
  return std::move(read->lines);
}

namespace {

// A member's text read as a number without its commas, trimmed first when `trim`.
std::optional<double> number_of_text(std::string_view written, bool trim) {
  // Commas are dropped as thousands marks, so "1,234,500" reads as 1234500. vat_rate_fraction
  // differs: there a comma is the decimal point.
  std::string text;
  text.reserve(written.size());
  for (const char c : written) {
    if (c != ',') text.push_back(c);
  }
  if (double number = 0; read_decimal_text(trim ? trim_unicode_space(text) : std::string_view(text), number)) {
    return number;
  }
  return std::nullopt;
}

// The number under the first usable key; a text is read without its commas, and trimmed first when `trim`.
std::optional<double> number_under_keys(const Json& value, std::initializer_list<std::string_view> keys, bool trim) {
  // A key whose value is null, of another type or an unreadable text does not end the search. With
  // the keys "sluong", "so_luong", "sl", the object {"sluong": null, "sl": "1,200"} gives 1200.
  if (!value.is_object()) return std::nullopt;
  for (const std::string_view key : keys) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    if (found->is_number()) return found->get<double>();
    if (!found->is_string()) continue;
    if (auto number = number_of_text(found->get_ref<const std::string&>(), trim)) return number;
  }
  return std::nullopt;
}

// A line's kind from its "tchat", when it gives one that reads as a number.
LineKind kind_of_tchat(std::optional<double> tchat) {
  // An empty optional equals no number, so a missing or unreadable "tchat" falls through to Goods,
  // as does any value other than 2, 3 and 4.
  if (tchat == 2) return LineKind::Promotion;
  if (tchat == 3) return LineKind::Discount;
  if (tchat == 4) return LineKind::Note;
  return LineKind::Goods;
}

// A number as a line's text: a whole one as an integer (saturating), any other in its shortest plain form.
std::string number_as_line_text(double x) {
  // 12.0 becomes "12", while 12.5 goes to plain_decimal. Infinity and NaN fail this comparison,
  // because their difference is NaN, and so do not reach the integer cast.
  if (std::fabs(x - std::trunc(x)) < std::numeric_limits<double>::epsilon()) {
    // This literal rounds to 2^63 as a double, one more than int64_t can hold, so the test has to
    // be >= to keep the cast below defined.
    if (x >= 9223372036854775807.0) return std::to_string(std::numeric_limits<int64_t>::max());
    if (x <= -9223372036854775808.0) return std::to_string(std::numeric_limits<int64_t>::min());
    return std::to_string(static_cast<int64_t>(x));
  }
  return plain_decimal(x);
}

}  // namespace

// A missing number and a written 0 both come back as 0; use json_number_if_given where the two
// must be told apart.
double json_so_theo_khoa(const Json& value, std::initializer_list<std::string_view> keys) {
  return json_number_if_given(value, keys).value_or(0);
}

std::optional<double> json_number_if_given(const Json& value, std::initializer_list<std::string_view> keys) {
  return number_under_keys(value, keys, true);
}

// Unlike json_so_theo_khoa, this hands a text to the decimal reader with its outer spaces still
// on.
double line_number_from_keys(const Json& value, std::initializer_list<std::string_view> keys) {
  return number_under_keys(value, keys, false).value_or(0);
}

// The first text or number wins, even an empty text, and a text is returned untrimmed.
// json_chuoi_theo_khoa instead skips blank texts and ignores numbers.
std::string line_text_from_keys(const Json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return {};
  for (const std::string_view key : keys) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number()) return number_as_line_text(found->get<double>());
  }
  return {};
}

std::string json_chuoi_theo_khoa(const Json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return {};
  for (const std::string_view key : keys) {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) continue;
    const std::string_view trimmed = trim_unicode_space(found->get_ref<const std::string&>());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

// An element that is not an object gives a Goods line with empty texts and zero numbers, since
// each helper returns its default for it. The co_ flags record whether a number was really given,
// which later decides between keeping it and computing it.
DongHangHoa read_goods_line(const Json& element) {
  DongHangHoa line;
  // Only texts are taken here, so a "tchat" written as a number does not end up as the name.
  line.ten = json_chuoi_theo_khoa(element, {"ten", "thhdvu", "ten_hang", "tchat"});
  line.dvt = json_chuoi_theo_khoa(element, {"dvtinh", "dvt", "don_vi_tinh"});
  const std::optional<double> so_luong = json_number_if_given(element, {"sluong", "so_luong", "sl"});
  line.so_luong = so_luong.value_or(0);
  line.co_so_luong = so_luong.has_value();
  line.don_gia = json_so_theo_khoa(element, {"dgia", "don_gia", "dg"});
  const std::optional<double> thanh_tien = json_number_if_given(element, {"thtien", "tien", "tgtcthue"});
  line.thanh_tien = thanh_tien.value_or(0);
  line.co_thanh_tien = thanh_tien.has_value();
  const std::optional<double> tien_thue = json_number_if_given(element, {"tthue", "tien_thue", "thue"});
  line.tien_thue = tien_thue.value_or(0);
  line.co_tien_thue = tien_thue.has_value();
  line.thue_suat = json_chuoi_theo_khoa(element, {"ltsuat", "tsuat", "thue_suat"});
  line.kind = kind_of_tchat(json_number_if_given(element, {"tchat"}));
  return line;
}

namespace {

// Below 2^53 a double holds each integer exactly, so the floors, sums and single-unit steps of
// spread_in_proportion lose nothing.
bool is_whole(double x) { return std::isfinite(x) && std::fabs(x) < 9007199254740992.0 && x == std::trunc(x); }

// What a line is worth before VAT: the amount it gives, else its quantity times its price.
double line_amount(const DongHangHoa& line) {
  // The flag is tested, not the value: a line that gives an amount of 0 with quantity 3 and price
  // 100 is worth 0, not 300.
  return line.co_thanh_tien ? line.thanh_tien : line.so_luong * line.don_gia;
}

// The result refers either to the line's own rate or to `scratch`, so both must outlive its use.
// The invoice's rate applies only when the line has none.
const std::string& rate_of(const DongHangHoa& line, std::string_view thue_suat_hd, std::string& scratch) {
  if (!line.thue_suat.empty()) return line.thue_suat;
  scratch = std::string(thue_suat_hd);
  return scratch;
}

// Whether a line bears VAT: its rate is not 0 (an unreadable rate may).
bool bears_vat(const DongHangHoa& line, std::string_view thue_suat_hd) {
  std::string scratch;
  const std::optional<double> rate = vat_rate_fraction(rate_of(line, thue_suat_hd, scratch));
  return !rate || *rate > 0;
}

}  // namespace

// Gives a fraction: "8%", "8" and "0,08" all give 0.08, because a number above 1 is taken as a
// percentage even without the sign. An empty, negative or unreadable rate gives none, which
// callers treat differently from 0.
std::optional<double> vat_rate_fraction(std::string_view rate) {
  std::string text;
  for (const char c : rate) {
    if (c == ' ' || c == '\t') continue;
    text.push_back(c == ',' ? '.' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  // These two codes count as a known rate of 0, so such lines get no computed tax and bears_vat is
  // false for them.
  if (text == "KCT" || text == "KKKNT") return 0.0;
  // The prefix goes before the percent sign is looked at, so "KHAC:5%" is read as "5%" and gives
  // 0.05. The text is in upper case by now, so "khac:" matches too.
  if (text.starts_with("KHAC:")) text.erase(0, 5);
  const bool percent = text.ends_with("%");
  if (percent) text.pop_back();
  double number = 0;
  if (text.empty() || !read_decimal_text(text, number) || !std::isfinite(number) || number < 0) return std::nullopt;
  return percent || number > 1 ? number / 100 : number;
}

// Returns one share per weight, in the same order, adding up to `total`. The signs of the weights
// are ignored.
std::vector<double> spread_in_proportion(double total, const std::vector<double>& weights) {
  std::vector<double> out(weights.size(), 0.0);
  if (weights.empty()) return out;
  double sum = 0;
  for (const double w : weights) sum += std::fabs(w);
  // With nothing to weigh by, the first entry takes the whole total; this also avoids a division
  // by zero.
  if (sum == 0) {
    out.front() = total;
    return out;
  }
  // A whole total is split into whole shares by largest remainder. For 100 over the weights 1, 1,
  // 1 the floors are 33 each, 99 in all, and the one unit left makes it 34, 33, 33. The work is
  // done on the absolute value and the sign put back at the end, so -100 gives -34, -33, -33.
  if (is_whole(total)) {
    const double whole = std::fabs(total);
    std::vector<std::pair<double, std::size_t>> remainders;
    double given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
      const double exact = whole * std::fabs(weights[i]) / sum;
      out[i] = std::floor(exact);
      given += out[i];
      remainders.emplace_back(exact - out[i], i);
    }
    // The stable sort lets the earlier entry win among equal remainders, so the same input gives
    // the same split.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < whole && k < remainders.size(); ++k, given += 1) out[remainders[k].second] += 1;
    if (total < 0) {
      for (double& part : out) part = -part;
    }
    return out;
  }
  // For a fractional total the last entry with a weight takes what the others leave, which absorbs
  // their rounding. For 10.5 over 1, 2, 0 the first gets 3.5, the second the remaining 7 and the
  // third 0.
  std::size_t last = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] != 0) last = i;
  }
  double given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (i == last) continue;
    out[i] = total * std::fabs(weights[i]) / sum;
    given += out[i];
  }
  out[last] = total - given;
  return out;
}

// Works in three steps whose order matters: set discounts aside and drop notes, lower the goods by
// the discounts, then compute tax from the lowered amounts. Goods of 1000 at "10%" with a discount
// of 100 come out as 900 with a tax of 90. Discounts wait until all elements are read, because one
// may stand before its goods.
Result<std::vector<DongHangHoa>> read_invoice_goods(std::string_view detail, std::string_view thue_suat_hd) {
  auto elements = read_goods_line_array(detail);
  if (!elements) return elements.err();
  std::vector<DongHangHoa> lines;
  std::vector<DongHangHoa> discounts;
  for (const Json& element : *elements) {
    DongHangHoa line = read_goods_line(element);
    if (line.kind == LineKind::Note) continue;
    if (line.kind == LineKind::Discount) {
      discounts.push_back(std::move(line));
      continue;
    }
    lines.push_back(std::move(line));
  }
  for (DongHangHoa& discount : discounts) {
    // A discount counts by its size alone, so 500 and -500 lower the goods alike.
    const double amount = std::fabs(line_amount(discount));
    // The goods of the discount's rate, else every goods line, that have an amount to lower.
    std::vector<std::size_t> targets;
    // The first pass matches rates as written text, so "8%" does not match "0.08". If it finds
    // nothing, the second pass takes lines of any rate.
    for (int pass = 0; pass < 2 && targets.empty(); ++pass) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // An earlier discount that found no target is already in `lines` and must not become a
        // target itself.
        if (lines[i].kind == LineKind::Discount || line_amount(lines[i]) <= 0) continue;
        if (pass == 0 && (discount.thue_suat.empty() || lines[i].thue_suat != discount.thue_suat)) continue;
        targets.push_back(i);
      }
    }
    // With no goods to lower, the discount stays as a line of its own with a negative amount.
    // Setting the flag makes line_amount use that amount rather than the zeroed quantity and
    // price.
    if (targets.empty()) {
      discount.thanh_tien = -amount;
      discount.co_thanh_tien = true;
      discount.so_luong = 0;
      discount.don_gia = 0;
      lines.push_back(std::move(discount));
      continue;
    }
    std::vector<double> weights;
    // The shares are settled before any line changes: 100 over amounts of 600 and 400 takes 60 and
    // 40, leaving 540 and 360. The next discount then starts from these lowered amounts.
    for (const std::size_t i : targets) weights.push_back(line_amount(lines[i]));
    const std::vector<double> shares = spread_in_proportion(amount, weights);
    for (std::size_t k = 0; k < targets.size(); ++k) {
      DongHangHoa& line = lines[targets[k]];
      // The amount must be read before the flag is set. On a line without a given amount,
      // line_amount would otherwise stop using quantity times price.
      line.thanh_tien = line_amount(line) - shares[k];
      line.co_thanh_tien = true;
      // The price follows the lowered amount so that quantity times price still matches it; a
      // quantity of 0 keeps its price, as there is nothing to divide by.
      if (line.so_luong != 0) line.don_gia = line.thanh_tien / line.so_luong;
    }
  }
  for (DongHangHoa& line : lines) {
    if (line.co_tien_thue) continue;
    std::string scratch;
    const std::optional<double> rate = vat_rate_fraction(rate_of(line, thue_suat_hd, scratch));
    const double amount = line_amount(line);
    // An unreadable rate gives no tax here, but bears_vat still counts the line, so
    // spread_invoice_vat can give it a share later.
    if (!rate) {
      line.tien_thue = 0;
      continue;
    }
    // A whole amount gets a whole tax: 12345 at 8% is 987.6 and becomes 988. A fractional amount
    // keeps the fraction.
    line.tien_thue = is_whole(amount) ? std::round(amount * *rate) : amount * *rate;
  }
  return lines;
}

// Expects each line's tax to be filled in already and adds only the difference from the invoice's
// tax. With amounts 1000 and 250 taxed 80 and 20 against an invoice tax of 101, the missing 1 goes
// to the first line, whose exact share of 0.8 has the larger remainder.
void spread_invoice_vat(std::vector<DongHangHoa>& lines, double tien_thue, std::string_view thue_suat_hd) {
  if (lines.empty()) return;
  double sum = 0;
  for (const DongHangHoa& line : lines) sum += line.tien_thue;
  const double difference = tien_thue - sum;
  // A gap this small is taken as rounding of the doubles, and the lines are left as they are.
  if (std::fabs(difference) < 0.001) return;
  std::vector<double> weights;
  bool any = false;
  for (const DongHangHoa& line : lines) {
    // Lines with a rate of 0 get weight 0, which keeps the difference off them while some other
    // line can take it.
    const double w = bears_vat(line, thue_suat_hd) ? std::fabs(line_amount(line)) : 0.0;
    any = any || w != 0;
    weights.push_back(w);
  }
  // If no taxed line has an amount, every line is weighed by its amount instead. Should those all
  // be 0 too, spread_in_proportion puts the difference on the first line.
  if (!any) {
    weights.clear();
    for (const DongHangHoa& line : lines) weights.push_back(std::fabs(line_amount(line)));
  }
  const std::vector<double> shares = spread_in_proportion(difference, weights);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].tien_thue += shares[i];
}

namespace {

// The LineKey of a member's name, or none.
std::optional<LineKey> line_key(std::string_view name) {
  static constexpr std::pair<std::string_view, LineKey> kKeys[] = {{"ten", LineKey::ten},
                                                                   {"tchat", LineKey::tchat},
                                                                   {"ten_hang", LineKey::ten_hang},
                                                                   {"thhdvu", LineKey::thhdvu},
                                                                   {"dvtinh", LineKey::dvtinh},
                                                                   {"dvt", LineKey::dvt},
                                                                   {"don_vi_tinh", LineKey::don_vi_tinh},
                                                                   {"ltsuat", LineKey::ltsuat},
                                                                   {"tsuat", LineKey::tsuat},
                                                                   {"thue_suat", LineKey::thue_suat},
                                                                   {"sluong", LineKey::sluong},
                                                                   {"so_luong", LineKey::so_luong},
                                                                   {"sl", LineKey::sl},
                                                                   {"dgia", LineKey::dgia},
                                                                   {"don_gia", LineKey::don_gia},
                                                                   {"dg", LineKey::dg},
                                                                   {"thtien", LineKey::thtien},
                                                                   {"tien", LineKey::tien},
                                                                   {"tgtcthue", LineKey::tgtcthue},
                                                                   {"tthue", LineKey::tthue},
                                                                   {"tien_thue", LineKey::tien_thue},
                                                                   {"thue", LineKey::thue}};
  // Catches a table whose length differs from the number of keys. It checks the count only, so
  // each name must still be paired with the right key by hand.
  static_assert(std::size(kKeys) == kLineKeys);
  for (const auto& [key, line_key] : kKeys) {
    // The size test comes first and no key is empty, so front() is not called on an empty name.
    if (key.size() == name.size() && key.front() == name.front() && key == name) return line_key;
  }
  return std::nullopt;
}

// Follows nlohmann's parse events of a detail text and keeps, of the two arrays read_goods_and_rates takes, the
// members each element is read from. The same parser reads the text, so it accepts and refuses what the tree's
// reader does; the nesting is bounded as parse_json bounds it.
class GoodsValuesReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // Keeps a reference to `out`, which must outlive the reader. The state starts at depth 0 and is
  // not reset, so each parse needs a new reader.
  GoodsValuesReader(DetailForms forms, GoodsValues& out) : forms_(forms), out_(out) {}

  // Unusable values are recorded as `other`, not skipped, so that in {"sl": 5, "sl": null} the
  // later null replaces the 5.
  bool null() { return scalar(LineValue::Kind::other, 0, nullptr); }
  bool boolean(bool) { return scalar(LineValue::Kind::other, 0, nullptr); }
  bool number_integer(number_integer_t n) { return scalar(LineValue::Kind::number, static_cast<double>(n), nullptr); }
  bool number_unsigned(number_unsigned_t n) { return scalar(LineValue::Kind::number, static_cast<double>(n), nullptr); }
  bool number_float(number_float_t x, const string_t&) { return scalar(LineValue::Kind::number, x, nullptr); }
  bool string(string_t& text) { return scalar(LineValue::Kind::text, 0, &text); }
  bool binary(binary_t&) { return scalar(LineValue::Kind::other, 0, nullptr); }

  bool start_object(std::size_t) {
    // Runs before the depth rises, so the object is first counted as a value where it stands: a
    // new element of the kept array, or the unusable value of a member.
    begin_value(LineValue::Kind::other, 0, nullptr);
    if (depth_ == 0) root_object_ = true;
    if (array_ != Array::none && depth_ == array_depth_) element_object_ = true;
    // Returning false stops the parse, which is how the nesting limit is enforced.
    return ++depth_ <= kMaxDetailDepth;
  }
  bool start_array(std::size_t) {
    // Must come before array_ is set below; otherwise the kept array would be taken for a value
    // inside itself.
    begin_value(LineValue::Kind::other, 0, nullptr);
    if (depth_ == 0 && forms_ == DetailForms::ObjectOrArray) {
      array_ = Array::lines;
      array_depth_ = 1;
    } else if (depth_ == 1 && root_object_ && member_of_root_ != Array::none) {
      // For {"hdhhdvu":[{"ten":"A"}]} the array opens at depth 1, so its elements start at depth 2
      // and their keys come at depth 3, which is what key() and begin_value compare with.
      array_ = member_of_root_;
      array_depth_ = 2;
    }
    return ++depth_ <= kMaxDetailDepth;
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }

  bool key(string_t& name) {
    if (depth_ == 1 && root_object_) {
      // A member written twice is the last one, whatever it holds.
      const std::string_view member(name);
      member_of_root_ = member == "hdhhdvu" ? Array::lines : member == "thttltsuat" ? Array::rates : Array::none;
      // Lines gathered from an earlier member of the same name are dropped, so only the last one's
      // remain.
      if (member_of_root_ == Array::lines) out_.lines.clear();
      if (member_of_root_ == Array::rates) out_.rates.clear();
    } else if (array_ != Array::none && element_object_ && depth_ == array_depth_ + 1) {
      // Cleared first, so the value after a name that is not kept has nowhere to go.
      member_ = nullptr;
      if (array_ == Array::lines) {
        // The pointer into the last line stays valid until the next element is appended, and end()
        // clears it when this element closes.
        if (const auto k = line_key(name)) member_ = &out_.lines.back()[static_cast<std::size_t>(*k)];
      } else if (std::string_view(name) == "tsuat") {
        member_ = &out_.rates.back().tsuat;
      } else if (std::string_view(name) == "tthue") {
        member_ = &out_.rates.back().tthue;
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Array { none, lines, rates };

  bool scalar(LineValue::Kind kind, double number, string_t* text) {
    begin_value(kind, number, text);
    return true;
  }

  // A value starts at the current depth: an element of an array kept, or a member of such an element.
  void begin_value(LineValue::Kind kind, double number, string_t* text) {
    // Every element gets an entry, even one that is not an object, so positions match those in the
    // JSON array. Anything nested deeper than an element's own members matches neither depth and
    // is ignored.
    if (array_ == Array::none) return;
    if (depth_ == array_depth_) {
      if (array_ == Array::lines) {
        out_.lines.emplace_back();
      } else {
        out_.rates.emplace_back();
      }
    } else if (depth_ == array_depth_ + 1 && element_object_ && member_) {
      member_->kind = kind;
      member_->number = number;
      if (text) {
        member_->text.assign(*text);  // the parser keeps its buffer for the next text
      } else {
        member_->text.clear();
      }
      // One key takes one value; the contents of an object or array under a kept key must not
      // overwrite it.
      member_ = nullptr;
    }
  }

  bool end() {
    // The depth is lowered first, so it is now that of the value just closed. With elements at
    // depth 2, going from 3 to 2 ends an element and going from 2 to 1 ends the kept array.
    --depth_;
    if (array_ != Array::none) {
      if (depth_ == array_depth_) {
        element_object_ = false;
        member_ = nullptr;
      } else if (depth_ + 1 == array_depth_) {
        array_ = Array::none;
      }
    }
    return true;
  }

  const DetailForms forms_;
  GoodsValues& out_;
  std::size_t depth_ = 0;  // arrays and objects open
  bool root_object_ = false;
  Array member_of_root_ = Array::none;  // which kept array the root object's current member is
  Array array_ = Array::none;           // the kept array being read
  std::size_t array_depth_ = 0;         // the depth of its elements
  bool element_object_ = false;         // its current element is an object
  LineValue* member_ = nullptr;         // where the value of that object's current member goes, when it is kept
};

// A quick pass over the common form of a detail text, handing the reader the events nlohmann's parser would: it
// takes only what that parser takes with the same values, and gives up (false) on anything else, or on what it does
// not read itself (escapes in texts, a byte order mark, integers of more than 18 digits, numbers beyond the double
// range), which the parser then reads.
class QuickPass {
 public:
  QuickPass(std::string_view text, GoodsValuesReader& reader)
      : at_(text.data()), end_(text.data() + text.size()), reader_(reader) {}

  // Success needs the whole text used up. After a false the reader may already have stored part of
  // the values, so the caller has to clear them.
  bool read() {
    blanks();
    if (!value()) return false;
    blanks();
    return at_ == end_;
  }

 private:
  void blanks() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool value() {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return container(true);
      case '[':
        return container(false);
      case '"':
        return text() && reader_.string(text_);
      case 't':
        return word("true") && reader_.boolean(true);
      case 'f':
        return word("false") && reader_.boolean(false);
      case 'n':
        return word("null") && reader_.null();
      default:
        return number();
    }
  }

  bool word(std::string_view w) {
    // What follows the word is not checked here: in "truex" the caller finds neither a comma, a
    // closing bracket nor the end, and gives up.
    if (static_cast<std::size_t>(end_ - at_) < w.size() || std::string_view(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  // An object or an array, from its opening bracket.
  bool container(bool object) {
    ++at_;
    // The size -1 is nlohmann's mark for an unknown length. The reader's refusal beyond the depth
    // limit also bounds the recursion between value() and container().
    if (!(object ? reader_.start_object(std::size_t(-1)) : reader_.start_array(std::size_t(-1)))) return false;
    const char close = object ? '}' : ']';
    blanks();
    for (bool first = true;; first = false) {
      if (at_ == end_) return false;
      // A closing bracket is accepted here only right after the opening one. In "[1,]" the loop
      // goes on to value(), which refuses the bracket.
      if (*at_ == close && first) break;
      if (object) {
        // The name sits in text_, which the next text overwrites, so the reader has to use it
        // during this call.
        if (*at_ != '"' || !text() || !reader_.key(text_)) return false;
        blanks();
        if (at_ == end_ || *at_ != ':') return false;
        ++at_;
        blanks();
      }
      if (!value()) return false;
      blanks();
      if (at_ == end_) return false;
      if (*at_ == close) break;
      if (*at_ != ',') return false;
      ++at_;
      blanks();
    }
    ++at_;
    return object ? reader_.end_object() : reader_.end_array();
  }

  // A text without escapes, of well-formed UTF-8 (RFC 3629) and no control characters, into text_.
  bool text() {
    const char* const start = ++at_;
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        text_.assign(start, at_);
        ++at_;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
      if (c < 0x80) {
        ++at_;
        continue;
      }
      // The decoder checks each multi-byte character, so malformed UTF-8 ends the quick pass
      // instead of getting into a value.
      const Utf8Char ch = utf8_decode_at(std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0);
      if (!ch.valid) return false;
      at_ += ch.length;
    }
    return false;
  }

  // A number of JSON's grammar: an integer of at most 18 digits as nlohmann's integers are (so -0 is 0), any other
  // read to the nearest double, as its parser's strtod reads it.
  bool number() {
    const char* const start = at_;
    const auto digit = [this] { return at_ != end_ && *at_ >= '0' && *at_ <= '9'; };
    if (at_ != end_ && *at_ == '-') ++at_;
    if (!digit()) return false;
    // Nothing may follow a leading 0 but a point or an exponent, so "012" stops after the 0 and
    // the caller refuses the rest. The grammar is checked by hand because from_chars alone would
    // take "012" and "1.".
    if (*at_ == '0') {
      ++at_;
    } else {
      while (digit()) ++at_;
    }
    bool whole = true;
    if (at_ != end_ && *at_ == '.') {
      whole = false;
      ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      whole = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    if (whole) {
      const std::size_t digits = static_cast<std::size_t>(at_ - start) - (*start == '-' ? 1 : 0);
      // Any 18 digits fit int64_t, whose limit is about 9.2 * 10^18. The sign is not counted as a
      // digit.
      if (digits > 18) return false;
      std::int64_t n = 0;
      if (std::from_chars(start, at_, n).ec != std::errc()) return false;
      return reader_.number_integer(n);
    }
    double x = 0;
    const auto [stop, error] = std::from_chars(start, at_, x);
    // A number out of range, such as 1e999, is reported as an error here and left to the parser.
    if (error != std::errc() || stop != at_) return false;
    return reader_.number_float(x, text_);
  }

  const char* at_;
  const char* const end_;
  GoodsValuesReader& reader_;
  std::string text_;
};

}  // namespace

Result<GoodsValues> read_goods_values(std::string_view detail, DetailForms forms) {
  GoodsValues out;
  // The quick pass has no size limit of its own, so a longer text skips it and goes to the tree's
  // reader, which applies the limit.
  if (detail.size() <= kMaxDetailBytes) {
    GoodsValuesReader quick(forms, out);
    if (QuickPass(detail, quick).read()) return out;
  }
  // Any other text: the tree's reader says whether it is taken (nlohmann's parser ends a text at a NUL byte, and
  // parse_json bounds the nesting of the whole text, past it too) and why not; the parser's events then give the
  // values of a text it takes.
  out = {};
  if (auto tree = read_goods_and_rates(detail, forms); !tree) return tree.err();
  // A fresh reader is needed, since the abandoned quick pass leaves its own in the middle of a
  // text.
  GoodsValuesReader reader(forms, out);
  if (Json::sax_parse(detail.begin(), detail.end(), &reader)) return out;
  // If the event parser refuses a text the tree's reader took, the result is an error and not a
  // partly filled `out`.
  return Err::invalid_input("Chi tiết hàng hóa của hóa đơn không đọc được: JSON không hợp lệ");
}

// An empty text still counts as a text, so it ends the search in line_text_from_keys, just as in
// the JSON overload.
std::optional<std::string> line_text_of(const LineValue& value) {
  if (value.kind == LineValue::Kind::text) return value.text;
  if (value.kind == LineValue::Kind::number) return number_as_line_text(value.number);
  return std::nullopt;
}

std::string line_text_from_keys(const LineValues& values, std::initializer_list<LineKey> keys) {
  for (const LineKey key : keys) {
    if (auto text = line_text_of(values[static_cast<std::size_t>(key)])) return std::move(*text);
  }
  return {};
}

// Follows the JSON overload: a text is read untrimmed, and one that is no number lets the next key
// be tried. The order of `keys` decides, not the order in the invoice.
double line_number_from_keys(const LineValues& values, std::initializer_list<LineKey> keys) {
  for (const LineKey key : keys) {
    const LineValue& value = values[static_cast<std::size_t>(key)];
    if (value.kind == LineValue::Kind::number) return value.number;
    if (value.kind != LineValue::Kind::text) continue;
    if (auto number = number_of_text(value.text, false)) return *number;
  }
  return 0;
}

// Trims a text before reading it, as json_number_if_given does, so line_kind gives the same kind
// as read_goods_line for a "tchat" with outer spaces.
std::optional<double> number_if_given(const LineValue& value) {
  if (value.kind == LineValue::Kind::number) return value.number;
  if (value.kind == LineValue::Kind::text) return number_of_text(value.text, true);
  return std::nullopt;
}

LineKind line_kind(const LineValues& values) {
  return kind_of_tchat(number_if_given(values[static_cast<std::size_t>(LineKey::tchat)]));
}

}  // namespace sokara::goods_lines
