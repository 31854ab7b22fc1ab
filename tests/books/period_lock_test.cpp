/*
 * Tests how a date is cut into year, month and quarter keys, and how locks stored under those keys
 * decide whether the date is closed. The table runs the derivation alone, without a database. The
 * fixture tests then send lock and release commands, which keep one row per company and key, and
 * read the result back through the lock query, the listing and the voucher writer. Rows the
 * command would refuse or store differently are inserted with SQL, to show how reading treats
 * them.
 */
#include "books/period_lock.h"

#include <gtest/gtest.h>

#include "books_fixture.h"
#include "support/result_assert.h"

namespace sokara::books {
namespace {

// One date with the keys expected from it. gtest builds the test's name from `name`, so it must be
// unique and hold only letters, digits or underscores.
struct KeysCase {
  std::string name;
  std::string date;
  // An empty string means that the date yields no key for that period.
  std::string nam, thang, quy;
};

class PeriodKeysOf : public ::testing::TestWithParam<KeysCase> {};

TEST_P(PeriodKeysOf, DerivesYearMonthAndQuarter) {
  const KeysCase& c = GetParam();
  const PeriodKeys keys = tao_ma_ky_tu_ngay(c.date);
  EXPECT_EQ(keys.nam, c.nam);
  EXPECT_EQ(keys.thang, c.thang);
  EXPECT_EQ(keys.quy, c.quy);
}

// The keys are cut by byte position: bytes 0-3 give the year, bytes 0-6 the month, and the number
// in bytes 5-6 the quarter. The month's range is not checked, so 13 gives (13 - 1) / 3 + 1 = 5 and
// the key "2025-Q5". In "2025-3-15" bytes 5-6 are "3-", which is no number: the quarter stays
// empty while the month key is still "2025-3-". A cut that would split a UTF-8 character gives no
// key.
INSTANTIATE_TEST_SUITE_P(Table, PeriodKeysOf,
                         ::testing::Values(KeysCase{"March", "2025-03-15", "2025", "2025-03", "2025-Q1"},
                                           KeysCase{"October", "2025-10-01", "2025", "2025-10", "2025-Q4"},
                                           KeysCase{"EndOfJune", "2025-06-30", "2025", "2025-06", "2025-Q2"},
                                           KeysCase{"YearOnly", "2025", "2025", "", ""},
                                           KeysCase{"OneDigitMonth", "2025-3-15", "2025", "2025-3-", ""},
                                           KeysCase{"DayFirst", "15/03/2025", "15/0", "15/03/2", ""},
                                           KeysCase{"MonthZero", "2025-00-10", "2025", "2025-00", "2025-Q1"},
                                           KeysCase{"MonthThirteen", "2025-13-01", "2025", "2025-13", "2025-Q5"},
                                           KeysCase{"PlusSignedMonth", "2025-+4-01", "2025", "2025-+4", "2025-Q2"},
                                           KeysCase{"Empty", "", "", "", ""},
                                           // "é" takes bytes 3-4: no year key, while bytes 5-6 still give a quarter.
                                           KeysCase{"YearCutsCharacter", "202é05-01", "", "202é05", "-Q2"},
                                           KeysCase{"MonthCutsCharacter", "2025-0é", "2025", "", ""}),
                         [](const ::testing::TestParamInfo<KeysCase>& info) { return info.param.name; });

class PeriodLock : public testing::BooksTest {
 protected:
  // A failed query is reported by EXPECT_OK and then comes back as false, so a test that expects
  // an open date still fails on a database error.
  bool locked(const std::string& mst, const std::string& date) {
    auto answer = kiem_tra_ky_khoa_so(*state->db, mst, date);
    EXPECT_OK(answer);
    return answer.ok() && *answer;
  }
  // Goes through the command, so the key must have a form the command takes. With khoa false the
  // row is kept as released and still shows in the listing.
  void lock(const std::string& ky, bool khoa, const std::string& mst = "0101234567") {
    ok("ke_toan_khoa_so", Json{{"mst", mst}, {"ky", ky}, {"khoa", khoa}}.dump());
  }
};

TEST_F(PeriodLock, AnyLockedPeriodOfTheDateLocksItIndependently) {
  EXPECT_FALSE(locked("0101234567", "2025-02-14"));
  lock("2025-Q1", true);
  EXPECT_TRUE(locked("0101234567", "2025-02-14"));
  // April derives "2025-Q2", which the lock on "2025-Q1" does not match.
  EXPECT_FALSE(locked("0101234567", "2025-04-01"));
  EXPECT_FALSE(locked("0109999999", "2025-02-14")) << "another company's lock";
  // Releasing the month does not reopen a date inside a locked quarter: one locked row among the
  // three keys is enough, and a released row counts for nothing.
  lock("2025-02", false);
  EXPECT_TRUE(locked("0101234567", "2025-02-14")) << "the quarter still holds";
  lock("2025-Q1", false);
  EXPECT_FALSE(locked("0101234567", "2025-02-14"));
  lock("2025", true);
  EXPECT_TRUE(locked("0101234567", "2025-12-31"));
  EXPECT_TRUE(locked("0101234567", "2025")) << "a bare year is held by its year lock";
  // The year 2025 is locked here, but this date derives "15/0", "15/03/2" and no quarter, so no
  // stored key equals them.
  EXPECT_FALSE(locked("0101234567", "15/03/2025")) << "malformed dates meet no well-formed key";
}

TEST_F(PeriodLock, AnEmptyDateIsLockedOnlyByAnEmptyKey) {
  // An empty date derives three empty keys, so only a row whose ky is itself empty can match it.
  EXPECT_FALSE(locked("0101234567", ""));
  // No command stores such a key any more (below); one stored before still holds.
  exec("INSERT INTO ky_khoa_so (mst_cty, ky, loai_ky, khoa) VALUES ('0101234567', '', 'thang', 1)");
  EXPECT_TRUE(locked("0101234567", ""));
}

// A key that none of the three periods of a date can equal would lock nothing while answering that it locked: it is
// refused naming the argument, and nothing is stored. So is a period of a year the books do not keep, where the
// voucher writer dates no voucher (checked against it: a voucher on the period's first day is refused too). The
// three forms of the years kept are taken and lock their dates.
TEST_F(PeriodLock, AKeyThatWouldLockNothingIsRefused) {
  // The command is stricter than the derivation: a date with month 13 does derive "2025-13", yet
  // that key is refused. The match is also exact, so a lower-case q or a leading blank is enough
  // to miss.
  for (const char* ky :
       {"2025/04", "04/2025", "2025-4", "2025-13", "2025-00", "2025-Q5", "2025-q2", "2025-04-01", " 2025-04", ""}) {
    const Reply reply = runner->call("ke_toan_khoa_so", Json{{"mst", "0101234567"}, {"ky", ky}, {"khoa", true}});
    EXPECT_FALSE(reply.resolved) << ky;
    EXPECT_EQ(reply.code, "invalid_value") << ky;
    EXPECT_TRUE(reply.text.starts_with("invalid args `ky` for command `ke_toan_khoa_so`: Kỳ ")) << reply.text;
    EXPECT_NE(reply.text.find("cần tháng YYYY-MM"), std::string::npos) << reply.text;
  }
  struct Case {
    const char* name;
    const char* ky;
    const char* first_day;  // the period's first day
    bool kept;              // a year the books keep
  };
  // The cases sit on both sides of each limit: 1899-12 against 1900-01, and 2099-Q4 against
  // 2100-01.
  const Case cases[] = {
      {"MonthBefore1900", "1899-12", "1899-12-01", false}, {"MonthAfter2099", "2100-01", "2100-01-01", false},
      {"YearBefore1900", "1899", "1899-01-01", false},     {"QuarterAfter2099", "2100-Q1", "2100-01-01", false},
      {"YearZero", "0000", "0000-01-01", false},           {"FirstMonthKept", "1900-01", "1900-01-01", true},
      {"LastQuarterKept", "2099-Q4", "2099-10-01", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is sent with khoa false on purpose. A real lock on a kept period would make the
    // voucher below fail for being locked, and its success could no longer show that the year is
    // accepted.
    const Reply reply = runner->call("ke_toan_khoa_so", Json{{"mst", "0101234567"}, {"ky", c.ky}, {"khoa", false}});
    const std::string voucher = call("ke_toan_save_chung_tu", Json{{"params",
                                                                    {{"mst_cty", "0101234567"},
                                                                     {"so_ct", std::string("PKT-") + c.ky},
                                                                     {"ngay_ct", c.first_day},
                                                                     {"loai_ct", "PKT"},
                                                                     {"but_toan", Json::array()}}}}
                                                                  .dump());
    EXPECT_EQ(Json::parse(voucher)["success"], c.kept) << voucher;
    // One flag judges both replies, so the range of years the lock command takes cannot drift from
    // the range the voucher writer takes without failing here.
    EXPECT_EQ(reply.resolved, c.kept) << reply.text;
    if (!c.kept) {
      EXPECT_EQ(reply.code, "invalid_value");
      EXPECT_EQ(reply.text, std::string("invalid args `ky` for command `ke_toan_khoa_so`: Kỳ \"") + c.ky +
                                "\" nằm ngoài các năm sổ sách ghi nhận (từ 1900 đến 2099): không chứng từ nào ghi vào "
                                "kỳ đó nên không khóa kỳ này");
    }
  }
  // The kept cases above stored lock rows and vouchers; they are cleared so that the final voucher
  // count speaks only of the refused one.
  exec("DELETE FROM ky_khoa_so");
  exec("DELETE FROM chung_tu");
  EXPECT_EQ(value("SELECT COUNT(*) FROM ky_khoa_so"), "0");
  lock("2025-04", true);
  EXPECT_EQ(call("ke_toan_save_chung_tu", R"({"params":{"mst_cty":"0101234567","so_ct":"PKT1","ngay_ct":"2025-04-10",
              "loai_ct":"PKT","but_toan":[{"tk_no":"642","tk_co":"111","so_tien":100}]}})"),
            R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể ghi chứng từ","message":null})");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "0");
}

