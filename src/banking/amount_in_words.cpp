#include "banking/amount_in_words.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace sokara::banking {

namespace {

// "bốn", never "tư": documents print the same word for four in every position.
constexpr std::array<std::string_view, 10> kDigits = {"không", "một", "hai", "ba",  "bốn",
                                                      "năm",   "sáu", "bảy", "tám", "chín"};
// The name of each three-digit group from the right, written directly after the group's phrase.
constexpr std::array<std::string_view, 5> kGroupNames = {"", " nghìn", " triệu", " tỷ", " nghìn tỷ"};
constexpr uint64_t kWordsLimit = 1'000'000'000'000'000ULL;  // 10^15: the first amount without a group name

// The tens and units of a group whose tens digit is 1 or more: "mười lăm", "hai mươi mốt", "chín mươi".
void append_tens(std::vector<std::string_view>& words, unsigned tens, unsigned units) {
  if (tens == 1) {
    words.push_back("mười");
    if (units == 5) {
      words.push_back("lăm");
    } else if (units != 0) {
      words.push_back(kDigits[units]);
    }
    return;
  }
  words.push_back(kDigits[tens]);
  words.push_back("mươi");
  if (units == 1) {
    words.push_back("mốt");
  } else if (units == 5) {
    words.push_back("lăm");
  } else if (units != 0) {
    words.push_back(kDigits[units]);
  }
}

// The phrase of one non-zero group: a full group always says its hundreds ("không trăm lẻ năm"); the short leading
// group (below 100) starts at its first digit.
std::string group_phrase(unsigned value, bool full) {
  const unsigned hundreds = value / 100, tens = value / 10 % 10, units = value % 10;
  std::vector<std::string_view> words;
  if (full) {
    words.push_back(kDigits[hundreds]);
    words.push_back("trăm");
    if (tens == 0 && units != 0) {
      words.push_back("lẻ");
      words.push_back(kDigits[units]);
    }
  } else if (tens == 0) {
    words.push_back(kDigits[units]);
  }
  if (tens != 0) append_tens(words, tens, units);

  std::string out;
  for (std::string_view word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// The magnitude's digits in groups of three separated by dots: 1000000000000000 gives "1.000.000.000.000.000".
std::string grouped_digits(uint64_t magnitude) {
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string so_tien_bang_chu(int64_t amount) {
  if (amount == 0) return "Không đồng";
  // Through unsigned arithmetic, so that the smallest 64-bit value has a magnitude too.
  const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  if (magnitude >= kWordsLimit) return grouped_digits(magnitude) + " đồng chẵn";

  std::array<unsigned, kGroupNames.size()> groups{};
  uint64_t rest = magnitude;
  for (unsigned& group : groups) {
    group = static_cast<unsigned>(rest % 1000);
    rest /= 1000;
  }
  size_t leading = groups.size() - 1;
  while (groups[leading] == 0) --leading;

  std::string out;
  for (size_t i = leading + 1; i-- > 0;) {
    if (groups[i] == 0) continue;
    if (!out.empty()) out += ' ';
    out += group_phrase(groups[i], i != leading || groups[i] >= 100);
    out += kGroupNames[i];
  }
  // Every first word (a digit word from one to nine, or "mười") starts with an ASCII letter.
  out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out + " đồng chẵn";
}

int64_t rounded_whole_dong(double amount) {
  if (std::isnan(amount)) return 0;
  const double rounded = std::round(amount);
  // 2^63 is exactly representable; every double below it and at or above -2^63 converts without overflow.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (rounded >= kTwoTo63) return std::numeric_limits<int64_t>::max();
  if (rounded < -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

}  // namespace sokara::banking
