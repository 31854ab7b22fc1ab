// The sheets "smartHD" (sales) and "smartBN" (purchases) of the template workbook: one row per goods line in the
// 255-column voucher import layout of other accounting software, showing only the columns some row fills.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reports/layout_sheet.h"
#include "reports/template_lines.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// The 255 column names of the layout, placeholders included, as a JSON array.
extern const std::string_view kSmartColumns;

// The cells of one goods line; the purchase row adds the debit account and the supplier and names the seller.
LayoutRow smart_hd_row(const TemplateItemLine& line);
LayoutRow smart_bn_row(const TemplateItemLine& line);

// The layout's payment code of a payment method: "CK" when it speaks of a transfer ("chuyển", "ck"), else "TM" for
// cash ("tiền mặt", "tm"), else the method as stored ("" when absent).
std::string payment_code(const std::optional<std::string>& hinh_thuc_tt);

// Fill `sheet` (named "smartHD" / "smartBN") with the columns some row fills and append the note "smartHD: {n} dòng,
// {c} cột (đã bỏ col_N và cột trống)." / "smartBN: {n} dòng, {c} cột theo cấu trúc smartHD mua vào.". Every row is
// built before the first is written. The first failure of the workbook layer ends the sheet without the note.
Status write_sheet_smart_hd(workbook::Workbook& book, workbook::Sheet& sheet,
                            const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes);
Status write_sheet_smart_bn(workbook::Workbook& book, workbook::Sheet& sheet,
                            const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes);

}  // namespace sokara::reports
