// The VAT sheets of the template workbook (PL142, Vat, Vatra, Vatvao) read back cell by cell with the XLSX
// inspector: texts, positions, merges, styles, heights, stripes, totals and notes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/sheet_pl142.h"
#include "reports/sheet_vat.h"
#include "reports/sheet_vat_sections.h"
#include "reports/template_workbook.h"
#include "sheet_fixture.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::reports {
namespace {

using sheet_test::invoice;
using sheet_test::line;
using sheet_test::written;
using testing::XlsxSheet;
using Row = std::vector<std::string>;

// These are whole describe() texts compared by equality, so a style that gains, loses or reorders
// one attribute fails the test.
constexpr const char* kHeader = "bold color=FFFFFF fill=1E3A5F border align=center vertical=center wrap";
constexpr const char* kCell = "border vertical=center";
// Amounts carry a thousands format and right alignment but no vertical=center, unlike kCell;
// kTotal is the same style plus bold and a fill.
constexpr const char* kAmount = "border align=right format=#,##0";
constexpr const char* kTotal = "bold fill=FFF2CC border align=right format=#,##0";

// The two ISO dates span January to March, which the sheet must recognise as a whole quarter: A4
// reads "Quý 1 năm 2025" and not the dates.
const TemplateHeader kHeaderData{"0100109106", "Công ty TNHH Minh Phát", "2025-01-01", "2025-03-31"};

// ---- Vatra and Vatvao ----

TEST(VatraSheet, TwoKctLinesAndOneTenPercentLineInTheirSections) {
  // The invoice without a date, b, tests the blank date cell in E16. It also exposes sorting: an
  // undated-first order like that of the Vat sheet would put b before a.
  const auto a = invoice("9", "2025-02-01"), b = invoice("10", std::nullopt), c = invoice("3", "2025-01-15");
  // Two spellings, "KCT" and "Không chịu thuế", must meet in the first section although a 10% line
  // stands between them. The second one carries a tax of 5 on purpose: it has to show in the
  // section total J17 and stay out of the grand total J30.
  const std::vector<TemplateItemLine> lines = {line(a, "Rau", "KCT", 300000, 0), line(c, "Bút", "10%", 1000000, 100000),
                                               line(b, "Gạo", "Không chịu thuế", 200000, 5)};
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Vatra", [&](auto& book, auto& sheet, auto& n) { return write_sheet_vatra(book, sheet, lines, kHeaderData, n); },
      notes);

  EXPECT_EQ(s.text("A1"), "BẢNG KÊ HÓA ĐƠN, CHỨNG TỪ HÀNG HOÁ, DỊCH VỤ BÁN RA");
  EXPECT_EQ(s.cell("A1")->style.describe(), "bold size=13 align=center");
  EXPECT_EQ(s.text("K1"), "Mẫu số: 01-1/GTGT");
  EXPECT_EQ(s.text("K2"), "Theo TT 119/2014/TT-BTC (mẫu bảng kê)");
  // Style index 0 is the workbook's default format, so this cell has text but no formatting of its
  // own. The check dereferences the cell, so A7 below must exist as well.
  EXPECT_EQ(s.cell("K2")->style_index, 0);
  EXPECT_EQ(s.text("A4"), "[01] Kỳ tính thuế: Quý 1 năm 2025");
  EXPECT_EQ(s.text("A5"), "[02] Người nộp thuế: Công ty TNHH Minh Phát");
  EXPECT_EQ(s.text("A6"), "[03] Mã số thuế: 0100109106");
  EXPECT_EQ(s.cell("A7")->style_index, 0);
  EXPECT_EQ(s.text("I8"), "Đơn vị tiền: đồng Việt Nam");
  EXPECT_EQ(s.cell("A9")->style.describe(), "italic color=666666");
  EXPECT_EQ(s.row_texts(13),
            (Row{"(1)", "(2)", "(3)", "(4)", "(5)", "(6)", "(7)", "(8)", "(9)", "(10)", "(11)", "(12)"}));
  EXPECT_EQ(s.row_texts(11)[5], "Tên người mua");
  EXPECT_EQ(s.row_texts(12)[1], "Ký hiệu mẫu hóa đơn");
  EXPECT_EQ(s.cell("F12")->style.describe(), kHeader);  // the lower half of F11:F12
  // The order in which merges are stored does not matter here, so a copy is sorted before
  // comparing. The sort is by bytes, and '1' comes before ':', which is why "A11:A12" precedes
  // "A1:J1" in the expected list.
  std::vector<std::string> merges = s.merges;
  std::sort(merges.begin(), merges.end());
  EXPECT_EQ(merges, (std::vector<std::string>{"A11:A12", "A14:L14", "A18:L18", "A1:J1", "A20:L20", "A22:L22", "A24:L24",
                                              "A2:J2", "A9:L9", "B11:E11", "F11:F12", "G11:G12", "H11:H12", "I11:I12",
                                              "J11:J12", "K11:K12", "L11:L12"}));

