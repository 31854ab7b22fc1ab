/*
 * Checks how query_all and query_one turn SQLite rows into plain structs. A struct lists its
 * columns in fields(), pairing a column name with a member and, for dates, a format rule; the
 * query looks columns up by those names and fails as a whole when one is absent or holds an
 * unsuitable value. The fixture supplies a small table, while the parameterised suites select a
 * single literal to try one value at a time.
 */
#include "db/rows.h"

#include <gtest/gtest.h>

#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::db {
namespace {

struct Company {
  std::optional<int64_t> id;
  std::string mst;
  bool active = false;
  double von = 0;
  std::optional<std::string> thu_muc_luu;
  static constexpr const char* kRecordName = "Company";
  static auto fields() {
    return std::make_tuple(records::field("id", &Company::id), records::field("mst", &Company::mst),
                           records::field("active", &Company::active), records::field("von", &Company::von),
                           records::field("thu_muc_luu", &Company::thu_muc_luu));
  }
};

class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    conn = std::make_unique<Connection>(Connection::open((tmp.path() / "t.db").string()).value());
    ASSERT_TRUE(conn->exec_script("CREATE TABLE c (id INTEGER PRIMARY KEY, mst TEXT, active BOOLEAN, von REAL,"
                                  " thu_muc_luu TEXT);"
                                  "INSERT INTO c VALUES (1, '0101', 1, 5, NULL), (2, '0202', 0, 2.5, '/x');")
                    .ok());
  }
  testing::TempDir tmp;
  std::unique_ptr<Connection> conn;
};

TEST_F(Rows, ReadsEveryRowByColumnName) {
  // The columns are selected in another order than fields() lists them, so a mapping by position
  // would put values into the wrong members.
  auto rows = query_all<Company>(*conn, "SELECT thu_muc_luu, von, active, mst, id FROM c WHERE id >= ? ORDER BY id",
                                 int64_t{1});
  ASSERT_OK(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].mst, "0101");
  EXPECT_TRUE((*rows)[0].active);
  EXPECT_EQ((*rows)[0].von, 5.0);
  EXPECT_FALSE((*rows)[0].thu_muc_luu.has_value());
  EXPECT_EQ((*rows)[1].thu_muc_luu, "/x");
  EXPECT_FALSE((*rows)[1].active);
}

TEST_F(Rows, AMissingColumnOrWrongStorageTypeFailsTheQuery) {
  // thu_muc_luu is optional, but that covers a NULL value and not a column left out of the SELECT.
  EXPECT_FALSE((query_all<Company>(*conn, "SELECT id, mst, active, von FROM c")).ok());
  // Here a column named mst exists but carries the number from von, which a string member refuses
  // instead of converting to text.
  EXPECT_FALSE((query_all<Company>(*conn, "SELECT id, von AS mst, active, von, thu_muc_luu FROM c")).ok());
  // Finding no row is a success: the result is ok and holds an empty optional, so callers check
  // both layers.
  auto none = query_one<Company>(*conn, "SELECT * FROM c WHERE id = ?", int64_t{9});
  ASSERT_OK(none);
  EXPECT_FALSE(none->has_value());
}

// `at` is optional so that NULL has somewhere to go; records::datetime() has the value checked and
// rewritten into one text form.
struct Stamp {
  std::optional<std::string> at;
  static constexpr const char* kRecordName = "Stamp";
  static auto fields() { return std::make_tuple(records::field("at", &Stamp::at, records::datetime())); }
};

struct DateTimeCase {
  std::string name;
  std::string sql_value;  // an SQL literal
  std::string expected;   // the record text, "null", or "error"
};

class DateTimeColumn : public Rows, public ::testing::WithParamInterface<DateTimeCase> {};

