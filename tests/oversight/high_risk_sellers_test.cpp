/*
 * Checks how a list of high-risk sellers is parsed from text, loaded from a resource folder and
 * searched by tax code. Parsing is strict and lookup lenient: blanks and hyphens that a lookup
 * forgives make a list line fail, and one bad line fails the whole list. A missing file counts as
 * an empty list, while a damaged or oversized one is an error.
 */
#include "oversight/high_risk_sellers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fs.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::oversight {
namespace {

TEST(HighRiskSellers, LookupTrimsBlanksAndDropsHyphensOnly) {
  auto list = HighRiskSellers::parse(
      "# a comment\n\n  0101234567  \n0309876543 # trailing note\r\n001085012345 # a household business\n");
  ASSERT_OK(list);
  EXPECT_EQ(list->size(), 3u);
  // Hyphens go wherever they stand, so "0101234567-001" becomes 13 digits and matches nothing.
  // Blanks go only at the ends, Unicode ones included, so "0101 234567" keeps its inner space and
  // is not found.
  const std::vector<std::pair<std::string, bool>> cases{
      {"0101234567", true},   {" 0101234567\t", true}, {"\u00a00309876543\u3000", true},
      {"0101-234-567", true}, {"-0101234567-", true},  {"0101234567-001", false},
      {"010123456", false},   {"01012345670", false},  {"0101 234567", false},
      {"001085012345", true}, {"00108501234", false},  {"", false}};
  for (const auto& [code, found] : cases) {
    const auto note = tra_cuu_dn_rui_ro_cao(*list, code);
    EXPECT_EQ(note.has_value(), found) << code;
    if (note) {
      EXPECT_EQ(*note, "Thuộc danh mục 524 Doanh nghiệp rủi ro cao về hóa đơn theo Công văn 1332/TCT-TTKT");
    }
  }
}

TEST(HighRiskSellers, ALineThatIsNotATaxCodeFailsTheWholeList) {
  auto bad = HighRiskSellers::parse("0101234567\n0101-234-567\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "dòng 2 không phải một mã số thuế 10 hoặc 12 chữ số: \"0101-234-567\"");
  EXPECT_FALSE(HighRiskSellers::parse("0101234567 0309876543").ok());
  EXPECT_FALSE(HighRiskSellers::parse("01012345678").ok()) << "11 digits";
  EXPECT_OK(HighRiskSellers::parse(""));
}

TEST(HighRiskSellers, LoadsTheResourceFileWhichMayBeMissing) {
  testing::TempDir dir;
  auto missing = HighRiskSellers::load(dir.path());
  ASSERT_OK(missing);
  EXPECT_EQ(missing->size(), 0u);

  ASSERT_OK(write_file_atomic(dir.path() / kHighRiskSellersFile, "0101234567\nabc\n"));
  auto damaged = HighRiskSellers::load(dir.path());
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error(), "Không đọc được danh sách doanh nghiệp rủi ro cao (" +
                                 (dir.path() / kHighRiskSellersFile).string() +
                                 "): dòng 2 không phải một mã số thuế 10 hoặc 12 chữ số: \"abc\"");

  // One byte over the limit. The content is a single comment line, which would parse, so only the
  // size can cause the refusal.
  ASSERT_OK(write_file_atomic(dir.path() / kHighRiskSellersFile, std::string(kHighRiskSellersMaxBytes + 1, '#')));
  auto large = HighRiskSellers::load(dir.path());
  ASSERT_FALSE(large.ok());
  EXPECT_NE(large.error().find("tệp lớn hơn giới hạn 4 MiB"), std::string::npos) << large.error();
}

TEST(HighRiskSellers, TheShippedListIsEmpty) {
  auto shipped = HighRiskSellers::load(SOKARA_SOURCE_RESOURCES);
  ASSERT_OK(shipped);
  EXPECT_EQ(shipped->size(), 0u);
}

}  // namespace
}  // namespace sokara::oversight
