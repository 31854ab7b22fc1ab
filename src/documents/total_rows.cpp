/*
 * Sorts a table row into goods, total or sub-total by its first filled cell alone. That cell is
 * trimmed, ruled out if it is a line number, then lower-cased and compared with the caption lists,
 * whose entries must therefore stay lower-case. parse_goods_table relies on the difference: after
 * a Total it drops rows without a line number, after a Subtotal it goes on collecting them.
 */
#include "documents/total_rows.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::documents {

namespace {

// The captions that begin a total's row, lower-cased.
constexpr std::array<std::string_view, 9> kTotalCaptions = {"cộng tiền",
                                                            "tổng cộng",
                                                            "tổng tiền",
                                                            "tổng số tiền",
                                                            "tiền thuế",
                                                            "thuế suất gtgt",
                                                            "số tiền viết bằng chữ",
                                                            "số tiền bằng chữ",
                                                            "tổng giá trị"};

// The captions that begin a sub-total's or a carry's row, lower-cased.
constexpr std::array<std::string_view, 17> kSubtotalCaptions = {
    "cộng nhóm",   "tổng nhóm",    "cộng trang", "tổng trang",  "cộng lũy kế", "cộng luỹ kế",
    "lũy kế",      "luỹ kế",       "cộng dồn",   "cộng chuyển", "cộng mang",   "mang sang",
    "chuyển sang", "chuyển trang", "sang trang", "trang trước", "số mang sang"};

// Words that make a total's caption a group's or a page's ("Cộng tiền hàng trang 1", "Tổng cộng nhóm A").
constexpr std::array<std::string_view, 6> kPartWords = {" trang",      " nhóm",  "mang sang",
                                                        "chuyển sang", "lũy kế", "luỹ kế"};

bool begins_with_any(std::string_view text, const auto& captions) {
  return std::any_of(captions.begin(), captions.end(),
                     [&](std::string_view caption) { return text.starts_with(caption); });
}

}  // namespace

// Blanks are not trimmed here, so "12 " is no line number; sum_row trims first.
bool is_line_number(std::string_view cell) {
  if (cell.ends_with('.')) cell.remove_suffix(1);
  // all_of is true of an empty range, so without the empty check "" and "." would pass as numbers.
  return !cell.empty() && std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SumRow sum_row(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    const std::string_view trimmed = trim_unicode_space(cell);
    if (trimmed.empty()) continue;
    // A numbered row stays goods even if its name begins like a total's caption.
    if (is_line_number(trimmed)) return SumRow::None;
    std::string lower = to_lower_full(trimmed);
    while (!lower.empty() && (lower.back() == ':' || lower.back() == ' ')) lower.pop_back();
    if (begins_with_any(lower, kSubtotalCaptions)) return SumRow::Subtotal;
    if (lower == "cộng" || lower == "tổng" || begins_with_any(lower, kTotalCaptions)) {
      // "Cộng tiền hàng trang 1" begins with "cộng tiền" but holds " trang", so it gives Subtotal
      // and does not end the goods lines.
      const bool of_a_part = std::any_of(kPartWords.begin(), kPartWords.end(),
                                         [&](std::string_view word) { return lower.find(word) != std::string::npos; });
      return of_a_part ? SumRow::Subtotal : SumRow::Total;
    }
    // Later cells are not looked at, so a caption behind other text does not count.
    return SumRow::None;
  }
  return SumRow::None;
}

}  // namespace sokara::documents