  // KCT heading 14, its lines in the callers' order (not sorted) numbered 1 and 2, "Tổng" in 17.
  EXPECT_EQ(s.text("A14"), "1. Hàng hoá, dịch vụ không chịu thuế GTGT:");
  EXPECT_EQ(s.cell("A14")->style.describe(), "bold fill=D9E2F3 vertical=center");
  // The date is stored as ISO 2025-02-01 and must come out day first, as 01/02/2025. The leading
  // "1" restarts in each section; the 10% line in row 25 is numbered 1 again.
  EXPECT_EQ(s.row_texts(15), (Row{"1", "1", "C24TAA", "9", "01/02/2025", "Công ty TNHH Minh Phát", "0100109106", "Rau",
                                  "300000", "0", "TM/CK", "Hợp lệ"}));
  EXPECT_EQ(s.row_texts(16)[3], "10");
  EXPECT_EQ(s.row_texts(16)[0], "2");
  // A missing date must give a cell of kind Blank, not one holding an empty text, and the cell
  // still keeps its border so that the grid has no hole.
  EXPECT_EQ(s.cell("E16")->kind, testing::XlsxCell::Kind::Blank);
  EXPECT_EQ(s.cell("E16")->style.describe(), kCell);
  // The first line of a section is shaded and the second is not. An unshaded line has no entry in
  // rows at all, so it is tested with count(), since at() would throw.
  EXPECT_EQ(s.rows.at(15).style->describe(), "fill=F5F7FA");
  EXPECT_FALSE(s.rows.count(16));
  EXPECT_EQ(s.cell("I15")->style.describe(), kAmount);
  // The section total adds up its own lines: 300000 + 200000 = 500000 and 0 + 5 = 5.
  EXPECT_EQ(s.row_texts(17), (Row{"Tổng", "", "", "", "", "", "", "", "500000", "5", "", ""}));
  // The empty cells of a total row carry the fill and border too, so the band runs unbroken, but
  // they have neither the alignment nor the number format of the amounts.
  EXPECT_EQ(s.cell("B17")->style.describe(), "bold fill=FFF2CC border");
  EXPECT_EQ(s.cell("I17")->style.describe(), kTotal);
  // Empty sections 0%, 5%, 8%.
  for (int heading : {18, 20, 22}) EXPECT_EQ(s.text(fmt::format("A{}", heading + 1)), "Tổng");
  // A section without lines still takes two rows, heading and "Tổng". The three empty ones fill
  // rows 18 to 23, which puts the 10% heading in 24.
  EXPECT_EQ(s.text("A24"), "5. Hàng hoá, dịch vụ chịu thuế suất thuế GTGT 10%:");
  EXPECT_EQ(s.row_texts(25)[0], "1");
  EXPECT_EQ(s.row_texts(25)[7], "Bút");
  EXPECT_EQ(s.rows.at(25).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(s.row_texts(26), (Row{"Tổng", "", "", "", "", "", "", "", "1000000", "100000", "", ""}));
  // nullptr means that no cell was written, which is stricter than a Blank cell. This is the
  // spacer row before the grand totals.
  EXPECT_EQ(s.cell("A27"), nullptr);
  // Grand totals: the KCT amounts count in the first only, their tax in none.
  EXPECT_EQ(s.text("A28"), "Tổng doanh thu hàng hoá, dịch vụ bán ra:");
  // 300000 + 200000 + 1000000 = 1500000 for all sections. I29 drops the 500000 of KCT, and J30
  // keeps just the 100000 of the 10% line, without the 5.
  EXPECT_EQ(s.number("I28"), 1500000);
  EXPECT_EQ(s.text("A29"), "Tổng doanh thu hàng hoá, dịch vụ bán ra chịu thuế GTGT (*):");
  EXPECT_EQ(s.number("I29"), 1000000);
  EXPECT_EQ(s.text("A30"), "Tổng số thuế GTGT của hàng hóa, dịch vụ bán ra (**):");
  EXPECT_EQ(s.number("J30"), 100000);
  EXPECT_EQ(s.cell("J30")->style.describe(), kTotal);
  EXPECT_EQ(s.text("A32"),
            "Tôi cam đoan số liệu khai trên là đúng và chịu trách nhiệm trước pháp luật về những số liệu đã khai./.");
  // The declaration in row 32 must be the last row, so nothing may be written after it. The freeze
  // at 13 ends with the row of column numbers, so the lines scroll beneath the full header.
  EXPECT_EQ(s.last_row(), 32u);
  EXPECT_EQ(s.frozen_rows, 13u);
  EXPECT_EQ(s.widths.at("F"), 36);
  EXPECT_EQ(s.widths.at("L"), 16);
  // Twelve columns, A to L, get a width. A thirteenth, M, belongs to the Vat sheet alone.
  EXPECT_FALSE(s.widths.count("M"));
  EXPECT_EQ(notes, std::vector<std::string>{"Vatra: 3 dòng hàng trên 5 nhóm thuế suất."});
}

// The seller's tax code is emptied to see how a missing one is shown, and the rate "abc" fits no
// section. That line must vanish from rows and sums yet still be counted in the closing note.
TEST(VatvaoSheet, ShowsTheSellerAndCountsEveryLineReceived) {
  auto a = invoice("1", "2025-01-02");
  a.mst_nguoi_ban = "";
  const std::vector<TemplateItemLine> lines = {line(a, "Máy in", "abc", 5, 1), line(a, "Giấy", "8%", 200, 16)};
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Vatvao",
      [&](auto& book, auto& sheet, auto& n) { return write_sheet_vatvao(book, sheet, lines, kHeaderData, n); }, notes);
  EXPECT_EQ(s.text("A1"), "BẢNG KÊ HÓA ĐƠN, CHỨNG TỪ HÀNG HOÁ, DỊCH VỤ MUA VÀO");
  EXPECT_EQ(s.text("K1"), "Mẫu số: 01-2/GTGT");
  EXPECT_EQ(s.text("A9"), "Ghi chú: Bảng kê phục vụ quản lý nội bộ và đối chiếu dữ liệu hóa đơn đầu vào.");
  EXPECT_EQ(s.row_texts(11)[5], "Tên người bán");
  EXPECT_EQ(s.row_texts(11)[7], "Hàng hóa, dịch vụ mua vào");
  EXPECT_EQ(s.row_texts(11)[8], "Giá trị HHDV mua vào chưa có thuế");
  // The 8% section: heading in 20, the line in 21 with the seller and a blank bordered tax-code cell.
  EXPECT_EQ(s.text("A20"), "4. Hàng hoá, dịch vụ chịu thuế suất thuế GTGT 8%:");
  EXPECT_EQ(s.text("F21"), "Công ty Cổ phần Hòa Bình");
  EXPECT_EQ(s.cell("G21")->kind, testing::XlsxCell::Kind::Blank);
  EXPECT_EQ(s.cell("G21")->style.describe(), kCell);
  EXPECT_EQ(s.text("A26"), "Tổng giá trị hàng hoá, dịch vụ mua vào:");
  // Just the 8% line counts: 200 and its tax 16. If the "abc" line leaked in, the sums would be
  // 205 and 17.
  EXPECT_EQ(s.number("I26"), 200);
  EXPECT_EQ(s.text("A28"), "Tổng số thuế GTGT của hàng hóa, dịch vụ mua vào (**):");
  EXPECT_EQ(s.number("J28"), 16);
  // The note about skipped lines comes first. The closing one says 2, the lines received, although
  // one of them was skipped; the Vat sheet counts the lines it lists.
  EXPECT_EQ(notes,
            (std::vector<std::string>{"Vatvao: 1 dòng có thuế suất không phân loại được (KCT/0/5/8/10) — đã bỏ qua.",
                                      "Vatvao: 2 dòng hàng theo mẫu 01-2/GTGT."}));
}

