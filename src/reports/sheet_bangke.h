// The sheet "Bangke" of both template workbooks: one row per goods line in the 37-column listing layout of other
// accounting software (invoice keys, date with its month and year, partner, item, figures, currency, payment, status).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reports/layout_sheet.h"
#include "reports/template_lines.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// The 37 column names of the layout, as a JSON array.
extern const std::string_view kBangkeColumns;

// The cells of one goods line: the buyer as partner (sales) or the seller, with the buyer's name in its own column
// and the stored check result (purchases).
LayoutRow bangke_row(const TemplateItemLine& line);
LayoutRow bangke_mua_vao_row(const TemplateItemLine& line);

// The rate as the layout shows it: trimmed, with "%" added when it has none ("10" gives "10%", "KCT" gives "KCT%").
std::string rate_with_percent(std::string_view rate_text);

// Fill `sheet` (named "Bangke") and append the note "Bangke: {n} dòng theo header Bangke.json." / "Bangke (mua vào):
// {n} dòng theo header Bangke.json.". The first failure of the workbook layer ends the sheet without the note.
Status write_sheet_bangke(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                          std::vector<std::string>& notes);
Status write_sheet_bangke_mua_vao(workbook::Workbook& book, workbook::Sheet& sheet,
                                  const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes);

}  // namespace sokara::reports
