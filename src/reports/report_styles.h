// The look the generated workbooks share: header cells bold, white on 1E3A5F, with thin borders, centred; amounts
// "#,##0"; every other data row striped with F5F7FA.
#pragma once

#include "workbook/workbook.h"

namespace sokara::reports {

// Header cells (the listings add text wrap).
inline workbook::Style header_style() {
  return workbook::Style()
      .with_bold()
      .with_font_color(0xFFFFFF)
      .with_fill(0x1E3A5F)
      .with_thin_border()
      .with_align(workbook::HAlign::Center)
      .with_vertical(workbook::VAlign::Center);
}

// Amount cells of a bordered table.
inline workbook::Style bordered_amount_style() {
  return workbook::Style().with_number_format("#,##0").with_thin_border().with_align(workbook::HAlign::Right);
}

// The row style of every other data row.
inline workbook::Style stripe_style() { return workbook::Style().with_fill(0xF5F7FA); }

}  // namespace sokara::reports