// Five sections of two rows fill 14 to 23. Row 24 is the spacer, the grand totals follow in 25 to
// 27 and the declaration in 29, so an empty export keeps the full form with zero sums.
TEST(VatraSheet, WithoutLinesKeepsEverySection) {
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Vatra", [&](auto& book, auto& sheet, auto& n) { return write_sheet_vatra(book, sheet, {}, kHeaderData, n); },
      notes);
  for (int r : {14, 16, 18, 20, 22}) EXPECT_EQ(s.text(fmt::format("A{}", r + 1)), "Tổng") << r;
  EXPECT_EQ(s.number("I25"), 0);
  EXPECT_EQ(s.number("J27"), 0);
  EXPECT_TRUE(s.text("A29").starts_with("Tôi cam đoan"));
  EXPECT_EQ(notes, std::vector<std::string>{"Vatra: 0 dòng hàng trên 5 nhóm thuế suất."});
}

// ---- Vat ----

TEST(VatSheet, OneListSortedByGroupDateAndNumberWithItsGroupInColumnM) {
  // The invoices are chosen to separate the sort keys: d1 and d2 share a day and differ in number
  // alone, one invoice has no date, and one is earlier than the rest.
  const auto d1 = invoice("9", "2025-01-05"), d2 = invoice("10", "2025-01-05"), undated = invoice("2", std::nullopt),
             early = invoice("1", "2025-01-01");
  // "10%", "10" and "10 %" must all be read as the 10% group. Three lines have an unknown rate,
  // two of them with the same text, so the note's count of 3 shows that it counts lines and not
  // distinct rates.
  const std::vector<TemplateItemLine> lines = {line(d1, "A", "10%", 100, 10), line(early, "B", "KCT", 50, 9),
                                               line(d2, "C", "10", 200, 20),  line(undated, "D", "10 %", 300, 30),
                                               line(early, "E", "abc", 1, 1), line(early, "F", "xyz", 1, 1),
                                               line(early, "G", "abc", 1, 1), line(d1, "H", "5%", 40, 2)};
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Vat", [&](auto& book, auto& sheet, auto& n) { return write_sheet_vat(book, sheet, lines, kHeaderData, n); },
      notes);
  EXPECT_EQ(s.text("A1"), "BẢNG KÊ HÓA ĐƠN, CHỨNG TỪ HÀNG HOÁ, DỊCH VỤ BÁN RA");
  EXPECT_EQ(s.text("A2"), "(Tổng hợp cả nhóm thuế KCT / 0% / 5% / 8% / 10% — không tách tổng từng nhóm)");
  EXPECT_EQ(s.cell("A2")->style.describe(), "italic align=center");
  EXPECT_EQ(s.text("K2"), "Sheet Vat — danh sách tổng hợp");
  EXPECT_EQ(s.row_texts(10)[0], "STT");
  EXPECT_EQ(s.row_texts(10)[12], "Nhóm thuế");
  EXPECT_EQ(s.cell("A10")->style.describe(), kHeader);
  EXPECT_EQ(s.row_texts(12)[12], "(13)");
  EXPECT_EQ(s.cell("M12")->style.describe(), "bold border align=center");
  // KCT, then 5%, then the 10% lines: undated first, then "10" before "9" on the same day.
  std::string order;
  // Names and groups are joined into one string so that a failure shows the whole order at once.
  // Numbers compare as text, so "10" precedes "9", although line A with number 9 was passed in
  // earlier than C.
  for (std::uint32_t r = 13; r <= 17; ++r) order += s.text(fmt::format("H{}", r)) + s.text(fmt::format("M{}", r)) + " ";
  EXPECT_EQ(order, "BKCT H5% D10% C10% A10% ");
  EXPECT_EQ(s.row_texts(13), (Row{"1", "1", "C24TAA", "1", "01/01/2025", "Công ty TNHH Minh Phát", "0100109106", "B",
                                  "50", "9", "TM/CK", "Hợp lệ", "KCT"}));
  // Numbering runs on across the groups, unlike the sections of Vatra, and is stored as a number
  // and not as text.
  EXPECT_EQ(s.number("A17"), 5);
  EXPECT_EQ(s.cell("A13")->style.describe(), kCell);
  for (std::uint32_t r : {13u, 15u, 17u}) EXPECT_EQ(s.rows.at(r).style->describe(), "fill=F5F7FA") << r;
  EXPECT_FALSE(s.rows.count(14));
  EXPECT_EQ(s.cell("A18"), nullptr);
  EXPECT_EQ(s.text("A19"), "Tổng doanh thu hàng hoá, dịch vụ bán ra:");
  EXPECT_EQ(s.cell("A19")->style.describe(), "bold");
  // 50 + 40 + 300 + 200 + 100 = 690. The second total leaves out the 50 of KCT, giving 640. The
  // tax is 2 + 30 + 20 + 10 = 62, so the 9 on the KCT line is left out too.
  EXPECT_EQ(s.number("I19"), 690);
  EXPECT_EQ(s.number("I20"), 640);
  EXPECT_EQ(s.number("J21"), 62);
  EXPECT_EQ(s.frozen_rows, 12u);
  EXPECT_EQ(s.widths.at("M"), 10);
  EXPECT_EQ(notes, (std::vector<std::string>{"Vat: 3 dòng thuế suất không phân loại được — đã bỏ qua.",
                                             "Vat: 5 dòng tổng hợp (không tách Tổng theo nhóm)."}));
}

