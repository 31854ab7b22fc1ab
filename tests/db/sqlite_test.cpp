/*
 * Tests the SQLite wrapper from single values up to whole files: binding and typed reads, error
 * wording, transactions and savepoints, kept statements and backups. The SqliteTest fixture gives
 * a new in-memory database with one table t, while tests about damaged files or copies use a
 * temporary directory. A statement is prepared, bound, then stepped before its columns are read,
 * and step() gives true for a row and false at the end. Transactions and savepoints are undone
 * when they leave scope without a commit or release.
 */
#include "db/sqlite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/memory_temp_store.h"
#include "db_test_support.h"
#include "support/result_assert.h"

namespace sokara::db {
namespace {

using ::testing::HasSubstr;

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An in-memory database lives as long as its connection, so each test starts with an empty t.
    auto opened = Connection::open(":memory:");
    ASSERT_OK(opened);
    conn.emplace(std::move(opened.value()));
    ASSERT_TRUE(
        conn->exec_script("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL, amount REAL, note TEXT)"));
  }
  std::optional<Connection> conn;
};

TEST_F(SqliteTest, ValuesTravelOnlyAsBoundParameters) {
  // Pasted into the SQL, the quote would end the literal and the rest would run as a DROP TABLE;
  // bound, it is stored and compared as ordinary text.
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_TRUE(conn->execute("INSERT INTO t(name, amount, note) VALUES (?, ?, ?)", hostile, 1500000.0, nullptr));
  auto stmt = conn->prepare("SELECT id, name, amount, note FROM t WHERE name = :name");
  ASSERT_OK(stmt);
  ASSERT_TRUE(stmt->bind(":name", hostile));
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->get_text("name").value(), hostile);
  EXPECT_EQ(stmt->get_double("amount").value(), 1500000.0);
  EXPECT_EQ(stmt->get_int64("id").value(), 1);
  EXPECT_FALSE(stmt->get_optional_text("note").value().has_value());
  EXPECT_FALSE(stmt->step().value());
}

// Reading by name is strict about the stored type, so a wrong column never turns into a silent zero.
TEST_F(SqliteTest, TypedReadsByNameRefuseWhatDoesNotFit) {
  ASSERT_TRUE(conn->execute("INSERT INTO t(name, amount) VALUES ('a', 2)"));
  auto stmt = conn->prepare("SELECT id, name, amount, note FROM t");
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->get_double("amount").value(), 2.0) << "an integer reads as a number";
  // Each said in Vietnamese with its likely cause, the mapping's own words after it for a report.
  EXPECT_EQ(stmt->get_int64("name").error(),
            "Dữ liệu đã lưu ở cột name không đọc được: cần một số nguyên, gặp một văn bản; có thể tệp cơ sở dữ liệu đã "
            "bị sửa bên ngoài Sokara hoặc bị hỏng (column name: expected INTEGER, found TEXT)");
  // get_text refuses NULL rather than returning an empty string; get_optional_text is the call for
  // columns that may hold NULL.
  EXPECT_EQ(
      stmt->get_text("note").error(),
      "Dữ liệu đã lưu ở cột note không đọc được: cần một văn bản, gặp ô trống; có thể tệp cơ sở dữ liệu đã bị sửa "
      "bên ngoài Sokara hoặc bị hỏng (column note: unexpected NULL)");
  // A name absent from the result is a mistake in the query, not in the stored data, so the
  // sentence blames the program, yet the kind is still Database.
  EXPECT_EQ(stmt->get_text("missing").error(),
            "Lỗi chương trình khi làm việc với cơ sở dữ liệu (no column named missing in the result)");
  EXPECT_EQ(stmt->get_text("missing").kind(), ErrorKind::Database);
}

// A list of ids reaches SQL as one JSON array, which json_each gives back id by id, the extremes included.
TEST_F(SqliteTest, AnIdListReadsBackThroughJsonEach) {
  // The smallest id is written as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal, even with a minus in front. The empty list must give no rows rather than an
  // error or a single NULL.
  for (const std::vector<int64_t>& ids :
       {std::vector<int64_t>{3, -7, 9223372036854775807, -9223372036854775807 - 1}, std::vector<int64_t>{}}) {
    // key is the position in the array, so 3, -7 and the rest return in list order instead of
    // sorted.
    auto stmt = conn->prepare("SELECT value FROM json_each(?) ORDER BY key");
    ASSERT_OK(stmt);
    ASSERT_TRUE(stmt->bind(1, id_array(ids)));
    std::vector<int64_t> read;
    while (stmt->step().value()) read.push_back(stmt->column_int64(0));
    EXPECT_EQ(read, ids) << id_array(ids);
  }
}

TEST_F(SqliteTest, FailuresCarrySqlitesMessage) {
  EXPECT_EQ(conn->prepare("SELECT * FROM nowhere").error(),
            "Cơ sở dữ liệu thiếu bảng nowhere (no such table: nowhere)");
  // SQLite compiles just the first statement of a text, so the wrapper has to refuse the rest
  // itself, or SELECT 2 would be dropped unnoticed.
  EXPECT_THAT(conn->prepare("SELECT 1; SELECT 2").error(), HasSubstr("more than one"));
}

