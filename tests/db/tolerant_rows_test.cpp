/*
 * Reads a table of untyped columns through query_all_tolerant and checks which cells reach the
 * record and which leave its initial values standing. The fixture fills a fresh database with two
 * well-formed rows and two rows of wrong kinds. The tests then separate a bad cell, which is
 * absorbed, from a bad statement or a missing column, which fails the query.
 */
#include "db/tolerant_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::db {
namespace {

// The -1 and "?" stand out from the 0 or empty text a conversion might yield, so a test can tell a
// kept initial value from a converted one.
struct Row {
  int64_t id = -1;
  std::string ten = "?";
  std::optional<std::string> ngay;
  double so_tien = -1;
  std::optional<int64_t> lien_ket;
  bool khoa = false;
  static constexpr const char* kRecordName = "Row";
  static auto fields() {
    using records::field;
    return std::make_tuple(field("id", &Row::id), field("ten", &Row::ten), field("ngay", &Row::ngay),
                           field("so_tien", &Row::so_tien), field("lien_ket", &Row::lien_ket),
                           field("khoa", &Row::khoa));
  }
};

class TolerantRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open((tmp_.path() / "t.db").string());
    ASSERT_OK(opened);
    conn_.emplace(std::move(*opened));
    // The columns have no declared type, so SQLite converts nothing on insert: 'nhiều' stays text
    // in so_tien and 20240305 stays an integer in ngay.
    ASSERT_TRUE(conn_
                    ->exec_script("CREATE TABLE t (id, ten, ngay, so_tien, lien_ket, khoa);"
                                  "INSERT INTO t VALUES (1, 'An', '2024-03-05', 12, 7, 1);"
                                  "INSERT INTO t VALUES (2, 'Bình', NULL, 2.5, NULL, 0);"
                                  "INSERT INTO t VALUES ('x', 5, 20240305, 'nhiều', 1.5, 'có');"
                                  "INSERT INTO t VALUES (NULL, NULL, X'00', NULL, 'y', NULL);")
                    .ok());
  }
  testing::TempDir tmp_;
  std::optional<Connection> conn_;
};

TEST_F(TolerantRowsTest, ValuesOfTheWrongKindKeepTheRecordsInitialValues) {
  // Insertion order is what the indexes below rely on; id cannot give it, being 'x' and NULL in
  // the odd rows.
  auto rows = query_all_tolerant<Row>(*conn_, "SELECT id, ten, ngay, so_tien, lien_ket, khoa FROM t ORDER BY rowid");
  ASSERT_OK(rows);
  ASSERT_EQ(rows->size(), 4u);
  const Row& a = (*rows)[0];
  EXPECT_EQ(std::tie(a.id, a.ten, a.ngay, a.so_tien, a.lien_ket, a.khoa),
            std::make_tuple(int64_t{1}, std::string("An"), std::optional<std::string>("2024-03-05"), 12.0,
                            std::optional<int64_t>(7), true));
  const Row& b = (*rows)[1];
  EXPECT_EQ(std::tie(b.ngay, b.so_tien, b.lien_ket, b.khoa),
            std::make_tuple(std::optional<std::string>(), 2.5, std::optional<int64_t>(), false));
  // No cell is converted halfway: 1.5 in lien_ket gives no value, not 1, and the integer 5 in ten
  // leaves "?".
  for (size_t i = 2; i < 4; ++i) {
    const Row& odd = (*rows)[i];
    EXPECT_EQ(std::tie(odd.id, odd.ten, odd.ngay, odd.so_tien, odd.lien_ket, odd.khoa),
              std::make_tuple(int64_t{-1}, std::string("?"), std::optional<std::string>(), -1.0,
                              std::optional<int64_t>(), false))
        << "row " << i;
  }
}

TEST_F(TolerantRowsTest, OnlyTheStatementAndItsColumnsCanFail) {
  EXPECT_FALSE((query_all_tolerant<Row>(*conn_, "SELECT id, ten FROM t")).ok());  // columns the record needs
  auto bad = query_all_tolerant<Row>(*conn_, "SELECT * FROM missing");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Cơ sở dữ liệu thiếu bảng missing (no such table: missing)");
  auto bound = query_all_tolerant<Row>(*conn_, "SELECT * FROM t WHERE id = ?", int64_t{2});
  ASSERT_OK(bound);
  ASSERT_EQ(bound->size(), 1u);
  EXPECT_EQ((*bound)[0].ten, "Bình");
}

}  // namespace
}  // namespace sokara::db