// With no lines the totals move up: row 13 stays the empty spacer and the sums stand in 14 to 16.
// The skipped-lines note is absent when nothing was skipped.
TEST(VatSheet, WithoutLinesHasItsTotalsBelowTheHeader) {
  std::vector<std::string> notes;
  const XlsxSheet s = written(
      "Vat", [&](auto& book, auto& sheet, auto& n) { return write_sheet_vat(book, sheet, {}, kHeaderData, n); }, notes);
  EXPECT_EQ(s.cell("A13"), nullptr);
  EXPECT_EQ(s.number("I14"), 0);
  EXPECT_EQ(s.number("I15"), 0);
  EXPECT_EQ(s.number("J16"), 0);
  EXPECT_EQ(s.frozen_rows, 12u);
  EXPECT_EQ(notes, std::vector<std::string>{"Vat: 0 dòng tổng hợp (không tách Tổng theo nhóm)."});
}

// ---- PL142 ----

XlsxSheet pl142(TemplateDirection direction, const std::vector<TemplateItemLine>& lines,
                std::vector<std::string>& notes) {
  // The direction decides which half of the form is filled. The notes belong to the caller, so
  // each test can check their exact wording or that there are none.
  return written(
      "PL142", [&](auto& book, auto& sheet, auto& n) { return write_sheet_pl142(book, sheet, direction, lines, n); },
      notes);
}

