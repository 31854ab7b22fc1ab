// A sheet too large for the plain archive format: 4.4 GB of sheet XML, so it runs with the slower tests and not
// under the sanitizers.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <string>

#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "workbook/workbook.h"

namespace sokara::workbook {
namespace {

// Rows past 4 GB (cells of control characters, which the sheet writes as seven bytes each): the part and the archive
// are written with ZIP64, and a reader inflates the whole part to its size, its CRC checked at the end.
TEST(StreamedRows, ASheetPastFourGigabytesIsWrittenWithZip64) {
  testing::TempDir dir;
  const auto target = dir.path() / "lớn.xlsx";
  {
    auto book = Workbook::create(target, WorkbookOptions{.constant_memory = true, .stream_rows = true});
    ASSERT_OK(book);
    auto added = book->add_sheet("Lớn");
    ASSERT_OK(added);
    Sheet& sheet = **added;
    const std::string cell(kMaxCellChars, '\x01');  // "_x0001_" 32,767 times: 229 kB of XML
    for (std::uint32_t r = 0; r < 800; ++r) {
      for (std::uint32_t c = 0; c < 24; ++c) ASSERT_OK(sheet.text(r, c, cell));
    }
    ASSERT_OK(book->save());
  }
  // (libzip's strict check refuses the ZIP64 local headers the writer gives even its small parts, which unzip and
  // Python's zipfile read.)
  int error = 0;
  zip_t* archive = zip_open(target.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  zip_stat_t st;
  ASSERT_EQ(zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &st), 0);
  EXPECT_GT(st.size, std::uint64_t{1} << 32);
  zip_file_t* part = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
  ASSERT_NE(part, nullptr);
  std::string buffer(std::size_t{4} << 20, '\0');
  std::string last;
  std::uint64_t total = 0;
  zip_int64_t n = 0;
  while ((n = zip_fread(part, buffer.data(), buffer.size())) > 0) {
    total += static_cast<std::uint64_t>(n);
    last.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(n, 0) << zip_file_strerror(part);
  EXPECT_EQ(total, st.size);
  EXPECT_NE(last.find("_x0001_</t></is></c></row></sheetData>"), std::string::npos);
  EXPECT_TRUE(last.ends_with("</worksheet>"));
  zip_fclose(part);
  zip_discard(archive);
}

}  // namespace
}  // namespace sokara::workbook
