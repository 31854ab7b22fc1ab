// What the three VAT listing sheets (Vat, Vatra, Vatvao) share: their cell styles, the head of the sheet (title,
// form number, lines [01] to [05]), the two header rows with their numbering row, and the cells of one goods line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "reports/template_lines.h"
#include "reports/template_workbook.h"
#include "workbook/workbook.h"

namespace sokara::reports {

struct VatListingStyles {
  workbook::StyleId title, subtitle, bold, header, column_number, text_cell, amount, total_amount, stripe,
      section_heading, subtotal_label, note;
};

VatListingStyles add_vat_listing_styles(workbook::Workbook& book);

// Rows 1 to 8: the merged title (A1:J1) and `form_number` in K1, the merged `subtitle` (A2:J2) and `k2` in K2, the
// lines [01] to [05] in A4 to A8 and the currency in I8.
struct ListingHead {
  std::string title;
  std::string form_number;
  std::string subtitle;
  std::string k2;
};
Status write_listing_head(workbook::Sheet& sheet, const VatListingStyles& styles, const ListingHead& head,
                          const TemplateHeader& header);

// The two header rows from row index `first_row` (A "STT" and every column from F over both rows, B:E under
// "Hoá đơn, chứng từ, biên lai nộp thuế"), `titles_from_f` naming F onwards, and the numbering row below them.
Status write_listing_columns(workbook::Sheet& sheet, const VatListingStyles& styles, std::uint32_t first_row,
                             const std::vector<std::string>& titles_from_f);

// The lines of a listing with their VAT group, in input order, and the count of unclassified lines left out.
struct ClassifiedLines {
  std::vector<std::pair<const TemplateItemLine*, int>> lines;
  std::size_t unclassified = 0;
};
ClassifiedLines classify_lines(const std::vector<TemplateItemLine>& lines);

// Columns A to L of one goods line in row index `row`: `number`, the invoice's template code, serial, number and
// date, the party's name and tax code, the item, the amount and tax, the payment method and status.
Status write_listing_line(workbook::Sheet& sheet, const VatListingStyles& styles, std::uint32_t row,
                          std::uint64_t number, const TemplateItemLine& line, const std::string& party_name,
                          const std::string& party_mst);

}  // namespace sokara::reports