// The single 10% line is filtered out, so both halves show one bordered row numbered 1. Only the
// purchase half, which does not apply to a sales export, gets the remark that it is left empty.
TEST(Pl142Sheet, ASalesExportWithoutEightPercentIsAFrame) {
  const auto h = invoice("1", "2025-01-01");
  std::vector<std::string> notes;
  const XlsxSheet s = pl142(TemplateDirection::Sales, {line(h, "Bút", "10%", 100, 10)}, notes);
  EXPECT_EQ(s.text("A1"), "PHỤ LỤC GIẢM THUẾ GTGT (PL 142/2024/QH15)");
  EXPECT_EQ(s.cell("A1")->style.describe(), "bold size=12");
  EXPECT_EQ(s.cell("A2")->style.describe(), "italic color=666666");
  EXPECT_EQ(s.cell("A5")->style.describe(), "bold fill=D9E2F3 align=left vertical=center");
  EXPECT_EQ(s.rows.at(5).height, 36);
  EXPECT_EQ(s.row_texts(6)[2], "Giá trị hàng hóa, dịch vụ mua vào chưa có thuế GTGT được khấu trừ trong kỳ");
  EXPECT_EQ(s.cell("E6")->style.describe(), kHeader);
  // The first part uses four columns and the second six. The two spare cells still get the header
  // and cell styles, as E6 and F8 show, so both tables have the same outline.
  EXPECT_EQ(s.row_texts(7), (Row{"(1)", "(2)", "(3)", "(4)", "", ""}));
  EXPECT_EQ(s.row_texts(8), (Row{"1", "", "", "", "", ""}));
  EXPECT_EQ(s.cell("F8")->style.describe(), kCell);
  EXPECT_EQ(s.text("B9"), "(Phần mua vào để trống khi xuất hóa đơn bán ra)");
  EXPECT_EQ(s.text("A11"), "II. Hàng hóa, dịch vụ bán ra trong kỳ");
  EXPECT_EQ(s.rows.at(12).height, 48);
  EXPECT_EQ(s.row_texts(13), (Row{"(1)", "(2)", "(3)", "(4)", "(5)=(4)x80%", "(6)=(3)x[(4)-(5)]"}));
  EXPECT_EQ(s.row_texts(14), (Row{"1", "", "", "", "", ""}));
  EXPECT_EQ(s.last_row(), 14u);
  EXPECT_EQ(s.frozen_rows, 13u);
  std::vector<std::string> merges = s.merges;
  std::sort(merges.begin(), merges.end());
  EXPECT_EQ(merges, (std::vector<std::string>{"A11:F11", "A1:F1", "A2:F2", "A3:F3", "A5:F5"}));
  // The whole map is compared, so a width set on a further column would fail as well.
  EXPECT_EQ(s.widths, (std::map<std::string, double>{{"A", 8}, {"B", 48}, {"C", 22}, {"D", 16}, {"E", 16}, {"F", 22}}));
  EXPECT_EQ(notes,
            std::vector<std::string>{"PL142: không có dòng hàng thuế suất 8% trong kỳ — sheet chỉ có khung form."});
}

