// Text extraction by extension: plain files, e-invoice XML, DOCX paragraphs (ZIP entries stored, deflated or
// Zstandard, bounded), PDF text layers with their confidence, and the Markdown form.
#include <gtest/gtest.h>

#include "documents/document_fixtures.h"
#include "documents/docx_text.h"
#include "documents/pdf_text_layer.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "einvoice_xml/fixture_files.h"
#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/invoice_render.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::documents {
namespace {

using testing::PdfText;
using testing::ZipMember;

// GoogleTest builds a new fixture object for each test, so each has its own dir_. Loops that write
// the same name again rely on put replacing the earlier bytes.
class ExtractionTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    testing::put(path, bytes);
    return path;
  }
  // OCR settings under which neither program is found.
  OcrSettings no_ocr() {
    // The search path names a directory that no test here creates. Without it, the results for
    // PDFs with little text would depend on the OCR programs installed on the machine.
    OcrSettings s;
    s.search_path = (dir_.path() / "no-programs").string();
    return s;
  }
  testing::TempDir dir_;
};

// Plain files come back byte for byte, with neither trimming nor parsing; the checks below cover
// the borders of that rule.
TEST_F(ExtractionTest, PlainTextFilesAreReadAsTheyAre) {
  auto txt = extract_document_text(file("a.txt", "  Xin chào\n"), "txt");
  ASSERT_OK(txt);
  EXPECT_EQ(txt->text, "  Xin chào\n");
  ASSERT_EQ(txt->pages.size(), 1u);
  EXPECT_EQ(txt->pages[0].page, 1u);
  EXPECT_EQ(txt->parser, "plain");
  EXPECT_EQ(txt->parser_version, "1");
  EXPECT_EQ(txt->confidence, 1.0);
  EXPECT_FALSE(txt->used_ocr);
  EXPECT_FALSE(txt->ocr_model.has_value());

  // White space alone is a success with full confidence, but it makes no page. A blank DOCX
  // differs: its confidence is 0.
  auto empty = extract_document_text(file("e.txt", " \n"), "txt");
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->pages.empty());
  EXPECT_EQ(empty->confidence, 1.0);

  // Broken JSON is accepted, since the content is not parsed.
  auto json = extract_document_text(file("j.json", "{not json"), "json");
  ASSERT_OK(json);
  EXPECT_EQ(json->text, "{not json");

  // The byte 0xFF cannot occur in UTF-8, so the file is refused rather than passed on with
  // replaced characters.
  EXPECT_EQ(extract_document_text(file("bad.md", "\xff\xfe"), "md").error(), "Tệp không phải văn bản UTF-8 hợp lệ");
  EXPECT_FALSE(extract_document_text(dir_.path() / "missing.txt", "txt").ok());
}

// The extension argument alone decides, and its case matters: "PDF" is refused although "pdf" is
// supported. The message ends with the extension as given, so an empty one leaves nothing after
// the colon.
TEST_F(ExtractionTest, UnknownExtensionsAreRefusedByName) {
  const auto path = file("a.PDF", "%PDF");
  EXPECT_EQ(extract_document_text(path, "PDF").error(), "Định dạng chưa hỗ trợ extract: PDF");
  EXPECT_EQ(extract_document_text(path, "doc").error(), "Định dạng chưa hỗ trợ extract: doc");
  EXPECT_EQ(extract_document_text(path, "").error(), "Định dạng chưa hỗ trợ extract: ");
}

TEST_F(ExtractionTest, InvoiceXmlIsItsMarkdownSummary) {
  const auto path = testing::einvoice_fixture_path("signed_sha256.xml");
  auto extract = extract_document_text(path, "xml");
  ASSERT_OK(extract);
  auto parsed = einvoice_xml::parse_invoice_xml(path);
  ASSERT_OK(parsed);
  EXPECT_EQ(extract->parser, "invoice-xml");
  // Compared with the renderer's own output for the same file, so a change to the Markdown layout
  // needs no change here.
  EXPECT_EQ(extract->text, einvoice_xml::invoice_to_markdown(*parsed));
  ASSERT_EQ(extract->pages.size(), 1u);
  // An invoice that fails the business checks is still extracted, only with 0.8 instead of 1.0.
  EXPECT_EQ(extract->confidence, parsed->validation.business_valid ? 1.0 : 0.8);
  // The root element is not closed. The reader's error must come through word for word, with
  // nothing put before it.
  const auto bad = file("bad.xml", "<HDon>");
  EXPECT_EQ(extract_document_text(bad, "xml").error(), einvoice_xml::parse_invoice_xml(bad).error());
}

