// Invoices made at test time in the layouts sellers print, from seeded goods lists of several sizes: goods in groups
// with a caption over each and a sub-total after it, carry rows where a page ends and where the next begins (worded
// as sums, or only as "continued"), a caption over the table under its header, the totals printed inside the table,
// a table that runs on over pages without its header, ten columns. LibreOffice prints each to PDF and writes it as
// a Word document, and prints that Word document to PDF: three runs of it for all of them. Read back, every goods
// line is the generator's own, no sub-total or carry is one, every fact is the printed value alone, and the lines
// account for the printed total; `pdftotext -layout` shows the same goods rows on the printed pages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "documents/invoice_documents_workbook.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "support/child_process.h"
#include "support/libreoffice.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::documents {
namespace {

// A small deterministic generator (splitmix64), so that a seed gives the same invoice everywhere.
class Seeded {
 public:
  explicit Seeded(std::uint64_t seed) : state_(seed) {}
  std::uint64_t below(std::uint64_t n) {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) % n;
  }

 private:
  std::uint64_t state_;
};

// Digits grouped by "." in threes, as these invoices print amounts.
std::string printed(long long amount) {
  std::string digits = std::to_string(amount);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ".");
  return digits;
}

struct Goods {
  std::string no, name, unit, quantity, unit_price, amount;
  long long value = 0;
  friend bool operator==(const Goods&, const Goods&) = default;
};
void PrintTo(const Goods& g, std::ostream* os) { *os << g.no << " " << g.name << " " << g.amount; }

std::vector<Goods> goods_list(std::uint64_t seed, int count) {
  // Names as sellers write them, some long enough to wrap, some beginning with words that also begin sums.
  static const char* kNames[] = {"Bút bi Thiên Long TL-027 mực xanh",
                                 "Giấy in A4 Double A 80gsm",
                                 "Sổ tay bìa da khổ A5 có 200 trang, kẻ ngang, dùng cho văn phòng và học sinh",
                                 "Mực in HP 85A",
                                 "Tổng đài điện thoại nội bộ Panasonic",
                                 "Cộng tác viên thiết kế (theo giờ)",
                                 "Mang vác, bốc xếp hàng hóa",
                                 "Băng keo trong 5cm",
                                 "Máy tính Casio FX-580VN X",
                                 "Ghim bấm số 10"};
  static const char* kUnits[] = {"Cái", "Ram", "Quyển", "Hộp", "Giờ", "Lần"};
  Seeded rng(seed);
  std::vector<Goods> out;
  for (int i = 1; i <= count; ++i) {
    const long long quantity = 1 + static_cast<long long>(rng.below(20));
    const long long price = 500 * (1 + static_cast<long long>(rng.below(190)));
    out.push_back({std::to_string(i), kNames[rng.below(std::size(kNames))], kUnits[rng.below(std::size(kUnits))],
                   std::to_string(quantity), printed(price), printed(quantity * price), quantity * price});
  }
  return out;
}

long long total_of(const std::vector<Goods>& goods, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  long long sum = 0;
  for (std::size_t i = from; i < std::min(to, goods.size()); ++i) sum += goods[i].value;
  return sum;
}

enum class Shape {
  Groups,          // a caption over each group, a sub-total row after it ("Cộng nhóm" over four cells)
  GroupsInCells,   // a sub-total worded in the name's cell ("Cộng nhóm 2"), the other cells empty, tight padding
  Caption,         // "Hàng hóa chịu thuế 10 %" over the table under its header
  CarryRows,       // a page's sum at its foot, the same brought forward at the next page's head
  TableOverPages,  // one long table that runs on over pages without its header, its totals inside it
  TenColumns,      // nature, kind, discount and rate columns; a caption and group sub-totals
};

struct Layout {
  std::string name;
  Shape shape;
  std::uint64_t seed;
  int lines;
  int per_page = 0;               // CarryRows: goods lines per page
  std::string carried_to = {};    // CarryRows: the foot row's words
  std::string brought_from = {};  // CarryRows: the head row's words
  bool totals_in_table = false;   // the totals are rows of the goods table
  std::string currency = "VND";   // printed above the table; empty: none printed
  long long subtotal_off = 0;     // the seller's sum before tax printed this far from its lines' (a slip)
};

// Everything one generated invoice prints that a reader must find: its goods lines and its facts.
struct Invoice {
  Layout layout;
  std::vector<Goods> goods;
  long long subtotal = 0, vat = 0;  // as printed
  std::string html;
};

