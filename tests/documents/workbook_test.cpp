// Workbook failures: a refused JSON shape, an unreadable source, no invoice among the documents, a destination
// that cannot be written; in each case the file at the destination stays as it was.
#include <gtest/gtest.h>

#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "einvoice_xml/fixture_files.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::documents {
namespace {

// One refused input. The name becomes the suffix of the generated test's name, so it must be
// unique in the suite and hold only characters GoogleTest accepts there, with no blanks.
struct RefusedJson {
  std::string name;
  std::string json;
};

class RefusedJsonTest : public ::testing::TestWithParam<RefusedJson> {};

TEST_P(RefusedJsonTest, FailsAndWritesNothing) {
  testing::TempDir dir;
  testing::put(dir.path() / "in.json", GetParam().json);
  // The destination already holds a file, so an export that opened or emptied it before judging
  // the JSON would lose "kept" and fail the last check.
  testing::put(dir.path() / "out.xlsx", "kept");
  EXPECT_EQ(export_document_excel(dir.path() / "in.json", "json", dir.path() / "out.xlsx").error(),
            kJsonNotObjectArrayMessage);
  EXPECT_EQ(testing::contents(dir.path() / "out.xlsx"), "kept");
}

// A refusal covers the whole array: two good objects do not save ThirdElementANumber, and objects
// without a single key count as no data, just like an empty array.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedJsonTest,
                         ::testing::Values(RefusedJson{"TopLevelObject", R"({"a":1})"}, RefusedJson{"EmptyArray", "[]"},
                                           RefusedJson{"OnlyEmptyObjects", "[{},{}]"},
                                           RefusedJson{"ThirdElementANumber", R"([{"a":1},{"b":2},3])"}),
                         [](const auto& info) { return info.param.name; });

TEST(WorkbookTest, SourceAndDestinationFailuresAreReported) {
  testing::TempDir dir;
  // The text stops in the middle of an object. The test asks only for some error message, because
  // its wording is not fixed here.
  testing::put(dir.path() / "bad.json", "[{\"a\":");
  const auto parse_error = export_document_excel(dir.path() / "bad.json", "json", dir.path() / "o.xlsx");
  EXPECT_FALSE(parse_error.ok());
  EXPECT_FALSE(parse_error.error().empty());
  // x.bin is never created, yet the expected message names the format: an unsupported type has to
  // be reported as such and not as a file that cannot be read.
  EXPECT_EQ(export_document_excel(dir.path() / "x.bin", "bin", dir.path() / "o.xlsx").error(),
            "Định dạng chưa hỗ trợ extract: bin");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.xlsx"));

  testing::put(dir.path() / "t.csv", "a,b\n");
  // The folder "missing" does not exist, and the export must fail instead of creating it. The same
  // source then succeeds with a destination in an existing folder, so the source is not what
  // failed.
  EXPECT_FALSE(export_document_excel(dir.path() / "t.csv", "csv", dir.path() / "missing" / "o.xlsx").ok());
  ASSERT_OK(export_document_excel(dir.path() / "t.csv", "csv", dir.path() / "o.xlsx"));
  // An xlsx file is a ZIP archive, and its first local header begins with the bytes PK.
  EXPECT_TRUE(testing::contents(dir.path() / "o.xlsx").starts_with("PK"));
  // Nothing but the workbook is left in the folder: the temporary file was renamed.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  // The three are bad.json, t.csv and o.xlsx. A temporary file left by the failed or the
  // successful export would make it four.
  EXPECT_EQ(files, 3u);
}

TEST(WorkbookTest, NoInvoiceAmongTheDocumentsFailsWithoutWriting) {
  testing::TempDir dir;
  testing::put(dir.path() / "a.txt", "HÓA ĐƠN GIÁ TRỊ GIA TĂNG");
  // The name is nothing but an extension, a form for which std::filesystem reports a stem of
  // ".pdf" and an empty extension. The content is only the start of a PDF header.
  testing::put(dir.path() / ".pdf", "%PDF");
  testing::put(dir.path() / "out.xlsx", "kept");
  // None of the three yields an invoice: a plain text with an invoice title, a stub PDF, and a
  // file that does not exist. The absent file must not replace the common message with an error of
  // its own.
  const std::vector<InvoiceDocumentRef> docs = {{"d1", "a.txt", dir.path() / "a.txt"},
                                                {"d2", ".pdf", dir.path() / ".pdf"},
                                                {"d3", "gone.xml", dir.path() / "gone.xml"}};
  EXPECT_EQ(export_invoice_documents_excel(docs, dir.path() / "out.xlsx").error(), kNoInvoiceRecognisedMessage);
  EXPECT_EQ(testing::contents(dir.path() / "out.xlsx"), "kept");
}

TEST(WorkbookTest, EachInvoiceSaysTheCurrencyOfItsAmounts) {
  // An invoice in VND and one in USD (DVTTe): each row of both sheets says which, so that the USD amounts are never
  // read as đồng beside the others.
  testing::TempDir dir;
  const std::string vnd = testing::einvoice_fixture("signed_sha256.xml");
  // This guards the replacement below: with no match, find returns npos and replace would throw
  // instead of giving a readable failure.
  ASSERT_NE(vnd.find("<DVTTe>VND</DVTTe>"), std::string::npos);
  std::string usd = vnd;
  usd.replace(usd.find("<DVTTe>VND</DVTTe>"), std::string("<DVTTe>VND</DVTTe>").size(), "<DVTTe>USD</DVTTe>");
  testing::put(dir.path() / "vnd.xml", vnd);
  testing::put(dir.path() / "usd.xml", usd);
  const auto out = dir.path() / "out.xlsx";
  ASSERT_OK(export_invoice_documents_excel(
      {{"d-vnd", "vnd.xml", dir.path() / "vnd.xml"}, {"d-usd", "usd.xml", dir.path() / "usd.xml"}}, out));
  const testing::XlsxBook book = testing::read_xlsx(out);
  const testing::XlsxSheet& list = book.sheet("Danh sách hóa đơn");
  EXPECT_EQ(list.text("W1"), "Đơn vị tiền tệ");
  // Row 1 holds the headings, and the invoices follow in the order they were passed. Joining the
  // id from C with the currency from W ties each currency to its own document.
  EXPECT_EQ(list.text("C2") + " " + list.text("W2"), "d-vnd VND");
  EXPECT_EQ(list.text("C3") + " " + list.text("W3"), "d-usd USD");
  const testing::XlsxSheet& detail = book.sheet("Chi tiết hàng hóa");
  EXPECT_EQ(detail.text("K1"), "Đơn vị tiền tệ");
  // At least two goods rows must exist, otherwise the loop below could pass while checking little
  // or nothing.
  ASSERT_GT(detail.last_row(), 2u);
  for (std::uint32_t row = 2; row <= detail.last_row(); ++row) {
    const std::string r = std::to_string(row);
    EXPECT_EQ(detail.text("K" + r), detail.text("B" + r) == "d-usd" ? "USD" : "VND") << r;
  }
}

}  // namespace
}  // namespace sokara::documents
