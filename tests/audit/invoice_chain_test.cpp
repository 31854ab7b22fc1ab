/*
 * Tests the hash chain that makes changes to stored invoices visible. The first check of a company
 * seals its invoices: ordered by date and then id, each row stores the hash of the row before it
 * and a hash over its own content plus that link. Later checks compute the chain again and report
 * rows that do not fit, and rows still without hashes are sealed when nothing is wrong. The tests
 * seal a few rows, edit the database with plain SQL, and compare the messages and the stored
 * hashes.
 */
#include "audit/invoice_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/chain_fixture.h"
#include "audit/commands.h"
#include "support/command_runner.h"

namespace sokara {
namespace {

using testing::ChainFixture;
using testing::hash_broken;
using testing::link_broken;
using Strings = std::vector<std::string>;

struct HashCase {
  // Names the case in the test list and in failure output; it plays no part in the hash.
  std::string name;
  int64_t id;
  std::string so_hd;
  double tong_tien;
  std::string prev_hash;
  std::string expected;
};
void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class InvoiceRowHash : public ::testing::TestWithParam<HashCase> {};

// Fixed answers: sealed chains only verify while the labels and the amount's form never change.
TEST_P(InvoiceRowHash, HashesTheFixedTextOfTheRow) {
  const HashCase& c = GetParam();
  // Series and company code are the same in every case; the cases vary the id, number, amount and
  // previous hash.
  EXPECT_EQ(audit::invoice_row_hash(c.id, c.so_hd, "1C24TAA", c.tong_tien, "0101", c.prev_hash), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Amounts, InvoiceRowHash,
                         ::testing::Values(
                             // "SOKARA-HD-CHAIN|7|0000123|1C24TAA|1250000.50|0101|SOKARA-HD-GENESIS"
                             HashCase{"HalfADongFirstRow", 7, "0000123", 1250000.5, "SOKARA-HD-GENESIS",
                                      "944d726afe964550a3aff89a84e30d8365cb3ac51e5fdad00ea061d6f44ddb78"},
                             // "SOKARA-HD-CHAIN|8|0000124|1C24TAA|0.00|0101|abc"
                             HashCase{"Zero", 8, "0000124", 0.0, "abc",
                                      "9ec9edc609872841f3cb1408bffe1a57c4d41d31c06d2f6f755329bcc6e43494"},
                             HashCase{"NegativeZeroIsZero", 8, "0000124", -0.001, "abc",
                                      "9ec9edc609872841f3cb1408bffe1a57c4d41d31c06d2f6f755329bcc6e43494"},
                             // "SOKARA-HD-CHAIN|9|A|B|1C24TAA|-12.50|0101|p": a "|" inside a value goes in unchanged.
                             HashCase{"NegativeAndBar", 9, "A|B", -12.5, "p",
                                      "862ca4d92ef58bcfebbc5e9332edc6b2c3f8c70260293c25b20665272d98dc9b"}),
                         [](const ::testing::TestParamInfo<HashCase>& info) { return info.param.name; });

class InvoiceChain : public ChainFixture {
 protected:
  // Three sealed invoices of company 0101000000, in date order.
  void seal_three() {
    // A braced list is evaluated from left to right, so in the new database the rows get the ids
    // 1, 2 and 3, which the SQL edits below name directly.
    ids_ = {add_invoice("0000001", "2024-01-05", 1000000), add_invoice("0000002", "2024-01-06", 2000000),
            add_invoice("0000003", "2024-01-07", 3000000)};
    // The first check is what writes the hashes; its note confirms that sealing took place.
    // Without this call the edits would be made on unsealed rows and go unnoticed.
    ASSERT_EQ(check().ghi_chu, kSealed);
  }
  std::vector<int64_t> ids_;
};

TEST_F(InvoiceChain, NoInvoicesAnswersThatThereIsNothingToCheck) {
  testing::CommandRunner runner(audit::commands(), state_);
  Reply reply = runner.call("kiem_tra_toan_ven_du_lieu", Json{{"mstCty", "0101000000"}});
  EXPECT_TRUE(reply.resolved);
  // An empty company counts as valid, with its own note, so it cannot be mistaken for a chain that
  // was checked.
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"tong_so_hoa_don":0,"hop_le":true,"so_hoa_don_bi_can_thiep":0,)"
            R"("chi_tiet_loi":[],"ghi_chu":"Chưa có hóa đơn nào để kiểm tra toàn vẹn."},"error":null,"message":null})");
}

TEST_F(InvoiceChain, FirstCheckSealsAndTheSecondFindsTheChainIntact) {
  // Has the earliest date of all, so it would show up at the front of the dated rows if companies
  // were mixed. The total of 3 leaves it out.
  const int64_t other = add_invoice("0000009", "2024-01-01", 5, "0202");
  const int64_t undated = add_invoice("0000000", "", 7);
  const int64_t a = add_invoice("0000001", "2024-01-05", 1000000);
  const int64_t b = add_invoice("0000002", "2024-01-06", 2000000);

  testing::CommandRunner runner(audit::commands(), state_);
  Reply first = runner.call("kiem_tra_toan_ven_du_lieu", Json{{"mstCty", "0101000000"}});
  EXPECT_EQ(first.text,
            R"({"success":true,"data":{"tong_so_hoa_don":3,"hop_le":true,"so_hoa_don_bi_can_thiep":0,)"
            R"("chi_tiet_loi":[],"ghi_chu":"Đã khởi tạo chuỗi bảo mật toàn vẹn (Hash Chain) thành công cho toàn bộ )"
            R"(hóa đơn."},"error":null,"message":null})");

  // The row without a date leads the chain; each row links to the one before it.
  const std::string start(audit::kInvoiceChainStart);
  // Each hash takes the one before it as its last argument, which is why a change in one row
  // carries through to all rows sealed after it.
  std::string h0 = audit::invoice_row_hash(undated, "0000000", "1C24TAA", 7, "0101000000", start);
  std::string h1 = audit::invoice_row_hash(a, "0000001", "1C24TAA", 1000000, "0101000000", h0);
  std::string h2 = audit::invoice_row_hash(b, "0000002", "1C24TAA", 2000000, "0101000000", h1);
  // The first row has no predecessor and stores the fixed start text as its link.
  EXPECT_EQ(links(undated), start + "|" + h0);
  EXPECT_EQ(links(a), h0 + "|" + h1);
  EXPECT_EQ(links(b), h1 + "|" + h2);
  EXPECT_EQ(links(other), "NULL|NULL") << "another company's chain is not touched";

  // The second run finds every row sealed, so it verifies and gives the other note.
  auto second = check();
  EXPECT_EQ(second.tong_so_hoa_don, 3);
  EXPECT_TRUE(second.hop_le);
  EXPECT_EQ(second.ghi_chu, kIntact);
}