constexpr const char* kSixColumnHeader =
    "<tr><td width=\"6%\">STT</td><td width=\"40%\">Tên hàng hóa, dịch vụ</td><td width=\"10%\">Đơn vị tính</td>"
    "<td width=\"10%\">Số lượng</td><td width=\"16%\">Đơn giá</td><td width=\"18%\">Thành tiền</td></tr>\n"
    "<tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td><td>6=4x5</td></tr>\n";
constexpr const char* kTenColumnHeader =
    "<tr><td width=\"5%\">STT</td><td width=\"10%\">Tính chất</td><td width=\"11%\">Loại hàng hoá đặc trưng</td>"
    "<td width=\"20%\">Tên hàng hóa, dịch vụ</td><td width=\"7%\">Đơn vị tính</td><td width=\"8%\">Số lượng</td>"
    "<td width=\"11%\">Đơn giá</td><td width=\"8%\">Chiết khấu</td><td width=\"7%\">Thuế suất</td>"
    "<td width=\"13%\">Thành tiền chưa có thuế GTGT</td></tr>\n";

std::string table_open(int padding) {
  return fmt::format("<table border=\"1\" cellpadding=\"{}\" cellspacing=\"0\" width=\"100%\">\n", padding);
}
std::string six_column_row(const Goods& g) {
  return fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n", g.no, g.name,
                     g.unit, g.quantity, g.unit_price, g.amount);
}
std::string ten_column_row(const Goods& g) {
  return fmt::format(
      "<tr><td>{}</td><td>Hàng hóa, dịch vụ</td><td></td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>0</td>"
      "<td>10%</td><td>{}</td></tr>\n",
      g.no, g.name, g.unit, g.quantity, g.unit_price, g.amount);
}
// A row over the whole table, or a sum: its words over the cells before the last, its figure in the last.
std::string spanning_row(int columns, const std::string& words) {
  return fmt::format("<tr><td colspan=\"{}\">{}</td></tr>\n", columns, words);
}
std::string sum_row(int columns, const std::string& words, long long amount) {
  return fmt::format("<tr><td></td><td colspan=\"{}\">{}</td><td>{}</td></tr>\n", columns - 2, words, printed(amount));
}

std::string totals_rows(long long subtotal, long long vat) {
  return fmt::format(
      "<tr><td colspan=\"5\">Cộng tiền hàng (Sub total):</td><td>{}</td></tr>\n"
      "<tr><td colspan=\"3\">Thuế suất GTGT (Tax rate): 10%</td><td colspan=\"2\">Tiền thuế GTGT (VAT amount):</td>"
      "<td>{}</td></tr>\n"
      "<tr><td colspan=\"5\">Tổng cộng tiền thanh toán (Total payment):</td><td>{}</td></tr>\n"
      "<tr><td colspan=\"6\">Số tiền viết bằng chữ (Amount in words): Theo số tiền trên</td></tr>\n",
      printed(subtotal), printed(vat), printed(subtotal + vat));
}
std::string totals_paragraphs(long long subtotal, long long vat) {
  return fmt::format(
      "<p>Cộng tiền hàng (Sub total): {}</p>\n<p>Thuế suất GTGT (Tax rate): 10%</p>\n"
      "<p>Tiền thuế GTGT (VAT amount): {}</p>\n<p>Tổng cộng tiền thanh toán (Total payment): {}</p>\n"
      "<p>Số tiền viết bằng chữ (Amount in words): Theo số tiền trên</p>\n",
      printed(subtotal), printed(vat), printed(subtotal + vat));
}

