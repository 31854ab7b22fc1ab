// The sheets "Vatra" (sales, form 01-1/GTGT) and "Vatvao" (purchases, form 01-2/GTGT): the goods lines in five
// sections, one per VAT group (KCT, 0%, 5%, 8%, 10%), each with its heading and its "Tổng" row, then the grand totals
// and the taxpayer's declaration line.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "reports/template_lines.h"
#include "reports/template_workbook.h"
#include "workbook/workbook.h"

namespace sokara::reports {

// Fill `sheet` (named "Vatra" / "Vatvao"); lines keep the caller's order within their section, unclassified lines
// are left out and counted in a first note; the last note counts every line received. The first failure of the
// workbook layer is returned and ends the sheet (the last note is then not added).
Status write_sheet_vatra(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                         const TemplateHeader& header, std::vector<std::string>& notes);
Status write_sheet_vatvao(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                          const TemplateHeader& header, std::vector<std::string>& notes);

}  // namespace sokara::reports