TEST_P(DateTimeColumn, ReadsAsRecordDateTimeText) {
  const DateTimeCase& c = GetParam();
  // The value is pasted in as a literal so that SQLite gives it the storage class it is written
  // with: 1709626530 arrives as INTEGER, 2460374.5 as REAL and the quoted ones as TEXT.
  auto row = query_one<Stamp>(*conn, "SELECT " + c.sql_value + " AS at");
  if (c.expected == "error") {
    ASSERT_FALSE(row.ok());
    EXPECT_NE(row.error().find("column at"), std::string::npos) << row.error();
    return;
  }
  ASSERT_OK(row);
  EXPECT_EQ((*row)->at.value_or("null"), c.expected);
}

// A fraction comes out with three or six digits, or not at all when zero: .25 becomes .250,
// .000001 stays, and .000Z disappears with its Z. 1709626530 is read as UTC seconds: 19787 whole
// days lead to 2024-03-05, and the remaining 29730 seconds make 08:15:30.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeColumn,
    ::testing::Values(DateTimeCase{"CurrentTimestampForm", "'2024-03-05 08:15:30'", "2024-03-05T08:15:30"},
                      DateTimeCase{"WithT", "'2024-03-05T08:15:30'", "2024-03-05T08:15:30"},
                      DateTimeCase{"Milliseconds", "'2024-03-05 08:15:30.25'", "2024-03-05T08:15:30.250"},
                      DateTimeCase{"Microseconds", "'2024-03-05 08:15:30.000001'", "2024-03-05T08:15:30.000001"},
                      DateTimeCase{"ZeroFraction", "'2024-03-05 08:15:30.000Z'", "2024-03-05T08:15:30"},
                      DateTimeCase{"NoSeconds", "'2024-02-29 23:59'", "2024-02-29T23:59:00"},
                      DateTimeCase{"UnixSeconds", "1709626530", "2024-03-05T08:15:30"},
                      DateTimeCase{"Null", "NULL", "null"}, DateTimeCase{"DateOnly", "'2024-03-05'", "error"},
                      DateTimeCase{"NoLeapDay", "'2023-02-29 00:00:00'", "error"},
                      DateTimeCase{"TrailingText", "'2024-03-05 08:15:30 x'", "error"},
                      DateTimeCase{"Real", "2460374.5", "error"}),
    [](const ::testing::TestParamInfo<DateTimeCase>& info) { return info.param.name; });

struct Day {
  std::optional<std::string> ngay;
  static constexpr const char* kRecordName = "Day";
  static auto fields() { return std::make_tuple(records::field("ngay", &Day::ngay, records::date())); }
};

struct DateCase {
  std::string name;
  std::string sql_value;  // an SQL literal
  std::string expected;   // the record text, "null", or "error"
};

class DateColumn : public Rows, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateColumn, ReadsOnlyCalendarDates) {
  const DateCase& c = GetParam();
  auto row = query_one<Day>(*conn, "SELECT " + c.sql_value + " AS ngay");
  if (c.expected == "error") {
    ASSERT_FALSE(row.ok());
    EXPECT_NE(row.error().find("column ngay"), std::string::npos) << row.error();
    return;
  }
  ASSERT_OK(row);
  EXPECT_EQ((*row)->ngay.value_or("null"), c.expected);
}

// Unlike the datetime rule, this one takes no integer, so 20240305 fails though its digits look
// like a date. A time part is refused even at midnight, and 2023-02-29 has the right shape but is
// no day of 2023.
INSTANTIATE_TEST_SUITE_P(
    Table, DateColumn,
    ::testing::Values(DateCase{"Date", "'2024-03-05'", "2024-03-05"}, DateCase{"LeapDay", "'2024-02-29'", "2024-02-29"},
                      DateCase{"Null", "NULL", "null"}, DateCase{"NoLeapDay", "'2023-02-29'", "error"},
                      DateCase{"Slashes", "'2024/03/05'", "error"},
                      DateCase{"WithTime", "'2024-03-05 00:00:00'", "error"}, DateCase{"Number", "20240305", "error"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::db