Invoice make_invoice(const Layout& layout) {
  Invoice inv{layout, goods_list(layout.seed, layout.lines), 0, 0, {}};
  inv.subtotal = total_of(inv.goods) + layout.subtotal_off;
  inv.vat = inv.subtotal / 10;
  std::string& h = inv.html;
  h = "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: 'Liberation Sans'; font-size: 10pt\">\n"
      "<h2>HÓA ĐƠN GIÁ TRỊ GIA TĂNG</h2>\n<p>(VAT INVOICE)</p>\n<p>Ngày (Date) 05/03/2024</p>\n"
      "<table width=\"100%\"><tr><td>Ký hiệu (Serial No.): 1C24TAA</td><td>Số (Invoice No.): 00001234</td></tr>"
      "</table>\n<p>Mã của Cơ quan thuế: 00A1B2C3D4E5</p>\n"
      "<p>Đơn vị bán hàng (Seller): Công ty TNHH Mẫu Sokara</p>\n<p>MST (Tax Code): 0312345678</p>\n"
      "<p>Địa chỉ (Address): 1 Lê Lợi, Quận 1</p>\n<p>Người mua hàng</p>\n"
      "<p>Tên đơn vị (Co. name): Công ty Cổ phần Khách Hàng</p>\n<p>MST (Tax Code): 0109876543</p>\n"
      "<p>Địa chỉ (Address): 2 Tràng Tiền, Hà Nội</p>\n"
      "<table width=\"100%\"><tr><td>Hình thức thanh toán (Pay. method): TM/CK</td>"
      "<td>STK (Account No.): 0071000123456</td></tr></table>\n";
  if (!layout.currency.empty()) h += fmt::format("<p>Đơn vị tiền tệ: {}</p>\n", layout.currency);
  const std::vector<Goods>& g = inv.goods;
  const std::size_t half = g.size() / 2;
  switch (layout.shape) {
    case Shape::Groups:
      h += table_open(2) + kSixColumnHeader + spanning_row(6, "Nhóm 1: Văn phòng phẩm");
      for (std::size_t i = 0; i < half; ++i) h += six_column_row(g[i]);
      h += sum_row(6, "Cộng nhóm", total_of(g, 0, half)) + spanning_row(6, "Nhóm 2: Dịch vụ");
      for (std::size_t i = half; i < g.size(); ++i) h += six_column_row(g[i]);
      h += sum_row(6, "Cộng nhóm", total_of(g, half)) + "</table>\n";
      break;
    case Shape::GroupsInCells:
      h += table_open(1) + kSixColumnHeader;
      for (std::size_t from = 0, group = 1; from < g.size(); from += 3, ++group) {
        for (std::size_t i = from; i < std::min(from + 3, g.size()); ++i) h += six_column_row(g[i]);
        h += fmt::format("<tr><td></td><td>Cộng nhóm {}</td><td></td><td></td><td></td><td>{}</td></tr>\n", group,
                         printed(total_of(g, from, from + 3)));
      }
      h += "</table>\n";
      break;
    case Shape::Caption:
      h += table_open(3) + kSixColumnHeader + spanning_row(6, "Hàng hóa chịu thuế 10 %");
      for (const Goods& line : g) h += six_column_row(line);
      h += "</table>\n";
      break;
    case Shape::CarryRows: {
      const std::size_t per = static_cast<std::size_t>(layout.per_page);
      const std::size_t pages = (g.size() + per - 1) / per;
      for (std::size_t page = 0; page < pages; ++page) {
        if (page > 0) h += "<p style=\"page-break-before: always\"></p>\n";
        h += table_open(2) + kSixColumnHeader;
        if (page > 0) h += sum_row(6, layout.brought_from, total_of(g, 0, page * per));
        for (std::size_t i = page * per; i < std::min((page + 1) * per, g.size()); ++i) h += six_column_row(g[i]);
        if (page + 1 < pages) h += sum_row(6, layout.carried_to, total_of(g, 0, (page + 1) * per));
        if (page + 1 == pages && layout.totals_in_table) h += totals_rows(inv.subtotal, inv.vat);
        h += fmt::format("</table>\n<p>Trang {}/{}</p>\n", page + 1, pages);
      }
      break;
    }
    case Shape::TableOverPages:
      h += table_open(2) + kSixColumnHeader;
      for (const Goods& line : g) h += six_column_row(line);
      if (layout.totals_in_table) h += totals_rows(inv.subtotal, inv.vat);
      h += "</table>\n";
      break;
    case Shape::TenColumns:
      h += table_open(2) + kTenColumnHeader + spanning_row(10, "Hàng hóa chịu thuế 10 %");
      for (std::size_t i = 0; i < half; ++i) h += ten_column_row(g[i]);
      h += fmt::format("<tr><td colspan=\"9\">Cộng nhóm</td><td>{}</td></tr>\n", printed(total_of(g, 0, half)));
      for (std::size_t i = half; i < g.size(); ++i) h += ten_column_row(g[i]);
      h += fmt::format("<tr><td colspan=\"9\">Cộng nhóm</td><td>{}</td></tr>\n", printed(total_of(g, half)));
      h += "</table>\n";
      break;
  }
  if (!layout.totals_in_table) h += totals_paragraphs(inv.subtotal, inv.vat);
  h += "<p>Người mua hàng (Buyer)</p>\n<p>Ngày ký: 06/03/2024</p>\n</body></html>\n";
  return inv;
}

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> kLayouts = {
      {.name = "GroupsWithCaptions", .shape = Shape::Groups, .seed = 11, .lines = 4},
      {.name = "GroupsWithCaptionsLonger", .shape = Shape::Groups, .seed = 12, .lines = 12},
      {.name = "GroupSumsInTheNameCell", .shape = Shape::GroupsInCells, .seed = 13, .lines = 9, .currency = "USD"},
      {.name = "CaptionUnderTheHeader", .shape = Shape::Caption, .seed = 14, .lines = 2},
      {.name = "CaptionUnderTheHeaderLonger", .shape = Shape::Caption, .seed = 15, .lines = 7, .currency = ""},
      {.name = "CarryRowsWordedAsSums",
       .shape = Shape::CarryRows,
       .seed = 16,
       .lines = 35,
       .per_page = 15,
       .carried_to = "Cộng trang",
       .brought_from = "Mang sang",
       .totals_in_table = true},
      {.name = "CarryRowsWordedAsCarries",
       .shape = Shape::CarryRows,
       .seed = 17,
       .lines = 30,
       .per_page = 12,
       .carried_to = "Chuyển sang trang sau",
       .brought_from = "Trang trước chuyển sang"},
      {.name = "CarryRowsWordedAsNoSum",
       .shape = Shape::CarryRows,
       .seed = 18,
       .lines = 28,
       .per_page = 13,
       .carried_to = "Còn tiếp ở trang sau",
       .brought_from = "Tiếp theo trang trước",
       .totals_in_table = true},
      {.name = "TableOverPagesWithoutItsHeader",
       .shape = Shape::TableOverPages,
       .seed = 19,
       .lines = 60,
       .totals_in_table = true},
      {.name = "TenColumnsCaptionAndGroups", .shape = Shape::TenColumns, .seed = 20, .lines = 8},
      {.name = "SubtotalPrintedOff", .shape = Shape::Caption, .seed = 21, .lines = 5, .subtotal_off = 1000},
  };
  return kLayouts;
}

