#include "goods_lines/goods_lines.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/decimal_text.h"
#include "core/utf8.h"

namespace sokara::goods_lines {

Result<Json> read_goods_line_array(std::string_view detail, DetailForms forms) {
  Json value;
  std::string error;
  JsonReadOptions options;
  options.max_bytes = kMaxDetailBytes;
  options.max_depth = kMaxDetailDepth;
  if (!parse_json(detail, value, &error, options))
    return Err::invalid_input("Chi tiết hàng hóa của hóa đơn không đọc được: " + error);
  if (value.is_array()) return forms == DetailForms::ObjectOrArray ? value : Json::array();
  if (value.is_object()) {
    auto lines = value.find("hdhhdvu");
    if (lines != value.end() && lines->is_array()) return std::move(*lines);
  }
  return Json::array();
}

namespace {

// The number under the first usable key; a text is read without its commas, and trimmed first when `trim`.
std::optional<double> number_under_keys(const Json& value, std::initializer_list<std::string_view> keys, bool trim) {
  if (!value.is_object()) return std::nullopt;
  for (const std::string_view key : keys) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    if (found->is_number()) return found->get<double>();
    if (!found->is_string()) continue;
    std::string text;
    for (const char c : found->get_ref<const std::string&>()) {
      if (c != ',') text.push_back(c);
    }
    if (double number = 0; read_decimal_text(trim ? trim_unicode_space(text) : std::string_view(text), number)) {
      return number;
    }
  }
  return std::nullopt;
}

}  // namespace

double json_so_theo_khoa(const Json& value, std::initializer_list<std::string_view> keys) {
  return json_number_if_given(value, keys).value_or(0);
}

std::optional<double> json_number_if_given(const Json& value, std::initializer_list<std::string_view> keys) {
  return number_under_keys(value, keys, true);
}

double line_number_from_keys(const Json& value, std::initializer_list<std::string_view> keys) {
  return number_under_keys(value, keys, false).value_or(0);
}

std::string line_text_from_keys(const Json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return {};
  for (const std::string_view key : keys) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    if (found->is_string()) return found->get<std::string>();
    if (!found->is_number()) continue;
    const double x = found->get<double>();
    if (std::fabs(x - std::trunc(x)) < std::numeric_limits<double>::epsilon()) {
      if (x >= 9223372036854775807.0) return std::to_string(std::numeric_limits<int64_t>::max());
      if (x <= -9223372036854775808.0) return std::to_string(std::numeric_limits<int64_t>::min());
      return std::to_string(static_cast<int64_t>(x));
    }
    return plain_decimal(x);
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

DongHangHoa read_goods_line(const Json& element) {
  DongHangHoa line;
  line.ten = json_chuoi_theo_khoa(element, {"ten", "thhdvu", "ten_hang", "tchat"});
  line.dvt = json_chuoi_theo_khoa(element, {"dvtinh", "dvt", "don_vi_tinh"});
  const std::optional<double> so_luong = json_number_if_given(element, {"sluong", "so_luong", "sl"});
  line.so_luong = so_luong.value_or(0);
  line.co_so_luong = so_luong.has_value();
  line.don_gia = json_so_theo_khoa(element, {"dgia", "don_gia", "dg"});
  const std::optional<double> thanh_tien = json_number_if_given(element, {"thtien", "tien", "tgtcthue"});
  line.thanh_tien = thanh_tien.value_or(0);
  line.co_thanh_tien = thanh_tien.has_value();
  line.tien_thue = json_so_theo_khoa(element, {"tthue", "tien_thue", "thue"});
  line.thue_suat = json_chuoi_theo_khoa(element, {"ltsuat", "tsuat", "thue_suat"});
  return line;
}

Result<std::vector<DongHangHoa>> read_goods_lines(std::string_view detail) {
  auto elements = read_goods_line_array(detail);
  if (!elements) return elements.err();
  std::vector<DongHangHoa> lines;
  lines.reserve(elements->size());
  for (const Json& element : *elements) {
    DongHangHoa line = read_goods_line(element);
    if (!line.ten.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace sokara::goods_lines
