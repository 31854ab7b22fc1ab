// The sheets "BR" (sales) and "MV" (purchases) of the template workbook: one row per goods line in the journal-style
// import layout of other accounting software (voucher code, date, invoice, item, debit and credit accounts, figures,
// partner), the layout's placeholder columns left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reports/layout_sheet.h"
#include "reports/template_lines.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// The 50 column names of the layout, placeholders included, as a JSON array.
extern const std::string_view kBrColumns;

// The cells of goods line `line` at `position` (from 0) of the export.
LayoutRow br_row(const TemplateItemLine& line, std::size_t position);
LayoutRow mv_row(const TemplateItemLine& line, std::size_t position);

// Fill `sheet` (named "BR" / "MV") and append the note "BR: {n} dòng, {c} cột (đã bỏ col_N trống)." / "MV: {n}
// dòng, {c} cột theo cấu trúc BR mua vào.". The first failure of the workbook layer ends the sheet without the note.
Status write_sheet_br(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                      std::vector<std::string>& notes);
Status write_sheet_mv(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                      std::vector<std::string>& notes);

}  // namespace sokara::reports