// The facts every invoice prints, by label: the fixed ones and its own totals.
std::vector<std::pair<std::string, std::string>> printed_facts(const Invoice& inv) {
  return {{"Mẫu số - Ký hiệu", "1C24TAA"},
          {"Số hóa đơn", "00001234"},
          {"Ngày hóa đơn", "05/03/2024"},
          {"Mã cơ quan thuế", "00A1B2C3D4E5"},
          {"Tên người bán", "Công ty TNHH Mẫu Sokara"},
          {"MST người bán", "0312345678"},
          {"Địa chỉ người bán", "1 Lê Lợi, Quận 1"},
          {"Tên người mua", "Công ty Cổ phần Khách Hàng"},
          {"MST người mua", "0109876543"},
          {"Địa chỉ người mua", "2 Tràng Tiền, Hà Nội"},
          {"Hình thức thanh toán", "TM/CK"},
          {"Cộng tiền hàng", printed(inv.subtotal)},
          {"Thuế suất GTGT", "10%"},
          {"Tiền thuế GTGT", printed(inv.vat)},
          {"Tổng thanh toán", printed(inv.subtotal + inv.vat)},
          {"Số tiền bằng chữ", "Theo số tiền trên"},
          {"Ngày ký điện tử", "06/03/2024"}};
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool all_digits(const std::string& w, std::string_view also = "") {
  return !w.empty() && std::all_of(w.begin(), w.end(), [&](char c) {
    return (c >= '0' && c <= '9') || also.find(c) != std::string_view::npos;
  });
}

// The goods rows `pdftotext -layout` shows between the table's header and the amount in words, read apart from the
// code under test: lines whose first word is a line number and whose last word is an amount, as "number amount".
std::vector<std::string> pdftotext_goods_rows(const std::filesystem::path& pdf) {
  const testing::ProcessOutput run = testing::run_process({"pdftotext", "-layout", pdf.string(), "-"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> rows;
  bool in_table = false;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("(Amount in words)") != std::string::npos) break;
    if (!in_table) {
      in_table = line.find("STT") != std::string::npos;
      continue;
    }
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 3 && all_digits(w.front()) && all_digits(w.back(), ".")) rows.push_back(w.front() + " " + w.back());
  }
  return rows;
}

// What the reader must say of an invoice's lines: only that they do not add up to a sum before tax printed off.
std::vector<std::string> shortfall(const Invoice& inv) {
  if (inv.layout.subtotal_off == 0) return {};
  return {fmt::format("Các dòng hàng đọc được ({} dòng) cộng {}, khác cộng tiền hàng in trên hóa đơn {}",
                      inv.goods.size(), printed(total_of(inv.goods)), printed(inv.subtotal))};
}

// The printed forms of an invoice: LibreOffice's PDF, its Word document, and that document printed.
std::vector<std::filesystem::path> printed_files(const std::filesystem::path& dir, const std::string& name) {
  return {dir / "pdf" / (name + ".pdf"), dir / "docx" / (name + ".docx"), dir / "docx-pdf" / (name + ".pdf")};
}

