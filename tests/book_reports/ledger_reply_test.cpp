// The ledger's reply on generated books is, byte for byte, the envelope of its record's tree.
#include <gtest/gtest.h>

#include <string>

#include "book_reports/ledgers.h"
#include "book_reports_fixture.h"
#include "support/generated_books.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

using LedgerReply = BookReportsTest;

// Asks for each ledger twice, once as a record straight from the function and once as the
// command's reply text, and compares the strings, so a change in key order or number format fails
// as well as a wrong amount.
TEST_F(LedgerReply, IsTheTextOfTheLedgerRecordOnGeneratedBooks) {
  {
    // The inner block gives the connection back before the ledger calls, which use the database
    // themselves.
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK(generate_books(**conn, BookGeneratorOptions{.mst = "0101000000", .lines = 3'000, .seed = 11}));
  }
  for (const char* tai_khoan : {"111", "131", "331", "511", "642", "999"}) {
    for (const auto& [tu, den] : {std::pair{"2022-01-01", "2024-12-31"}, std::pair{"2023-03-01", "2023-03-31"}}) {
      auto ledger = book_reports::ke_toan_so_cai(*state->db, "0101000000", tai_khoan, tu, den);
      ASSERT_OK(ledger);
      EXPECT_EQ(call("ke_toan_so_cai",
                     Json{{"mst", "0101000000"}, {"taiKhoan", tai_khoan}, {"tuNgay", tu}, {"denNgay", den}}.dump()),
                success(write_json(records::to_record_json(*ledger))))
          << tai_khoan << " " << tu;
    }
  }
}

}  // namespace
}  // namespace sokara::testing