// A query that cannot run must not come back as "not locked", which would read as leave to write
// into a closed period.
TEST_F(PeriodLock, AFailingDatabaseIsAnErrorNotAnAnswer) {
  exec("DROP TABLE ky_khoa_so");
  auto answer = kiem_tra_ky_khoa_so(*state->db, "0101234567", "2025-02-14");
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("ky_khoa_so"), std::string::npos) << answer.error();
}

// Each key is listed as the period it is, whatever kind a caller sent or an earlier build stored ("thang" for all).
TEST_F(PeriodLock, ListsEveryRowByKeyDescendingWithItsKind) {
  EXPECT_EQ(call("ke_toan_list_khoa_so", R"({"mst":"0101234567"})"),
            R"({"success":true,"data":[],"error":null,"message":null})");
  for (const char* ky : {"2024", "2025-01", "2025-Q1"}) lock(ky, true);
  // The kind sent, "nam", contradicts the key, which is a month. The key decides, so the row is
  // stored and listed as "thang".
  EXPECT_EQ(call("ke_toan_khoa_so", R"({"mst":"0101234567","ky":"2025-01","loaiKy":"nam","khoa":false})"),
            R"({"success":true,"data":{"khoa":false,"ky":"2025-01"},"error":null,"message":null})");
  // Written past the command to keep a wrong kind in the table; the listing below still shows this
  // year key as "nam".
  exec("INSERT INTO ky_khoa_so (mst_cty, ky, loai_ky, khoa) VALUES ('0101234567', '2025', 'thang', 1)");
  lock("2025-Q4", true, "0109999999");
  // The order is that of the key as text: "Q" sorts after the digits, so "2025-Q1" comes before
  // "2025-01", and the bare "2025" follows both because it is a prefix of them. The other
  // company's row is left out.
  EXPECT_EQ(call("ke_toan_list_khoa_so", R"({"mst":"0101234567"})"),
            R"({"success":true,"data":[{"khoa":true,"ky":"2025-Q1","loai_ky":"quy"},)"
            R"({"khoa":false,"ky":"2025-01","loai_ky":"thang"},{"khoa":true,"ky":"2025","loai_ky":"nam"},)"
            R"({"khoa":true,"ky":"2024","loai_ky":"nam"}],"error":null,"message":null})");
  EXPECT_EQ(rows("SELECT ky || '|' || loai_ky FROM ky_khoa_so WHERE mst_cty = '0101234567' AND ky <> '2025'"
                 " ORDER BY ky"),
            (std::vector<std::string>{"2024|nam", "2025-01|thang", "2025-Q1|quy"}))
      << "stored as what it is";
  // A stored value of another kind lists as empty text or false instead of failing the list; a key of no period's
  // form (stored by an earlier build) keeps the kind it was stored with.
  exec("UPDATE ky_khoa_so SET khoa = 2 WHERE ky = '2024'");
  // X'07' is a blob, not text, so its kind lists as empty. "2023/12" sorts below "2024" and
  // therefore lands at index 4.
  exec("INSERT INTO ky_khoa_so (mst_cty, ky, loai_ky, khoa) VALUES ('0101234567', '2023/12', X'07', 1)");
  const Json listed = ok("ke_toan_list_khoa_so", R"({"mst":"0101234567"})")["data"];
  EXPECT_EQ(listed[3], (Json{{"khoa", false}, {"ky", "2024"}, {"loai_ky", "nam"}}));
  EXPECT_EQ(listed[4], (Json{{"khoa", true}, {"ky", "2023/12"}, {"loai_ky", ""}}));
}

// All three locks cover 14 February 2025, and the voucher is refused with the same message that a
// month lock alone gives.
TEST_F(PeriodLock, ALockedQuarterRefusesAVoucherAndListsBeforeItsMonthAndYear) {
  for (const char* ky : {"2025-Q1", "2025-02", "2025"}) lock(ky, true);
  EXPECT_EQ(call("ke_toan_save_chung_tu", R"({"params":{"mst_cty":"0101234567","so_ct":"PKT1","ngay_ct":"2025-02-14",
              "loai_ct":"PKT","but_toan":[{"tk_no":"642","tk_co":"111","so_tien":100}]}})"),
            R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể ghi chứng từ","message":null})");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "0");
  const Json list = ok("ke_toan_list_khoa_so", R"({"mst":"0101234567"})")["data"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["ky"], "2025-Q1");
  EXPECT_EQ(list[1]["ky"], "2025-02");
  EXPECT_EQ(list[2]["ky"], "2025");
}

}  // namespace
}  // namespace sokara::books
