// The flat reader of an invoice's goods lines against the tree's: any text is refused by both with the same text, or
// read by both with the same value under every key of every line and rate entry, and the same kind of every line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "goods_lines/goods_lines.h"

namespace {

using namespace sokara::goods_lines;

constexpr const char* kKeyNames[] = {"ten",         "tchat",  "ten_hang",  "thhdvu",    "dvtinh", "dvt",
                                     "don_vi_tinh", "ltsuat", "tsuat",     "thue_suat", "sluong", "so_luong",
                                     "sl",          "dgia",   "don_gia",   "dg",        "thtien", "tien",
                                     "tgtcthue",    "tthue",  "tien_thue", "thue"};
static_assert(std::size(kKeyNames) == kLineKeys);

// The same double, bit for bit (any not-a-number alike).
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
bool same(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

void check(std::string_view text, DetailForms forms) {
  const auto tree = read_goods_and_rates(text, forms);
  const auto values = read_goods_values(text, forms);
  if (bool(tree) != bool(values)) __builtin_trap();
  if (!tree) {
    if (tree.error() != values.error()) __builtin_trap();
    return;
  }
  if (values->lines.size() != tree->lines.size() || values->rates.size() != tree->rates.size()) __builtin_trap();
  for (std::size_t i = 0; i < values->lines.size(); ++i) {
    const auto& element = tree->lines[i];
    const LineValues& flat = values->lines[i];
    for (std::size_t k = 0; k < kLineKeys; ++k) {
      const auto key = static_cast<LineKey>(k);
      if (line_text_from_keys(flat, {key}) != line_text_from_keys(element, {kKeyNames[k]})) __builtin_trap();
      if (!same(line_number_from_keys(flat, {key}), line_number_from_keys(element, {kKeyNames[k]}))) __builtin_trap();
      if (!same(number_if_given(flat[k]), json_number_if_given(element, {kKeyNames[k]}))) __builtin_trap();
    }
    if (line_kind(flat) != read_goods_line(element).kind) __builtin_trap();
  }
  for (std::size_t i = 0; i < values->rates.size(); ++i) {
    const auto& entry = tree->rates[i];
    if (line_text_of(values->rates[i].tsuat).value_or("") != line_text_from_keys(entry, {"tsuat"})) __builtin_trap();
    if (!same(number_if_given(values->rates[i].tthue), json_number_if_given(entry, {"tthue"}))) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, DetailForms::ObjectOnly);
  check(text, DetailForms::ObjectOrArray);
  return 0;
}
