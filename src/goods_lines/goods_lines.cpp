#include "goods_lines/goods_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/decimal_text.h"
#include "core/utf8.h"

namespace sokara::goods_lines {

Result<GoodsAndRates> read_goods_and_rates(std::string_view detail, DetailForms forms) {
  Json value;
  std::string error;
  JsonReadOptions options;
  options.max_bytes = kMaxDetailBytes;
  options.max_depth = kMaxDetailDepth;
  if (!parse_json(detail, value, &error, options))
    return Err::invalid_input("Chi tiết hàng hóa của hóa đơn không đọc được: " + error);
  GoodsAndRates out{Json::array(), Json::array()};
  if (value.is_array()) {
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
  const std::optional<double> tien_thue = json_number_if_given(element, {"tthue", "tien_thue", "thue"});
  line.tien_thue = tien_thue.value_or(0);
  line.co_tien_thue = tien_thue.has_value();
  line.thue_suat = json_chuoi_theo_khoa(element, {"ltsuat", "tsuat", "thue_suat"});
  if (const std::optional<double> tchat = json_number_if_given(element, {"tchat"})) {
    if (*tchat == 2) line.kind = LineKind::Promotion;
    if (*tchat == 3) line.kind = LineKind::Discount;
    if (*tchat == 4) line.kind = LineKind::Note;
  }
  return line;
}

namespace {

bool is_whole(double x) { return std::isfinite(x) && std::fabs(x) < 9007199254740992.0 && x == std::trunc(x); }

// What a line is worth before VAT: the amount it gives, else its quantity times its price.
double line_amount(const DongHangHoa& line) {
  return line.co_thanh_tien ? line.thanh_tien : line.so_luong * line.don_gia;
}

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

std::optional<double> vat_rate_fraction(std::string_view rate) {
  std::string text;
  for (const char c : rate) {
    if (c == ' ' || c == '\t') continue;
    text.push_back(c == ',' ? '.' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (text == "KCT" || text == "KKKNT") return 0.0;
  if (text.starts_with("KHAC:")) text.erase(0, 5);
  const bool percent = text.ends_with("%");
  if (percent) text.pop_back();
  double number = 0;
  if (text.empty() || !read_decimal_text(text, number) || !std::isfinite(number) || number < 0) return std::nullopt;
  return percent || number > 1 ? number / 100 : number;
}

std::vector<double> spread_in_proportion(double total, const std::vector<double>& weights) {
  std::vector<double> out(weights.size(), 0.0);
  if (weights.empty()) return out;
  double sum = 0;
  for (const double w : weights) sum += std::fabs(w);
  if (sum == 0) {
    out.front() = total;
    return out;
  }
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
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < whole && k < remainders.size(); ++k, given += 1) out[remainders[k].second] += 1;
    if (total < 0) {
      for (double& part : out) part = -part;
    }
    return out;
  }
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
    const double amount = std::fabs(line_amount(discount));
    // The goods of the discount's rate, else every goods line, that have an amount to lower.
    std::vector<std::size_t> targets;
    for (int pass = 0; pass < 2 && targets.empty(); ++pass) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Discount || line_amount(lines[i]) <= 0) continue;
        if (pass == 0 && (discount.thue_suat.empty() || lines[i].thue_suat != discount.thue_suat)) continue;
        targets.push_back(i);
      }
    }
    if (targets.empty()) {
      discount.thanh_tien = -amount;
      discount.co_thanh_tien = true;
      discount.so_luong = 0;
      discount.don_gia = 0;
      lines.push_back(std::move(discount));
      continue;
    }
    std::vector<double> weights;
    for (const std::size_t i : targets) weights.push_back(line_amount(lines[i]));
    const std::vector<double> shares = spread_in_proportion(amount, weights);
    for (std::size_t k = 0; k < targets.size(); ++k) {
      DongHangHoa& line = lines[targets[k]];
      line.thanh_tien = line_amount(line) - shares[k];
      line.co_thanh_tien = true;
      if (line.so_luong != 0) line.don_gia = line.thanh_tien / line.so_luong;
    }
  }
  for (DongHangHoa& line : lines) {
    if (line.co_tien_thue) continue;
    std::string scratch;
    const std::optional<double> rate = vat_rate_fraction(rate_of(line, thue_suat_hd, scratch));
    const double amount = line_amount(line);
    if (!rate) {
      line.tien_thue = 0;
      continue;
    }
    line.tien_thue = is_whole(amount) ? std::round(amount * *rate) : amount * *rate;
  }
  return lines;
}

void spread_invoice_vat(std::vector<DongHangHoa>& lines, double tien_thue, std::string_view thue_suat_hd) {
  if (lines.empty()) return;
  double sum = 0;
  for (const DongHangHoa& line : lines) sum += line.tien_thue;
  const double difference = tien_thue - sum;
  if (std::fabs(difference) < 0.001) return;
  std::vector<double> weights;
  bool any = false;
  for (const DongHangHoa& line : lines) {
    const double w = bears_vat(line, thue_suat_hd) ? std::fabs(line_amount(line)) : 0.0;
    any = any || w != 0;
    weights.push_back(w);
  }
  if (!any) {
    weights.clear();
    for (const DongHangHoa& line : lines) weights.push_back(std::fabs(line_amount(line)));
  }
  const std::vector<double> shares = spread_in_proportion(difference, weights);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].tien_thue += shares[i];
}

}  // namespace sokara::goods_lines