// The storage failures a user can meet, each caused for real: a Vietnamese sentence first, SQLite's words after.
struct StorageFailureCase {
  const char* name;
  const char* setup;      // run first, on a fresh database with the table t
  const char* statement;  // fails
  std::string expected;
};

void PrintTo(const StorageFailureCase& c, std::ostream* os) { *os << c.name; }

class StorageFailure : public SqliteTest, public ::testing::WithParamInterface<StorageFailureCase> {};

TEST_P(StorageFailure, SaysWhatItMeansThenSqlitesWords) {
  // The setup has to succeed, so that the error compared next comes from the one statement under
  // test.
  ASSERT_TRUE(conn->exec_script(GetParam().setup));
  EXPECT_EQ(conn->exec_script(GetParam().statement).error(), GetParam().expected);
}

// Duplicate and DuplicateKey break different constraints but share a sentence. StillReferenced
// turns foreign_keys on first, since SQLite by default leaves them unchecked. DiskFull caps the
// database at 8 pages, 32 KiB at 4096 bytes a page, then inserts 10000 blobs of 100 bytes, about 1
// MB. TriggersOwnRefusal expects the text given to RAISE alone, with no general sentence around
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageFailure,
    ::testing::Values(
        StorageFailureCase{"Duplicate", "CREATE UNIQUE INDEX u ON t(name); INSERT INTO t(name) VALUES ('a');",
                           "INSERT INTO t(name) VALUES ('a')",
                           "Dữ liệu trùng với một bản ghi đã có (UNIQUE constraint failed: t.name)"},
        StorageFailureCase{"DuplicateKey", "INSERT INTO t(id, name) VALUES (1, 'a');",
                           "INSERT INTO t(id, name) VALUES (1, 'b')",
                           "Dữ liệu trùng với một bản ghi đã có (UNIQUE constraint failed: t.id)"},
        StorageFailureCase{"MissingValue", "", "INSERT INTO t(name) VALUES (NULL)",
                           "Thiếu một giá trị bắt buộc (NOT NULL constraint failed: t.name)"},
        StorageFailureCase{"StillReferenced",
                           "PRAGMA foreign_keys = ON; CREATE TABLE c(t_id INTEGER REFERENCES t(id));"
                           "INSERT INTO t(id, name) VALUES (1, 'a'); INSERT INTO c VALUES (1);",
                           "DELETE FROM t",
                           "Dữ liệu còn được dùng ở nơi khác, hoặc liên kết tới một bản ghi không còn "
                           "(FOREIGN KEY constraint failed)"},
        StorageFailureCase{"DiskFull", "CREATE TABLE big(x); PRAGMA max_page_count = 8;",
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "INSERT INTO big SELECT randomblob(100) FROM n",
                           "Ổ đĩa đã đầy, không ghi được vào cơ sở dữ liệu; hãy giải phóng dung lượng rồi thử lại "
                           "(database or disk is full)"},
        StorageFailureCase{"ReadOnly", "PRAGMA query_only = 1;", "INSERT INTO t(name) VALUES ('a')",
                           "Cơ sở dữ liệu chỉ cho phép đọc, không ghi được (attempt to write a readonly database)"},
        StorageFailureCase{"TriggersOwnRefusal",
                           "CREATE TRIGGER keep BEFORE DELETE ON t BEGIN SELECT RAISE(ABORT, 'khong the xoa'); END;"
                           "INSERT INTO t(name) VALUES ('a');",
                           "DELETE FROM t", "khong the xoa"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StorageFailureOfAFile, DamagedOrUnreadableFileIsNamedSo) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "hong.db").string();
  testing::put(path, std::string(4096, 'x'));
  auto conn = Connection::open(path);
  // Opening succeeds because SQLite does not check the file's header until it first has to read
  // it, so the damage shows up in the query.
  ASSERT_OK(conn);
  EXPECT_EQ(conn->exec_script("SELECT * FROM sqlite_master").error(),
            "Tệp cơ sở dữ liệu bị hỏng; hãy khôi phục từ một bản sao lưu (file is not a database)");
  // SQLite can create a missing file but not a missing directory, so this one already fails at
  // opening.
  auto missing = Connection::open((dir.path() / "khong-co" / "x.db").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Không mở được tệp cơ sở dữ liệu (unable to open database file)");
}

TEST_F(SqliteTest, ATransactionNotCommittedIsRolledBack) {
  {
    // No commit follows, so the destructor at the closing brace rolls the insert back. Immediate
    // mode takes the write lock at once instead of at the first write.
    auto tx = Transaction::begin(*conn, Transaction::Mode::immediate);
    ASSERT_OK(tx);
    ASSERT_TRUE(conn->execute("INSERT INTO t(name) VALUES ('gone')"));
  }
  EXPECT_TRUE(conn->autocommit());
  {
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(conn->execute("INSERT INTO t(name) VALUES ('kept')"));
    ASSERT_TRUE(tx->commit());
  }
  auto stmt = conn->prepare("SELECT group_concat(name) FROM t");
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->column_text(0), "kept");
}

