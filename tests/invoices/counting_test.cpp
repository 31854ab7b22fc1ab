// The one rule of which invoices count: the statuses it leaves out, the reads that keep only counted invoices, and
// the count of those left out within a feature's scope with the text a reply says it in.
#include "invoices/counting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "invoice_store.h"
#include "invoices/goods_json_reads.h"
#include "invoices/period_reads.h"
#include "invoices/posting_reads.h"
#include "support/result_assert.h"

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

// Checks the counting rule at three levels: the mapping from a status text to a standing, the
// reads that filter by it, and the tally of what was filtered out. The status table runs without a
// database. The CountedReads tests share one set of six invoices, built afresh for each test, and
// their expected numbers, ids and totals are all worked out from that set. Changing a row in SetUp
// therefore means reworking the expectations of both tests.
struct StandingCase {
  // Handed to gtest unchanged as the parameter name, so it must be unique in the list and hold
  // only letters, digits and underscores.
  std::string name;
  std::string trang_thai;
  Standing standing;
};

class Statuses : public ::testing::TestWithParam<StandingCase> {};

TEST_P(Statuses, LeaveOutOnlyCancelledAndReplacedInvoices) {
  EXPECT_EQ(standing_of(GetParam().trang_thai), GetParam().standing);
}

// Several texts differ by only a few words: "Hóa đơn thay thế" is the replacing invoice and
// counts, while "Hóa đơn đã bị thay thế" is the replaced one and does not. The empty status counts
// as well, so an invoice without a status text stays in the books.
INSTANTIATE_TEST_SUITE_P(
    Cases, Statuses,
    ::testing::Values(StandingCase{"New", "Hóa đơn mới", Standing::Counts},
                      StandingCase{"OlderValid", "Hợp lệ", Standing::Counts},
                      StandingCase{"ReplacingCountsWhole", "Hóa đơn thay thế", Standing::Counts},
                      StandingCase{"AdjustingCountsItsDifference", "Hóa đơn điều chỉnh", Standing::Counts},
                      StandingCase{"AdjustedOriginalStillCounts", "Hóa đơn đã bị điều chỉnh", Standing::Counts},
                      StandingCase{"Cancelled", "Hóa đơn đã bị hủy", Standing::Cancelled},
                      StandingCase{"CancelledOlderForm", "Bị hủy", Standing::Cancelled},
                      StandingCase{"Replaced", "Hóa đơn đã bị thay thế", Standing::Replaced},
                      StandingCase{"Empty", "", Standing::Counts}),
    [](const ::testing::TestParamInfo<StandingCase>& info) { return info.param.name; });

// Leaves the company at InvoiceRow's default. The tests read for company 0100109106, so they
// depend on that default being the same code.
InvoiceRow row(const std::string& so_hd, const std::string& chieu, const std::string& trang_thai,
               std::optional<std::string> ngay_hd = "2024-03-05", const std::string& mst_nguoi_ban = "0100109106") {
  InvoiceRow r;
  r.so_hd = so_hd;
  r.chieu = chieu;
  r.trang_thai = trang_thai;
  r.ngay_hd = std::move(ngay_hd);
  r.mst_nguoi_ban = mst_nguoi_ban;
  // The goods JSON read skips rows that have no goods JSON of their own, so even an empty array is
  // needed for the row to be found there.
  r.legacy_detail_json = "[]";
  return r;
}

class CountedReads : public ::testing::Test {
 protected:
  // The insertion order fixes the ids: the tests ask for id 2 and for ids 1, 2 and 5, expecting
  // them to be the rows numbered the same way. Insert new rows at the end to keep these ids.
  void SetUp() override {
    store.insert(row("1", "mua_vao", "Hóa đơn mới"));
    store.insert(row("2", "mua_vao", "Hóa đơn đã bị hủy"));
    store.insert(row("3", "mua_vao", "Hóa đơn đã bị thay thế", "2024-03-05", "0311"));
    store.insert(row("4", "mua_vao", "Hóa đơn thay thế"));
    store.insert(row("5", "ban_ra", "Bị hủy"));
    store.insert(row("6", "mua_vao", "Hóa đơn đã bị hủy", "2024-04-01"));
  }
  // Keeps the order of the rows, so comparing its result checks the order of the read as well as
  // its content.
  std::vector<std::string> numbers(const std::vector<InvoiceToPost>& rows) {
    std::vector<std::string> out;
    for (const InvoiceToPost& r : rows) out.push_back(r.so_hd);
    return out;
  }
  testing::InvoiceStore store;
};

