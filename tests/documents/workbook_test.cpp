// Workbook failures: a refused JSON shape, an unreadable source, no invoice among the documents, a destination
// that cannot be written; in each case the file at the destination stays as it was.
#include <gtest/gtest.h>

#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::documents {
namespace {

struct RefusedJson {
  std::string name;
  std::string json;
};

class RefusedJsonTest : public ::testing::TestWithParam<RefusedJson> {};

TEST_P(RefusedJsonTest, FailsAndWritesNothing) {
  testing::TempDir dir;
  testing::put(dir.path() / "in.json", GetParam().json);
  testing::put(dir.path() / "out.xlsx", "kept");
  EXPECT_EQ(export_document_excel(dir.path() / "in.json", "json", dir.path() / "out.xlsx").error(),
            kJsonNotObjectArrayMessage);
  EXPECT_EQ(testing::contents(dir.path() / "out.xlsx"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedJsonTest,
                         ::testing::Values(RefusedJson{"TopLevelObject", R"({"a":1})"}, RefusedJson{"EmptyArray", "[]"},
                                           RefusedJson{"OnlyEmptyObjects", "[{},{}]"},
                                           RefusedJson{"ThirdElementANumber", R"([{"a":1},{"b":2},3])"}),
                         [](const auto& info) { return info.param.name; });

TEST(WorkbookTest, SourceAndDestinationFailuresAreReported) {
  testing::TempDir dir;
  testing::put(dir.path() / "bad.json", "[{\"a\":");
  const auto parse_error = export_document_excel(dir.path() / "bad.json", "json", dir.path() / "o.xlsx");
  EXPECT_FALSE(parse_error.ok());
  EXPECT_FALSE(parse_error.error().empty());
  EXPECT_EQ(export_document_excel(dir.path() / "x.bin", "bin", dir.path() / "o.xlsx").error(),
            "Định dạng chưa hỗ trợ extract: bin");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.xlsx"));

  testing::put(dir.path() / "t.csv", "a,b\n");
  EXPECT_FALSE(export_document_excel(dir.path() / "t.csv", "csv", dir.path() / "missing" / "o.xlsx").ok());
  ASSERT_OK(export_document_excel(dir.path() / "t.csv", "csv", dir.path() / "o.xlsx"));
  EXPECT_TRUE(testing::contents(dir.path() / "o.xlsx").starts_with("PK"));
  // Nothing but the workbook is left in the folder: the temporary file was renamed.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);
}

TEST(WorkbookTest, NoInvoiceAmongTheDocumentsFailsWithoutWriting) {
  testing::TempDir dir;
  testing::put(dir.path() / "a.txt", "HÓA ĐƠN GIÁ TRỊ GIA TĂNG");
  testing::put(dir.path() / ".pdf", "%PDF");
  testing::put(dir.path() / "out.xlsx", "kept");
  const std::vector<InvoiceDocumentRef> docs = {{"d1", "a.txt", dir.path() / "a.txt"},
                                                {"d2", ".pdf", dir.path() / ".pdf"},
                                                {"d3", "gone.xml", dir.path() / "gone.xml"}};
  EXPECT_EQ(export_invoice_documents_excel(docs, dir.path() / "out.xlsx").error(), kNoInvoiceRecognisedMessage);
  EXPECT_EQ(testing::contents(dir.path() / "out.xlsx"), "kept");
}

}  // namespace
}  // namespace sokara::documents
