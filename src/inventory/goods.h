// The goods lines of an invoice's stored detail as the stock features count them, read through the one goods-line
// reader (either stored form), and the texts the stock features write numbers into.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "goods_lines/goods_lines.h"

namespace sokara::inventory {

// The goods lines of `detail_json`, each element read with its names trimmed; none when the text is blank or does
// not read as JSON (such an invoice is passed over without a word, as an invoice without lines is).
std::optional<std::vector<goods_lines::DongHangHoa>> read_stock_goods_lines(std::string_view detail_json);

// The unit of a goods line: its own, or "Cái" when it names none.
std::string goods_line_unit(const goods_lines::DongHangHoa& line);

}  // namespace sokara::inventory
