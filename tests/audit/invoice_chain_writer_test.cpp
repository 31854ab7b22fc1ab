// The invoice writers' side of the chain: rows Sokara itself rewrites are sealed again and never reported, while
// changes made outside it stay reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/chain_fixture.h"
#include "audit/invoice_chain.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

using testing::ChainFixture;
using testing::hash_broken;
using testing::link_broken;
using Strings = std::vector<std::string>;

// The fields follow the order the test runs them in. `written` has to name the row that
// `own_write` changes, because nothing derives it from the SQL.
struct WriteCase {
  std::string name;
  std::string outside_edit;  // SQL run behind the application's back first, or empty
  std::string own_write;     // the application's own write of row `written`
  int64_t written;
  // Compared in order, so two findings on one row must stand as the check lists them, the link
  // before the hash.
  Strings expected;  // what the check reports afterwards
};
// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class InvoiceChainWriter : public ChainFixture, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // Four sealed invoices, ids 1 to 4, one day apart.
  void seal_four() {
    add_invoice("0000001", "2024-01-05", 1000000);
    add_invoice("0000002", "2024-01-06", 2000000);
    add_invoice("0000003", "2024-01-07", 3000000);
    add_invoice("0000004", "2024-01-08", 4000000);
    // The first check over unsealed rows seals them and says so. Without it there would be no
    // stored hashes for a later edit to disagree with.
    ASSERT_EQ(check().ghi_chu, kSealed);
  }

  // A failed ASSERT_OK returns from this helper alone, so the calling test still goes on to its
  // own checks.
  void reseal(std::vector<int64_t> ids) {
    auto conn = state_->db->acquire();
    ASSERT_OK(conn);
    auto st = audit::reseal_invoice_chain(**conn, "0101000000", ids);
    ASSERT_OK(st);
  }
};

TEST_P(InvoiceChainWriter, ReportsOnlyChangesMadeOutsideTheApplication) {
  const WriteCase& c = GetParam();
  seal_four();
  // The outside edit comes first, so the reseal meets a chain that is already broken and must not
  // cover that up.
  if (!c.outside_edit.empty()) sql(c.outside_edit);
  sql(c.own_write);
  reseal({c.written});

  auto result = check();
  EXPECT_EQ(result.chi_tiet_loi, c.expected);
  EXPECT_EQ(result.hop_le, c.expected.empty());
  EXPECT_EQ(result.ghi_chu, c.expected.empty() ? kIntact : kTampered);
}

// The deletion case shows both findings on one row: with row 3 gone, row 4 still carries the link
// to it, so link and hash are both reported although only row 1 was resealed. Overwriting just
// `prev_hash` of row 4 yields the link finding alone. The two date cases move a row within the
// chain, which changes the neighbours of other rows too, and still expect no finding.
INSTANTIATE_TEST_SUITE_P(
    Writes, InvoiceChainWriter,
    ::testing::Values(
        WriteCase{"NewAmount", "", "UPDATE hoa_don SET tong_tien = 2500000 WHERE id = 2", 2, {}},
        WriteCase{"NewAmountOfTheFirstRow", "", "UPDATE hoa_don SET tong_tien = 1 WHERE id = 1", 1, {}},
        WriteCase{"NewDateMovesTheRowToTheEnd",
                  "",
                  "UPDATE hoa_don SET ngay_hd = '2024-02-01', tong_tien = 5 WHERE id = 2",
                  2,
                  {}},
        WriteCase{"NewDateMovesTheRowToTheStart", "", "UPDATE hoa_don SET ngay_hd = '2023-12-01' WHERE id = 3", 3, {}},
        WriteCase{"UnchangedRow", "", "UPDATE hoa_don SET ten_nguoi_ban = 'Khác' WHERE id = 2", 2, {}},
        WriteCase{"OutsideEditFurtherDown",
                  "UPDATE hoa_don SET tong_tien = 7 WHERE id = 4",
                  "UPDATE hoa_don SET tong_tien = 2500000 WHERE id = 2",
                  2,
                  {hash_broken("0000004", 4)}},
        WriteCase{"OutsideEditFurtherUp",
                  "UPDATE hoa_don SET tong_tien = 7 WHERE id = 1",
                  "UPDATE hoa_don SET tong_tien = 3500000 WHERE id = 3",
                  3,
                  {hash_broken("0000001", 1)}},
        WriteCase{"OutsideDeletionFurtherDown",
                  "DELETE FROM hoa_don WHERE id = 3",
                  "UPDATE hoa_don SET tong_tien = 1500000 WHERE id = 1",
                  1,
                  {link_broken("0000004", 4), hash_broken("0000004", 4)}},
        WriteCase{"OutsideLinkEditFurtherDown",
                  "UPDATE hoa_don SET prev_hash = 'x' WHERE id = 4",
                  "UPDATE hoa_don SET tong_tien = 1500000 WHERE id = 1",
                  1,
                  {link_broken("0000004", 4)}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(InvoiceChainWriter, WithoutTheResealTheApplicationsOwnWriteWouldReadAsTampering) {
  seal_four();
  sql("UPDATE hoa_don SET tong_tien = 2500000 WHERE id = 2");
  // Only row 2 is named: its stored hash was not touched, so the link held by row 3 still fits.
  EXPECT_EQ(check().chi_tiet_loi, Strings{hash_broken("0000002", 2)});
}

TEST_F(InvoiceChainWriter, JoinsTheWritersTransactionAndLeavesInsertedRowsForTheNextCheck) {
  seal_four();
  const std::string first = links(1);
  {
    auto conn = state_->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK((*conn)->exec_script("BEGIN IMMEDIATE"));
    ASSERT_OK((*conn)->exec_script("UPDATE hoa_don SET tong_tien = 2500000 WHERE id = 2"));
    // The new row is dated 2024-01-06, the same day as row 2, so it does not belong at the end of
    // the chain.
    auto inserted = testing::insert_invoice(**conn, series_invoice("0000005", "2024-01-06", 9));
    ASSERT_OK(inserted);
    std::vector<int64_t> written = {2, *inserted};
    ASSERT_OK(audit::reseal_invoice_chain(**conn, "0101000000", written));
    EXPECT_FALSE((*conn)->autocommit()) << "the writer's transaction stays open";
    ASSERT_OK((*conn)->exec_script("COMMIT"));
  }
  EXPECT_EQ(links(1), first);
  // The inserted id was passed to the reseal as well, yet its row stays unsealed.
  EXPECT_EQ(links(5), "NULL|NULL");
  // The first check seals row 5 and reports that; the second finds nothing left to seal.
  EXPECT_EQ(check().ghi_chu, kSealed);
  EXPECT_EQ(check().ghi_chu, kIntact);
}

}  // namespace
}  // namespace sokara