// `name` becomes part of the GoogleTest name through the lambda at the end of the instantiation,
// so it must be unique and hold only letters, digits and underscores.
struct DocxCase {
  std::string name;
  std::string body;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DocxCase. Failures then show the case's name instead of a dump of the struct.
void PrintTo(const DocxCase& c, std::ostream* os) { *os << c.name; }

class DocxParagraphs : public ::testing::TestWithParam<DocxCase> {};

TEST_P(DocxParagraphs, Read) {
  // Feeds the XML straight to the paragraph reader, without an archive. The prefix `w` is not
  // declared here, so the reader has to accept it undeclared.
  auto text = docx_xml_paragraph_text("<w:document><w:body>" + GetParam().body + "</w:body></w:document>");
  ASSERT_OK(text);
  EXPECT_EQ(*text, GetParam().expected);
}

// Outside tables, paragraphs are joined by one newline and those without visible text add no line:
// A, empty, B gives "A\nB". Blanks are cut at the end of a paragraph but kept at its start, so "
// a", tab, "b  " gives " a\tb". A reference that cannot be resolved drops its whole text element,
// the "x" after &nbsp; included, while the next element is still read. A table within a cell is
// flattened into that cell's text, so its own cells do not add columns to the outer row.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocxParagraphs,
    ::testing::Values(
        DocxCase{"EmptyParagraphBetween", "<w:p><w:r><w:t>A</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>B</w:t></w:r></w:p>",
                 "A\nB"},
        DocxCase{"SpacesOnlyParagraphAddsNothing",
                 "<w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>C</w:t></w:r></w:p>",
                 "C"},
        DocxCase{"BreakInsideParagraph", "<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p>", "x\ny"},
        DocxCase{"TabAndTrailingSpace", "<w:p><w:r><w:t> a</w:t><w:tab/><w:t>b  </w:t></w:r></w:p>", " a\tb"},
        DocxCase{"ReferencesResolved", "<w:p><w:r><w:t>T&amp;C &#7879;</w:t></w:r></w:p>", "T&C ệ"},
        DocxCase{"UnresolvableTextSkipped", "<w:p><w:r><w:t>&nbsp;x</w:t><w:t>ok</w:t></w:r></w:p>", "ok"},
        DocxCase{"TextAfterLastParagraph", "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:r><w:t>tail</w:t></w:r>", "a\ntail"},
        // Tables: a row per line, a cell's paragraphs joined, empty cells kept, rows of empty cells left out.
        DocxCase{
            "TableRowsAsCells",
            "<w:p><w:r><w:t>Trên</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tr><w:trPr/>"
            "<w:tc><w:tcPr/><w:p><w:r><w:t>STT</w:t></w:r></w:p></w:tc>"
            "<w:tc><w:p><w:r><w:t>Tên hàng</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>(Description)</w:t></w:r></w:p></w:tc>"
            "<w:tc><w:p/></w:tc><w:tc/></w:tr>"
            "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>"
            "<w:p><w:r><w:t>Dưới</w:t></w:r></w:p>",
            "Trên\n| STT | Tên hàng (Description) |  |  |\nDưới"},
        DocxCase{"BreaksAndTabsInACellAreBlanks",
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t><w:tab/><w:t>z</w:t></w:r></w:p></w:tc>"
                 "</w:tr></w:tbl>",
                 "| x y z |"},
        DocxCase{"TableInsideACellGivesItsText",
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>b</w:t>"
                 "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc>"
                 "<w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
                 "| a b c | d |"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ExtractionTest, DocxThroughItsArchive) {
  const std::string body = "<w:p><w:r><w:t>Xin chào</w:t></w:r></w:p>";
  // The same body must give the same result however the entry is packed; ZIP method 93 is the one
  // beyond the usual stored and deflated entries.
  for (auto method : {ZipMember::Method::Store, ZipMember::Method::Deflate, ZipMember::Method::Zstd}) {
    auto extract = extract_document_text(file("a.docx", testing::make_docx(body, method)), "docx");
    ASSERT_OK(extract);
    EXPECT_EQ(extract->text, "Xin chào");
    EXPECT_EQ(extract->parser, "docx-xml");
    EXPECT_EQ(extract->confidence, 0.95);
    ASSERT_EQ(extract->pages.size(), 1u);
  }
  // A document without text is no error: it succeeds with confidence 0 and no pages, which a
  // caller has to check for itself.
  auto blank = extract_document_text(file("b.docx", testing::make_docx("<w:p/>")), "docx");
  ASSERT_OK(blank);
  EXPECT_EQ(blank->confidence, 0.0);
  EXPECT_TRUE(blank->pages.empty());

  // Any ZIP holding the entry reads like a DOCX; one without it, or not a ZIP, does not.
  EXPECT_TRUE(
      extract_document_text(file("c.docx", testing::make_zip({{"word/document.xml", "<w:p>z</w:p>"}})), "docx").ok());
  EXPECT_EQ(extract_document_text(file("d.docx", testing::make_zip({{"word/other.xml", "<x/>"}})), "docx").error(),
            "DOCX thiếu word/document.xml");
  // The ZIP reader's own words come in brackets after what they mean.
  EXPECT_EQ(extract_document_text(file("e.docx", "plain text"), "docx").error(),
            "Tệp không phải tệp nén ZIP (như DOCX, XLSX) hợp lệ (Not a zip archive)");
  // The unclosed paragraph makes the XML malformed inside a sound archive. Only the start of the
  // message is compared, as the parser's own detail follows it.
  EXPECT_TRUE(extract_document_text(file("f.docx", testing::make_docx("<w:p>")), "docx")
                  .error()
                  .starts_with("Lỗi parse DOCX XML: "));
}

// The text is 8 << 20 = 8,388,608 characters, eight times the limit of 1 << 20 passed below.
TEST_F(ExtractionTest, DocxBodyThatUnpacksBeyondTheLimitIsRefused) {
  // A few kilobytes that unpack to 8 MB, against a 1 MB limit; the Zstandard path is bounded the same way.
  const std::string body = "<w:p><w:r><w:t>" + std::string(8 << 20, 'a') + "</w:t></w:r></w:p>";
  for (auto method : {ZipMember::Method::Deflate, ZipMember::Method::Zstd}) {
    const std::string zip = testing::make_docx(body, method);
    // Keeps the test meaningful: the archive is under 65,536 bytes, far below the limit, so the
    // refusal can only come from the unpacked size.
    ASSERT_LT(zip.size(), 64u << 10);
    auto text = docx_paragraph_text(file("bomb.docx", zip), 1 << 20);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().find("vượt quá giới hạn"), std::string::npos) << text.error();
  }
}

// A line of `n` non-white-space characters.
std::string chars(std::size_t n) {
  // Exactly `n` characters without a blank, an 'x' at indexes 9, 19 and so on. The sums in the
  // confidence test depend on that exact length.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i % 10 == 9) ? 'x' : 'a';
  return s;
}

// The middle page is blank, so two pages remain, but they keep their numbers in the PDF, 1 and 3.
// A page's number is therefore not its index in `pages` plus one.
TEST_F(ExtractionTest, PdfTextLayerKeepsNonBlankPagesWithMarkers) {
  const auto pdf = file("p.pdf", testing::make_text_pdf({{{72, 72, 12, "First page text long enough to count"}},
                                                         {},
                                                         {{72, 72, 12, "Third page text long enough to count"}}}));
  auto extract = extract_document_text(pdf, "pdf", no_ocr());
  ASSERT_OK(extract);
  EXPECT_EQ(extract->parser, "pdf-textlayer");
  EXPECT_FALSE(extract->parser_version.empty());
  ASSERT_EQ(extract->pages.size(), 2u);
  EXPECT_EQ(extract->pages[0].page, 1u);
  EXPECT_EQ(extract->pages[1].page, 3u);
  // Each marker stands on its own line before its page, and a blank line parts the pages; the
  // blank page leaves no marker.
  EXPECT_EQ(
      extract->text,
      "<!-- page 1 -->\nFirst page text long enough to count\n\n<!-- page 3 -->\nThird page text long enough to count");
}

TEST_F(ExtractionTest, PdfConfidenceFollowsCharactersPerPage) {
  // Each marker "<!-- page N -->" holds 12 non-white-space characters.
  auto run = [&](std::size_t pages, std::size_t per_page) {
    // Each page holds the same single line. The longest, 88 characters at 10 points, ends near x =
    // 557 and so stays within the 612-point page.
    std::vector<std::vector<PdfText>> content(pages, {{72, 72, 10, chars(per_page)}});
    auto extract = extract_document_text(file("c.pdf", testing::make_text_pdf(content)), "pdf", no_ocr());
    EXPECT_OK(extract);
    // Confidence is not negative, so -1 makes the comparison fail as well, without reading the
    // value of a failed result.
    return extract ? extract->confidence : -1;
  };
  // The markers count as text: 4 for "<!--", 4 for "page", 1 for the digit and 3 for "-->" make
  // 12, so 3 * (21 + 12) = 99. From page 10 on a marker would count 13, so sums for longer PDFs
  // need that correction.
  EXPECT_EQ(run(3, 21), 0.35);  // 99 in all, 33 a page
  EXPECT_EQ(run(5, 88), 0.9);   // 500 in all, 100 a page
  EXPECT_EQ(run(1, 15), 0.35);  // thin, and no OCR to try: the thin layer it is
}

// The document has one page more than the limit. Extraction still succeeds and leaves out the page
// beyond it, without an error.
TEST_F(ExtractionTest, PdfTextLayerStopsAtItsPageLimit) {
  std::vector<std::vector<PdfText>> content;
  for (int i = 1; i <= kMaxPdfTextPages + 1; ++i) content.push_back({{72, 72, 10, "Page " + std::to_string(i)}});
  auto extract = extract_document_text(file("long.pdf", testing::make_text_pdf(content)), "pdf", no_ocr());
  ASSERT_OK(extract);
  ASSERT_EQ(extract->pages.size(), static_cast<std::size_t>(kMaxPdfTextPages));
  EXPECT_EQ(extract->pages.back().page, static_cast<std::uint32_t>(kMaxPdfTextPages));
  EXPECT_EQ(extract->pages.back().text, "Page " + std::to_string(kMaxPdfTextPages));
}

// A page without text and a file that is no readable PDF end in the same message, so a caller
// cannot tell the two apart by it.
TEST_F(ExtractionTest, PdfWithoutTextAndWithoutOcrFails) {
  EXPECT_EQ(extract_document_text(file("blank.pdf", testing::make_text_pdf({{}})), "pdf", no_ocr()).error(),
            kNoPdfTextMessage);
  EXPECT_EQ(extract_document_text(file("broken.pdf", "%PDF-1.4 broken"), "pdf", no_ocr()).error(), kNoPdfTextMessage);
}

// Columns start at x = 40, 90, 260, 320, 380 and 470. "fine tip" lies 13 points below its row and
// only in the description column, so it continues "Blue pen" instead of starting a row. "Service
// fee" has nothing at x = 260; its empty cell must be kept, or the quantity would slide into the
// unit column.
TEST_F(ExtractionTest, PdfTableLinesBecomeGoodsRows) {
  // A goods table laid out in columns, a description that wraps onto a second line, a row without a unit.
  std::vector<PdfText> page = {
      {72, 60, 10, "Serial No.): 1C24TAA"},
      {320, 60, 10, "Invoice No.): 0000123"},
      {40, 100, 10, "STT"},
      {90, 100, 10, "Description"},
      {260, 100, 10, "Unit"},
      {320, 100, 10, "Qty"},
      {380, 100, 10, "Price"},
      {470, 100, 10, "Amount"},
      {40, 120, 10, "1"},
      {90, 120, 10, "Blue pen"},
      {260, 120, 10, "Box"},
      {320, 120, 10, "10"},
      {380, 120, 10, "5.000"},
      {470, 120, 10, "50.000"},
      {90, 133, 10, "fine tip"},
      {40, 150, 10, "2"},
      {90, 150, 10, "Service fee"},
      {320, 150, 10, "1"},
      {380, 150, 10, "100.000"},
      {470, 150, 10, "100.000"},
      {72, 190, 10, "Total payment): 150.000"},
  };
  // Calls the layer reader directly, since needs_ocr is not part of what extract_document_text
  // returns.
  const auto layer = pdf_text_layer_extract(file("t.pdf", testing::make_text_pdf({page})));
  ASSERT_EQ(layer.extract.pages.size(), 1u);
  // Any line with several separated pieces becomes a row, as the serial and invoice numbers do;
  // the total, a single piece, stays plain text.
  EXPECT_EQ(layer.extract.pages[0].text,
            "| Serial No.): 1C24TAA | Invoice No.): 0000123 |\n"
            "| STT | Description | Unit | Qty | Price | Amount |\n"
            "| 1 | Blue pen fine tip | Box | 10 | 5.000 | 50.000 |\n"
            "| 2 | Service fee |  | 1 | 100.000 | 100.000 |\n"
            "Total payment): 150.000");
  EXPECT_FALSE(layer.needs_ocr);
  // The header names the columns: the goods are read by it.
  const auto goods = parse_goods_table(layer.extract.pages[0].text);
  ASSERT_EQ(goods.size(), 2u);
  EXPECT_EQ(goods[0].name, "Blue pen fine tip");
  EXPECT_EQ(goods[0].unit, "Box");
  EXPECT_EQ(goods[0].amount, "50.000");
  // The missing unit reads as an empty string, and the price after it is still found under its own
  // title.
  EXPECT_EQ(goods[1].unit, "");
  EXPECT_EQ(goods[1].unit_price, "100.000");
}

// The titles fill the lines at y = 100, 111 and 122, with "Description" only on the middle one, so
// no single line names all the columns. The second description line is wider than "Blue pen", so
// the column's width cannot be taken from the lines above it.
TEST_F(ExtractionTest, PdfHeaderBandAndWrappedCellsStayInTheirRows) {
  // Titles over three lines, "STT" among them, and a description whose second line reaches beyond every line above
  // it in its column.
  std::vector<PdfText> page = {
      {40, 100, 10, "STT"},
      {260, 100, 10, "Unit"},
      {320, 100, 10, "Quantity"},
      {470, 100, 10, "Amount"},
      {40, 111, 10, "(No."},
      {90, 111, 10, "Description"},
      {260, 111, 10, "(pcs)"},
      {320, 111, 10, "(each)"},
      {470, 111, 10, "(VND)"},
      {40, 122, 10, ")"},
      {260, 122, 10, "(box)"},
      {40, 140, 10, "1"},
      {90, 140, 10, "Blue pen"},
      {260, 140, 10, "Box"},
      {320, 140, 10, "10"},
      {470, 140, 10, "50.000"},
      {90, 151, 10, "fine tip, long refill"},
      {40, 170, 10, "Sub total): 50.000 for all the goods above"},
  };
  const auto layer = pdf_text_layer_extract(file("h.pdf", testing::make_text_pdf({page})));
  ASSERT_EQ(layer.extract.pages.size(), 1u);
  const std::string& text = layer.extract.pages[0].text;
  // Goods are checked through the parser rather than by the exact layout of the header. One row
  // means that no title line was taken for goods and that the wrapped line did not become a row of
  // its own.
  const auto goods = parse_goods_table(text);
  ASSERT_EQ(goods.size(), 1u) << text;
  EXPECT_EQ(goods[0].line_no, "1");
  EXPECT_EQ(goods[0].name, "Blue pen fine tip, long refill");
  EXPECT_EQ(goods[0].unit, "Box");
  EXPECT_EQ(goods[0].quantity, "10");
  EXPECT_EQ(goods[0].amount, "50.000");
  // The closing line starts at x = 40 like the STT column and runs across the others, yet it must
  // be neither split into cells nor joined to the last row.
  EXPECT_TRUE(text.ends_with("\nSub total): 50.000 for all the goods above")) << text;
}

TEST(DocumentExtractTest, EnoughTextAndMarkdown) {
  DocumentExtract e;
  EXPECT_FALSE(has_enough_text(e));
  // 79 letters followed by a space, a no-break space and an ideographic space, none of which
  // count. The "b" added below brings the count to 80, which is enough.
  e.text = std::string(79, 'a') + " \u00A0\u3000";
  EXPECT_FALSE(has_enough_text(e));
  e.text += "b";
  EXPECT_TRUE(has_enough_text(e));
  e.text = "short";
  // The second way to have enough: the whole text is short, but one page holds 20 characters.
  e.pages = {{1, "x"}, {2, std::string(20, 'y')}};
  EXPECT_TRUE(has_enough_text(e));
  // The pages now hold 1 and 19 characters. Their sum is 20 and still not enough, so one page has
  // to reach it alone.
  e.pages[1].text = std::string(19, 'y');
  EXPECT_FALSE(has_enough_text(e));

  DocumentExtract md;
  md.parser = "docx-xml";
  md.parser_version = "1";
  md.confidence = 0.95;
  // Without pages the whole text is written, trimmed, under the comment line.
  md.text = "  whole  ";
  EXPECT_EQ(extract_to_markdown(md), "<!-- parser=docx-xml version=1 ocr=none confidence=0.95 -->\n\nwhole");
  // Once there are pages, they replace the whole text: "whole" no longer appears. Each is trimmed
  // and headed by its own number, so the heading after 1 is 3.
  md.pages = {{1, " one "}, {3, "three"}};
  md.ocr_model = "tesseract:vie+eng";
  // Confidence is printed without trailing zeros: 1.0 as "1", and 0.0 below as "0".
  md.confidence = 1.0;
  EXPECT_EQ(extract_to_markdown(md),
            "<!-- parser=docx-xml version=1 ocr=tesseract:vie+eng confidence=1 -->\n\n"
            "## Trang 1\n\none\n\n## Trang 3\n\nthree\n\n");
  md.confidence = 0.0;
  EXPECT_TRUE(
      extract_to_markdown(md).starts_with("<!-- parser=docx-xml version=1 ocr=tesseract:vie+eng confidence=0 -->"));
}

}  // namespace
}  // namespace sokara::documents
