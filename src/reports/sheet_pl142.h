// The sheet "PL142", first of both template workbooks: the appendix of goods and services whose VAT rate was reduced
// from 10% to 8%, grouped by item name. A purchase export fills section I (deductible VAT), a sales export section
// II (the reduction); the other section stays an empty frame.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "reports/template_lines.h"
#include "reports/template_workbook.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// Fills `sheet` (named "PL142") from the 8% lines of `lines`, grouped by their trimmed item name (blank names left
// out) in byte order of the name, amounts summed; VAT figures rounded to whole đồng, a tie away from zero. Notes:
// "PL142: không có dòng hàng thuế suất 8% trong kỳ — sheet chỉ có khung form." without any 8% line, and for a sales
// export with groups "PL142 phần II: {n} mặt hàng 8% (đã gom theo tên).". The first failure of the workbook layer
// is returned and ends the sheet.
Status write_sheet_pl142(workbook::Workbook& book, workbook::Sheet& sheet, TemplateDirection direction,
                         const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes);

}  // namespace sokara::reports
