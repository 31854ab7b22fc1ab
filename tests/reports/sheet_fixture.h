// What the tests of single template-workbook sheets share: an invoice and goods lines made by hand, and one sheet
// written into a fresh workbook (constant-memory, as the export writes it) and read back with the XLSX inspector.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "reports/template_lines.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"
#include "workbook/workbook.h"

namespace sokara::reports::sheet_test {

// A purchase from Hòa Bình by Minh Phát (or the same invoice seen as a sale), paid "TM/CK".
inline TemplateInvoice invoice(const std::string& so_hd, std::optional<std::string> ngay_hd) {
  TemplateInvoice h;
  h.ky_hieu_mau = "1";
  h.ky_hieu_hd = "C24TAA";
  h.so_hd = so_hd;
  h.ngay_hd = std::move(ngay_hd);
  h.mst_nguoi_ban = "0312345675";
  h.ten_nguoi_ban = "Công ty Cổ phần Hòa Bình";
  h.mst_nguoi_mua = "0100109106";
  h.ten_nguoi_mua = "Công ty TNHH Minh Phát";
  h.trang_thai = "Hợp lệ";
  h.hinh_thuc_tt = "TM/CK";
  return h;
}

inline TemplateItemLine line(const TemplateInvoice& h, const std::string& name, const std::string& rate, double amount,
                             double tax) {
  TemplateItemLine l;
  l.invoice = &h;
  l.item_name = name;
  l.rate_text = rate;
  l.amount = amount;
  l.tax_amount = tax;
  return l;
}

// Writes one sheet named `name` with `write(book, sheet, notes)` and reads it back.
template <class Write>
testing::XlsxSheet written(const std::string& name, Write write, std::vector<std::string>& notes) {
  testing::TempDir dir;
  const auto path = dir.path() / "t.xlsx";
  auto book = workbook::Workbook::create(path, workbook::WorkbookOptions{.constant_memory = true});
  EXPECT_OK(book);
  auto sheet = book->add_sheet(name);
  EXPECT_OK(sheet);
  const Status s = write(*book, **sheet, notes);
  EXPECT_OK(s);
  EXPECT_OK(book->save());
  return testing::read_xlsx(path).sheet(name);
}

}  // namespace sokara::reports::sheet_test