struct TamperCase {
  std::string name;
  std::string edit;  // SQL over the three sealed rows, ids 1, 2, 3
  // The messages in chain order, which is by date and not by id: in RowMovedByItsDate row 2 is
  // reported before row 1.
  Strings expected;
};
void PrintTo(const TamperCase& c, std::ostream* os) { *os << c.name; }

class Tampering : public InvoiceChain, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(Tampering, IsReportedAndNothingIsWritten) {
  seal_three();
  const TamperCase& c = GetParam();
  sql(c.edit);
  // Taken after the edit, so the later comparison shows what the check itself wrote, which must be
  // nothing.
  const auto before = all_links();
  auto result = check();
  EXPECT_FALSE(result.hop_le);
  EXPECT_EQ(result.chi_tiet_loi, c.expected);
  // This figure counts messages, not rows: deleting row 2 gives 2, though both messages concern
  // row 3.
  EXPECT_EQ(result.so_hoa_don_bi_can_thiep, static_cast<int64_t>(c.expected.size()));
  EXPECT_EQ(result.ghi_chu, kTampered);
  EXPECT_EQ(all_links(), before) << "nothing is sealed over";
  // If the first check had sealed the edited rows, the evidence would be gone and this one would
  // find the chain intact.
  EXPECT_EQ(check().chi_tiet_loi, c.expected) << "a second check reports the same";
}

// Both tests of a row use the stored hash of the row before it. An edited amount therefore breaks
// row 2 alone, as its stored hash still fits row 3. After deleting row 2, row 3 is compared with
// row 1, so link and content hash both fail. A changed prev_hash breaks just the link, because the
// content hash is computed from the real predecessor. When row 1 moves to the end, the order is 2,
// 3, 1: row 2 lacks its predecessor, row 3 still follows row 2, and row 1 is no longer first.
INSTANTIATE_TEST_SUITE_P(
    Edits, Tampering,
    ::testing::Values(
        TamperCase{
            "AmountOfOneRow", "UPDATE hoa_don SET tong_tien = 2000001 WHERE id = 2", {hash_broken("0000002", 2)}},
        TamperCase{"InvoiceNumber", "UPDATE hoa_don SET so_hd = '0000009' WHERE id = 1", {hash_broken("0000009", 1)}},
        TamperCase{"MiddleRowDeleted",
                   "DELETE FROM hoa_don WHERE id = 2",
                   {link_broken("0000003", 3), hash_broken("0000003", 3)}},
        TamperCase{"StoredLinkEdited", "UPDATE hoa_don SET prev_hash = 'x' WHERE id = 3", {link_broken("0000003", 3)}},
        TamperCase{"RowMovedByItsDate",
                   "UPDATE hoa_don SET ngay_hd = '2024-02-01' WHERE id = 1",
                   {link_broken("0000002", 2), hash_broken("0000002", 2), link_broken("0000001", 1),
                    hash_broken("0000001", 1)}},
        // Unsealing a row hides its own edit but breaks the next row's link.
        TamperCase{"MiddleRowUnsealed",
                   "UPDATE hoa_don SET tong_tien = 1, prev_hash = NULL, row_hash = NULL WHERE id = 2",
                   {link_broken("0000003", 3), hash_broken("0000003", 3)}}),
    [](const ::testing::TestParamInfo<TamperCase>& info) { return info.param.name; });

