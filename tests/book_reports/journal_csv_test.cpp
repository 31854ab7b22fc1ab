// The general journal written as a CSV file into the data folder's "exports".
#include "book_reports/journal_csv.h"

#include <gtest/gtest.h>

#include "book_reports_fixture.h"
#include "core/fs.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

// Books vouchers through the fixture, exports them by the command and compares the file's exact
// bytes. The path under test comes from the reply, so reply and disk are checked together; the
// file-name test calls its function directly, with no books.
class JournalCsv : public BookReportsTest {
 protected:
  // Exports and returns the reply's file path.
  std::string export_csv(const std::string& mst, const std::string& tu, const std::string& den) {
    const Json reply = ok("ke_toan_export_so_sach_csv", Json{{"mst", mst}, {"tuNgay", tu}, {"denNgay", den}}.dump());
    EXPECT_EQ(reply["success"], true) << reply.dump();
    return reply["data"].value("file", "");
  }
  // EXPECT_OK, because a fatal gtest assertion needs a void function; an unreadable file gives "",
  // which fails the caller's comparison too.
  std::string content(const std::string& path) {
    auto text = read_file(path);
    EXPECT_OK(text) << path;
    return text.ok() ? *text : "";
  }
};

// The UTF-8 byte order mark comes first, so spreadsheet programs read the Vietnamese text
// correctly.
constexpr const char* kHead = "\xEF\xBB\xBFNgay,So CT,Loai,TK No,TK Co,So tien,Dien giai\n";

TEST_F(JournalCsv, WritesTheJournalWithWholeAmountsIntoExports) {
  // A line without its credit account, kept from books the writer did not check.
  stored("PKT,01", "2024-01-05", Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":2.5,"dien_giai":"a,b"},
      {"tk_no":"642","so_tien":3.5},{"tk_no":"131","tk_co":"511","so_tien":-750000,"dien_giai":"\"trích\"; dẫn"}])"),
         "0101000000", "Chi, phí");
  post("B", "2024-03-31", "112", "131", 1500000);
  // One day past the range: B on the closing day itself is exported, C is not.
  post("C", "2024-04-01", "112", "131", 9);
  const std::string path = export_csv("0101000000", "2024-01-01", "2024-03-31");
  EXPECT_EQ(path, (data_dir() / "exports").string() + "/so_nhat_ky_0101000000_2024-01-01_2024-03-31.csv");
  // Halves round to the even number: 2.5 gives 2 and 3.5 gives 4. Commas inside texts become
  // semicolons, so no field needs quoting; the line with no text of its own shows "Chi, phí".
  EXPECT_EQ(content(path), std::string(kHead) +
                               "2024-01-05,PKT;01,PKT,642,111,2,a;b\n"
                               "2024-01-05,PKT;01,PKT,642,,4,Chi; phí\n"
                               "2024-01-05,PKT;01,PKT,131,511,-750000,\"trích\"; dẫn\n"
                               "2024-03-31,B,PKT,112,131,1500000,\n");
  // A second export of the same range replaces the file; nothing else is left in the folder.
  post("D", "2024-02-01", "111", "711", 1);
  export_csv("0101000000", "2024-01-01", "2024-03-31");
  EXPECT_NE(content(path).find("2024-02-01,D,PKT,111,711,1,\n"), std::string::npos);
  // Exactly one entry also means no temporary file stays behind.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(data_dir() / "exports"), std::filesystem::directory_iterator()),
      1);
}

TEST_F(JournalCsv, TextsCannotStartAFormulaOrBreakARecord) {
  // Accounts no chart has, kept from books the writer did not check.
  stored("=HYPERLINK(\"x\")", "2024-01-05",
         Json::parse(R"([{"tk_no":"+642","tk_co":"-111","so_tien":1,"dien_giai":"@SUM(A1)\ndòng hai\r\nba"},
                          {"tk_no":"642","tk_co":"111","so_tien":2,"dien_giai":"\n=1+1"}])"));
  // A text starting with =, +, - or @ gets an apostrophe in front. Each line-break character
  // becomes one space, so \r\n leaves two and the record stays on one line.
  EXPECT_EQ(content(export_csv("0101000000", "2024-01-01", "2024-01-31")),
            std::string(kHead) +
                "2024-01-05,'=HYPERLINK(\"x\"),PKT,'+642,'-111,1,'@SUM(A1) dòng hai  ba\n"
                "2024-01-05,'=HYPERLINK(\"x\"),PKT,642,111,2, =1+1\n");
}

TEST_F(JournalCsv, AFolderThatCannotBeMadeIsSaidInVietnamese) {
  // A plain file takes the folder's name, so creating the folder must fail.
  ASSERT_OK(write_file_atomic(data_dir() / "exports", "không phải thư mục"));
  const std::string reply =
      call("ke_toan_export_so_sach_csv", R"({"mst":"0101000000","tuNgay":"2024-01-01","denNgay":"2024-01-31"})");
  EXPECT_NE(reply.find("Không tạo được thư mục xuất sổ " + (data_dir() / "exports").string() + ": "), std::string::npos)
      << reply;
}

TEST_F(JournalCsv, AnEmptyRangeStillWritesTheHeader) {
  EXPECT_EQ(content(export_csv("0101000000", "2030-01-01", "2030-01-31")), kHead);
}

TEST(JournalCsvName, ReducesEachPartSoNoneCanLeaveTheFolder) {
  EXPECT_EQ(book_reports::journal_csv_file_name("0101234567-001", "2024-01-01", "2024-03-31"),
            "so_nhat_ky_0101234567_001_2024-01-01_2024-03-31.csv");
  // Each character outside the kept set becomes one underscore: "../../etc" gives six before
  // "etc", and the two-byte "đ" gives just one. Hyphens stay in the dates but not in the tax code.
  EXPECT_EQ(book_reports::journal_csv_file_name("../0101000000", "../../etc", "a/b\\c đ"),
            "so_nhat_ky____0101000000_______etc_a_b_c__.csv");
}

}  // namespace
}  // namespace sokara::testing
