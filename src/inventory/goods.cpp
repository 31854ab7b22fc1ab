#include "inventory/goods.h"

#include "core/utf8.h"
#include "inventory/records.h"

namespace sokara::inventory {

std::optional<std::vector<goods_lines::DongHangHoa>> read_stock_goods_lines(std::string_view detail_json) {
  const std::string_view text = trim_unicode_space(detail_json);
  if (text.empty()) return std::nullopt;
  auto elements = goods_lines::read_goods_line_array(text);
  if (!elements) return std::nullopt;
  std::vector<goods_lines::DongHangHoa> lines;
  lines.reserve(elements->size());
  for (const Json& element : *elements) lines.push_back(goods_lines::read_goods_line(element));
  return lines;
}

std::string goods_line_unit(const goods_lines::DongHangHoa& line) { return line.dvt.empty() ? kDefaultUnit : line.dvt; }

}  // namespace sokara::inventory