// A missing row is noticed through the row that linked to it, and nothing links to the last one.
// The lower total is the one trace in the result.
TEST_F(InvoiceChain, DeletingTheLastRowLeavesAnIntactChain) {
  seal_three();
  sql("DELETE FROM hoa_don WHERE id = 3");
  auto result = check();
  EXPECT_TRUE(result.hop_le);
  EXPECT_EQ(result.tong_so_hoa_don, 2);
  EXPECT_EQ(result.ghi_chu, kIntact);
}

TEST_F(InvoiceChain, ANewRowInTheMiddleIsSealedFromItsPlaceOn) {
  seal_three();
  const std::string first = links(ids_[0]), second = links(ids_[1]), third = links(ids_[2]);
  const int64_t added = add_invoice("0000010", "2024-01-05", 10);  // after row 1 by id, same date

  auto result = check();
  EXPECT_EQ(result.ghi_chu, kSealed);
  EXPECT_EQ(result.tong_so_hoa_don, 4);
  EXPECT_EQ(links(ids_[0]), first);
  EXPECT_NE(links(added), "NULL|NULL");
  // The order is now row 1, the new row, row 2, row 3. Row 1 keeps its hashes; the later rows are
  // sealed again because their predecessor has changed, and this is allowed since they were
  // unaltered before.
  EXPECT_NE(links(ids_[1]), second);
  EXPECT_NE(links(ids_[2]), third);
  EXPECT_EQ(check().ghi_chu, kIntact);
}

// Sealing after a new row must not take in an edit made outside the application further down the chain.
TEST_F(InvoiceChain, AnEditAfterANewRowIsReportedInsteadOfSealed) {
  seal_three();
  const std::string third = links(ids_[2]);
  const int64_t added = add_invoice("0000010", "2024-01-05", 10);
  sql("UPDATE hoa_don SET tong_tien = 3000001 WHERE id = 3");

  auto result = check();
  EXPECT_FALSE(result.hop_le);
  // Just the content message: rows without hashes are passed over while checking, so rows 2 and 3
  // are still compared as neighbours in the old chain, and the new row does not count as a break.
  EXPECT_EQ(result.chi_tiet_loi, Strings{hash_broken("0000003", 3)});
  // Sealing is all or nothing. One reported row keeps the new row unsealed and leaves the stored
  // hashes as they were.
  EXPECT_EQ(links(added), "NULL|NULL");
  EXPECT_EQ(links(ids_[2]), third);
}

TEST_F(InvoiceChain, AnEditBeforeANewRowIsReportedAndTheNewRowStaysUnsealed) {
  seal_three();
  sql("UPDATE hoa_don SET tong_tien = 1 WHERE id = 2");
  // Dated after all the others, so sealing it would not touch the edited row; it is held back all
  // the same.
  const int64_t added = add_invoice("0000010", "2024-03-01", 10);
  auto result = check();
  EXPECT_EQ(result.chi_tiet_loi, Strings{hash_broken("0000002", 2)});
  // The total includes the new row although it has no hashes yet.
  EXPECT_EQ(result.tong_so_hoa_don, 4);
  EXPECT_EQ(links(added), "NULL|NULL");
}

TEST_F(InvoiceChain, AnAmountThatIsNotANumberFailsTheCheck) {
  seal_three();
  // SQLite keeps text that does not look like a number even in a numeric column, so this update
  // succeeds and the trouble first appears when the row is read.
  sql("UPDATE hoa_don SET tong_tien = 'nhiều' WHERE id = 2");
  testing::CommandRunner runner(audit::commands(), state_);
  Reply reply = runner.call("kiem_tra_toan_ven_du_lieu", Json{{"mstCty", "0101000000"}});
  // What the user reads says in Vietnamese what is wrong and why it may be, the row mapping's words after it.
  EXPECT_EQ(reply.text,
            R"({"success":false,"data":null,"error":"Lỗi kiểm tra toàn vẹn: Dữ liệu đã lưu ở cột tong_tien không đọc )"
            R"(được: cần một số, gặp một văn bản; có thể tệp cơ sở dữ liệu đã bị sửa bên ngoài Sokara hoặc bị hỏng )"
            R"j((column tong_tien: expected REAL, found TEXT)","message":null})j");
  // The check ends as a failed command instead of a result with hop_le = false: an unreadable
  // amount is not taken as 0 and not listed among the broken rows.
  EXPECT_EQ(reply.code, "database");
}

}  // namespace
}  // namespace sokara