// One test for every layout and form: LibreOffice takes seconds to start, so it runs three times for all of them.
TEST(PrintedLayouts, EveryGoodsLineAndFactAsPrinted) {
  if (!testing::libreoffice_available()) GTEST_SKIP() << "LibreOffice is missing (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(testing::program_on_path("pdftotext")) << "pdftotext (poppler-utils) is not installed";
  testing::TempDir dir;
  std::vector<Invoice> invoices;
  std::vector<std::filesystem::path> sources, documents;
  for (const Layout& layout : layouts()) {
    invoices.push_back(make_invoice(layout));
    sources.push_back(dir.path() / (layout.name + ".html"));
    testing::put(sources.back(), invoices.back().html);
    documents.push_back(dir.path() / "docx" / (layout.name + ".docx"));
  }
  std::string log;
  ASSERT_TRUE(
      testing::libreoffice_convert(sources, "pdf:writer_pdf_Export", dir.path() / "pdf", "HTML (StarWriter)", &log))
      << log;
  ASSERT_TRUE(
      testing::libreoffice_convert(sources, "docx:MS Word 2007 XML", dir.path() / "docx", "HTML (StarWriter)", &log))
      << log;
  ASSERT_TRUE(testing::libreoffice_convert(documents, "pdf", dir.path() / "docx-pdf", "", &log)) << log;

  for (const Invoice& inv : invoices) {
    std::vector<std::string> numbered;  // "number amount" of each generated line, as printed
    for (const Goods& g : inv.goods) numbered.push_back(g.no + " " + g.amount);
    std::vector<Goods> expected = inv.goods;
    for (Goods& g : expected) g.value = 0;
    for (const std::filesystem::path& file : printed_files(dir.path(), inv.layout.name)) {
      SCOPED_TRACE(file.parent_path().filename().string() + "/" + file.filename().string());
      const std::string extension = file.extension().string().substr(1);
      if (extension == "pdf") {
        EXPECT_EQ(pdftotext_goods_rows(file), numbered) << "the page as pdftotext shows it";
      }
      auto extract = extract_document_text(file, extension);
      ASSERT_OK(extract);
      const std::vector<RecognizedGoodsLine> goods = parse_goods_table(extract->text);
      std::vector<Goods> read;
      for (const RecognizedGoodsLine& g : goods) {
        read.push_back({g.line_no, g.name, g.unit, g.quantity, g.unit_price, g.amount, 0});
      }
      EXPECT_EQ(read, expected) << extract->text;
      const std::vector<InvoiceFact> facts = recognize_vat_invoice_fields(extract->text);
      for (const auto& [label, value] : printed_facts(inv)) EXPECT_EQ(fact_value(facts, label), value) << label;
      EXPECT_EQ(goods_shortfall(goods, facts), shortfall(inv));
      EXPECT_EQ(printed_currency(extract->text), inv.layout.currency);
    }
  }

  // All the PDFs in one invoice-documents workbook: each invoice's count of lines and its currency, and no warning
  // but the one every PDF carries unless its lines do not account for its printed total.
  std::vector<InvoiceDocumentRef> refs;
  std::size_t lines = 0;
  for (const Invoice& inv : invoices) {
    const auto pdf = printed_files(dir.path(), inv.layout.name).front();
    refs.push_back({inv.layout.name, pdf.filename().string(), pdf});
    lines += inv.goods.size();
  }
  auto result = export_invoice_documents_excel(refs, dir.path() / "invoices.xlsx");
  ASSERT_OK(result);
  EXPECT_EQ(result->item_count, lines);
  const testing::XlsxBook book = testing::read_xlsx(dir.path() / "invoices.xlsx");
  const testing::XlsxSheet& list = book.sheet("Danh sách hóa đơn");
  for (std::size_t i = 0; i < invoices.size(); ++i) {
    const std::string row = std::to_string(i + 2);
    SCOPED_TRACE(invoices[i].layout.name);
    EXPECT_EQ(list.text("C" + row), invoices[i].layout.name);
    EXPECT_EQ(list.number("R" + row), static_cast<double>(invoices[i].goods.size()));
    std::string warnings = "Dữ liệu nhận diện từ PDF cần đối chiếu tài liệu gốc";
    for (const std::string& said : shortfall(invoices[i])) warnings += "; " + said;
    EXPECT_EQ(list.text("U" + row), warnings);
    EXPECT_EQ(list.text("W" + row), invoices[i].layout.currency);
  }
}

}  // namespace
}  // namespace sokara::documents