// A kept statement comes back as it was compiled: not halfway through its rows, with no value of its last run, and
// a connection that moved keeps its statements.
TEST_F(SqliteTest, AKeptStatementComesBackResetAndUnbound) {
  ASSERT_TRUE(conn->execute("INSERT INTO t(name, note) VALUES ('a', 'x'), ('b', 'y')"));
  constexpr std::string_view kSql = "SELECT name FROM t WHERE note = ?1 OR ?1 IS NULL ORDER BY id";
  auto first = conn->prepare_cached(kSql);
  ASSERT_OK(first);
  // ?1 stands in both conditions, so one bind fills both: with 'y' only row b matches, and the
  // statement is left standing on that row.
  ASSERT_TRUE((*first)->bind(1, "y"));
  ASSERT_TRUE((*first)->step().value());
  EXPECT_EQ((*first)->column_text(0), "b");

  Connection moved = std::move(*conn);
  auto again = moved.prepare_cached(kSql);
  ASSERT_OK(again);
  // The same pointer returns, so the statement survived the move without being compiled again.
  // Stepping it gives a: a leftover 'y' would have given b, and without a reset the step would
  // have run past b to the end.
  EXPECT_EQ(*again, *first);
  ASSERT_TRUE((*again)->step().value()) << "unbound, the condition holds for every row";
  EXPECT_EQ((*again)->column_text(0), "a");
  EXPECT_TRUE(moved.prepare_cached("SELECT nonsense FROM t").error().find("no such column") != std::string::npos);
}

TEST(SqliteBackup, AFailedCopyLeavesNoFile) {
  testing::TempDir tmp;
  auto conn = Connection::open((tmp.path() / "a.db").string());
  ASSERT_TRUE(conn->exec_script("CREATE TABLE t(a); INSERT INTO t VALUES (42);"));
  std::string copy = (tmp.path() / "copy.db").string();
  ASSERT_TRUE(conn->backup_to(copy));
  EXPECT_EQ(testing::value(copy, "SELECT a FROM t"), "42");

  std::string unwritable = (tmp.path() / "no-such-folder" / "copy.db").string();
  EXPECT_FALSE(conn->backup_to(unwritable).ok());
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST(SqliteBackup, NeverReplacesACopyNorTouchesOneStillBeingWritten) {
  testing::TempDir tmp;
  auto conn = Connection::open((tmp.path() / "a.db").string());
  ASSERT_TRUE(conn->exec_script("CREATE TABLE t(a); INSERT INTO t VALUES (42);"));
  std::string copy = (tmp.path() / "copy.db").string();
  ASSERT_TRUE(conn->backup_to(copy));
  // Process 1 always runs, so this stands for another process's copy in progress.
  testing::put(copy + ".tmp-1-5", "being written");
  // The source now differs from the first copy, so a replaced copy.db would read 7 instead of 42.
  ASSERT_TRUE(conn->exec_script("UPDATE t SET a = 7;"));

  EXPECT_FALSE(conn->backup_to(copy).ok());
  EXPECT_EQ(testing::value(copy, "SELECT a FROM t"), "42");
  EXPECT_EQ(testing::contents(copy + ".tmp-1-5"), "being written");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tmp.path())) ++files;
  EXPECT_EQ(files, 3u) << "a.db, copy.db and the other copy in progress; nothing of the refused copy";
}

// A run of savepoints under MemoryTempStore: a step dropped unreleased still undoes only its own rows, and the
// connection has its default temporary storage back afterwards.
TEST_F(SqliteTest, SavepointsUnderMemoryTempStoreUndoOnlyTheirStep) {
  const auto temp_store = [&] {
    auto stmt = conn->prepare("PRAGMA temp_store");
    EXPECT_TRUE(stmt->step().value());
    return stmt->column_int64(0);
  };
  {
    auto in_memory = MemoryTempStore::begin(*conn);
    ASSERT_OK(in_memory);
    EXPECT_EQ(temp_store(), 2);
    auto tx = Transaction::begin(*conn);
    ASSERT_OK(tx);
    for (int i = 1; i <= 3; ++i) {
      // `step` lives for one pass of the loop. The second is dropped unreleased, which rolls back
      // to its own savepoint and leaves the row of pass 1 and the open transaction untouched.
      auto step = Savepoint::begin(*conn);
      ASSERT_OK(step);
      ASSERT_TRUE(conn->execute("INSERT INTO t(name, amount) VALUES (?, ?)", "step", i));
      if (i != 2) {
        ASSERT_TRUE(step->release());
      }
    }
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(temp_store(), 0);
  auto sum = conn->prepare("SELECT group_concat(amount, ',') FROM t");
  ASSERT_TRUE(sum->step().value());
  // The rows of passes 1 and 3 remain; amount is a REAL column, so the integers print as 1.0 and
  // 3.0.
  EXPECT_EQ(sum->column_text(0), "1.0,3.0");
}

}  // namespace
}  // namespace sokara::db