TEST_F(CountedReads, ReadsForTheBooksKeepOnlyCountedInvoices) {
  auto conn = store.pool().acquire();
  ASSERT_OK(conn);
  // The window reaches into April so that row 6, cancelled and dated 2024-04-01, is inside it and
  // can be missing only because of its status.
  auto posted = invoices_to_post(**conn, "0100109106", "mua_vao", "2024-03-01", "2024-04-30");
  ASSERT_OK(posted);
  EXPECT_EQ(numbers(*posted), (std::vector<std::string>{"1", "4"}));
  // No direction is given here, so the cancelled sale, row 5, is also left out by its status.
  auto company = company_invoices_to_post(**conn, "0100109106");
  ASSERT_OK(company);
  EXPECT_EQ(numbers(*company), (std::vector<std::string>{"1", "4"}));
  auto goods =
      invoices_with_goods_json(**conn, "0100109106", "mua_vao", std::nullopt, std::nullopt, DateOrder::OldestFirst);
  ASSERT_OK(goods);
  EXPECT_EQ(goods->size(), 2u);
  // One invoice is read whatever its status, for a writer to check it.
  auto one = stored_invoice(**conn, "0100109106", 2);
  ASSERT_OK(one);
  ASSERT_TRUE(one->has_value());
  EXPECT_EQ((*one)->trang_thai, "Hóa đơn đã bị hủy");
  // The status watchdog still sees every purchase.
  int every = 0;
  int counted = 0;
  // Rows 1, 2, 3, 4 and 6 are purchases, which gives 5. Counting only those still in force leaves
  // rows 1 and 4.
  ASSERT_OK(for_each_purchase_dated_within(
      store.pool(), "0100109106", "2024-01-01", "2024-12-31", [&](const PurchaseStatusRow&) { ++every; },
      Counting::Every));
  ASSERT_OK(for_each_purchase_dated_within(
      store.pool(), "0100109106", "2024-01-01", "2024-12-31", [&](const PurchaseStatusRow&) { ++counted; },
      Counting::CountedOnly));
  EXPECT_EQ(every, 5);
  EXPECT_EQ(counted, 2);
}

TEST_F(CountedReads, TheLeftOutAreCountedWithinTheScopeAndSaidWithTheirReasons) {
  struct Case {
    const char* name;
    InvoiceScope scope;
    int64_t cancelled;
    int64_t replaced;
    std::string text;
  };
  // Row 3 is the one invoice whose seller is 0311, and it is replaced, so this scope gives 0
  // cancelled and 1 replaced.
  InvoiceScope of_partner = InvoiceScope::window("mua_vao", std::nullopt, std::nullopt);
  of_partner.mst_doi_tac = "0311";
  // The ids cross both directions: 1 still counts, 2 is a cancelled purchase and 5 a cancelled
  // sale, hence 2 cancelled.
  InvoiceScope of_ids = InvoiceScope::window(std::nullopt, std::nullopt, std::nullopt);
  of_ids.ids = std::vector<int64_t>{1, 2, 5};
  const std::vector<Case> cases = {
      {"Company", InvoiceScope{}, 3, 1,
       "Bỏ qua 4 hóa đơn không còn hiệu lực: 3 hóa đơn đã bị hủy, 1 hóa đơn đã bị thay thế"},
      {"PurchasesOfMarch", InvoiceScope::window("mua_vao", "2024-03-01", "2024-03-31"), 1, 1,
       "Bỏ qua 2 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị hủy, 1 hóa đơn đã bị thay thế"},
      {"SalesOnlyCancelled", InvoiceScope::window("ban_ra", std::nullopt, std::nullopt), 1, 0,
       "Bỏ qua 1 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị hủy"},
      {"OnePartner", of_partner, 0, 1, "Bỏ qua 1 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị thay thế"},
      {"ChosenIds", of_ids, 2, 0, "Bỏ qua 2 hóa đơn không còn hiệu lực: 2 hóa đơn đã bị hủy"},
      {"NoneLeftOut", InvoiceScope::window("mua_vao", "2025-01-01", std::nullopt), 0, 0, ""},
  };
  // The company scope leaves out rows 2, 5 and 6 as cancelled and row 3 as replaced, 4 in all. A
  // reason with a count of zero is dropped from the text, and with nothing left out the text is
  // empty.
  for (const Case& c : cases) {
    auto left_out = count_uncounted(store.pool(), "0100109106", c.scope);
    ASSERT_OK(left_out);
    EXPECT_EQ(left_out->cancelled, c.cancelled) << c.name;
    EXPECT_EQ(left_out->replaced, c.replaced) << c.name;
    EXPECT_EQ(left_out_text(*left_out), c.text) << c.name;
  }
  // An existing message is joined to the left-out text with "; ". With no message and nothing left
  // out the result stays nullopt, not an empty string.
  EXPECT_EQ(with_left_out(std::string("Đã ghi 2 chứng từ"), LeftOut{1, 0}),
            "Đã ghi 2 chứng từ; Bỏ qua 1 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị hủy");
  EXPECT_EQ(with_left_out(std::nullopt, LeftOut{}), std::nullopt);
}

}  // namespace
}  // namespace sokara::invoices
