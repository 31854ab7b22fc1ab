// The sheet "Vat" of the sales template workbook: every classified goods line in one table in the layout of form
// 01-1/GTGT, ordered by VAT group, date and invoice number, the group named in column M, three grand totals.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "reports/template_lines.h"
#include "reports/template_workbook.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// Fills `sheet` (named "Vat") from `lines`; unclassified lines are left out and counted in the note
// "Vat: {n} dòng thuế suất không phân loại được — đã bỏ qua.", then "Vat: {n} dòng tổng hợp (không tách Tổng theo
// nhóm)." counts the rows written. The first failure of the workbook layer is returned and ends the sheet (the last
// note is then not added).
Status write_sheet_vat(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                       const TemplateHeader& header, std::vector<std::string>& notes);

}  // namespace sokara::reports
