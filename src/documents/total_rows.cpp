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

bool is_line_number(std::string_view cell) {
  return !cell.empty() && std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool names_a_total(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    const std::string_view trimmed = trim_unicode_space(cell);
    if (trimmed.empty()) continue;
    if (is_line_number(trimmed)) return false;
    std::string lower = to_lower_full(trimmed);
    while (!lower.empty() && (lower.back() == ':' || lower.back() == ' ')) lower.pop_back();
    if (lower == "cộng" || lower == "tổng") return true;
    return std::any_of(kTotalCaptions.begin(), kTotalCaptions.end(),
                       [&](std::string_view caption) { return lower.starts_with(caption); });
  }
  return false;
}

}  // namespace sokara::documents