// Both spellings of the rate and both paddings of the name fall into one group. The 10% line is
// filtered out, and the line whose name is blank after trimming is dropped without a note.
TEST(Pl142Sheet, APurchaseExportGroupsEightPercentByTrimmedName) {
  const auto h = invoice("1", "2025-01-01");
  std::vector<std::string> notes;
  const XlsxSheet s = pl142(TemplateDirection::Purchases,
                            {line(h, "Giấy A4", "8%", 1000000, 0), line(h, " Giấy A4 ", "8", 500000, 0),
                             line(h, "Bút", "10%", 7, 0), line(h, "  ", "8%", 9, 0)},
                            notes);
  // 1000000 + 500000 = 1500000, and 8% of that is 120000. The lines carry a tax of 0, so the tax
  // shown is worked out from the group's sum and not added up from the lines.
  EXPECT_EQ(s.row_texts(8), (Row{"1", "Giấy A4", "1500000", "120000", "", ""}));
  EXPECT_EQ(s.cell("C8")->style.describe(), kAmount);
  EXPECT_EQ(s.rows.at(8).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(s.text("A9"), "II. Hàng hóa, dịch vụ bán ra trong kỳ");
  EXPECT_EQ(s.row_texts(12), (Row{"1", "", "", "", "", ""}));
  EXPECT_EQ(s.text("B13"), "(Phần bán ra để trống khi xuất hóa đơn mua vào)");
  // The freeze follows the column-number row of part II, so it moves with the length of part I:
  // row 11 here, row 13 in the sales export.
  EXPECT_EQ(s.frozen_rows, 11u);
  EXPECT_TRUE(notes.empty());
}

// Order is by UTF-8 bytes: 'B' is 0x42, 'Z' 0x5A, 'b' 0x62, and "Ấ" starts with 0xE1. A
// locale-aware sort would give another order.
TEST(Pl142Sheet, ASalesExportListsTheReductionOfEachGroupInByteOrder) {
  const auto h = invoice("1", "2025-01-01");
  std::vector<std::string> notes;
  const XlsxSheet s = pl142(TemplateDirection::Sales,
                            {line(h, "bút", "8%", 100, 0), line(h, "Ấm", "8%", 150, 0),
                             line(h, "Zebra", "8%", 1234567, 0), line(h, "Bàn", "8%", 25, 0)},
                            notes);
  // Capital Latin letters before small ones, accented letters last; (6) rounded, a tie away from zero.
  EXPECT_EQ(s.row_texts(14), (Row{"1", "Bàn", "25", "10", "8", "1"}));
  EXPECT_EQ(s.row_texts(15), (Row{"2", "Zebra", "1234567", "10", "8", "24691"}));
  EXPECT_EQ(s.row_texts(16), (Row{"3", "bút", "100", "10", "8", "2"}));
  EXPECT_EQ(s.row_texts(17), (Row{"4", "Ấm", "150", "10", "8", "3"}));
  EXPECT_EQ(s.cell("D14")->style.describe(), kCell);
  EXPECT_EQ(s.cell("F14")->style.describe(), kAmount);
  EXPECT_EQ(s.rows.at(14).style->describe(), "fill=F5F7FA");
  EXPECT_FALSE(s.rows.count(15));
  // Shading falls on rows 14 and 16 here but on 13, 15 and 17 in the Vat sheet, so it follows the
  // position in the list and not the sheet's row number.
  EXPECT_EQ(s.rows.at(16).style->describe(), "fill=F5F7FA");
  EXPECT_EQ(notes, std::vector<std::string>{"PL142 phần II: 4 mặt hàng 8% (đã gom theo tên)."});
}

}  // namespace
}  // namespace sokara::reports
