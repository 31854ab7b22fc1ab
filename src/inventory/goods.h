// The goods lines of an invoice's stored detail as every stock feature counts them (receipts, stock-in notes, the
// negative-stock check, the issue cost), read through the one goods-line reader (either stored form): which lines
// count, the quantity and amount a line stands for, and the texts the stock features write numbers into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "goods_lines/goods_lines.h"

namespace sokara::inventory {

// The goods of `detail_json` as the one goods-line reader gives them (goods_lines::read_invoice_goods: note lines left
// out, trade discounts taken off the goods they apply to), in order, its names trimmed: none when the text is blank or
// holds no goods lines; the error (a Vietnamese text) when it cannot be read (not JSON, too large or too deep), which
// the caller reports with its invoice rather than passing over.
Result<std::vector<goods_lines::DongHangHoa>> read_stock_goods_lines(std::string_view detail_json);

// Whether a goods line moves stock: it names its goods and is not a discount left without goods to lower. Other lines
// write nothing and count for nothing.
bool is_stock_line(const goods_lines::DongHangHoa& line);

// The quantity a line brings into stock: its own, or 1 when it gives none.
double stock_line_quantity(const goods_lines::DongHangHoa& line);

// The amount of a line: its own (a given 0 stays 0), or quantity × unit price when it gives none.
double stock_line_amount(const goods_lines::DongHangHoa& line);

// The unit of a goods line: its own, or "Cái" when it names none.
std::string goods_line_unit(const goods_lines::DongHangHoa& line);

// The text naming an invoice whose goods lines cannot be read: "{series}/{number}: {reason}".
std::string unreadable_goods_text(std::string_view ky_hieu_hd, std::string_view so_hd, std::string_view reason);

// What a run's message adds for the invoices it passed over: nothing when there are none, else "; {n} {what}: " and
// `texts` joined by "; ".
std::string passed_over_note(std::string_view what, const std::vector<std::string>& texts);

// What a run's message adds for the invoices it could not read (texts of unreadable_goods_text): passed_over_note of
// "hóa đơn không đọc được chi tiết hàng hóa".
std::string unreadable_goods_note(const std::vector<std::string>& unreadable);

}  // namespace sokara::inventory
