// A month downloaded from the stand-in portal and booked by the system's own writers, in several orders and all at
// once: the journal must agree with hledger whatever the order.
#include "support/booked_month.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace sokara::testing {
namespace {

class BookedMonth : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
    download_month();
  }
};

struct Order {
  const char* name;
  std::vector<Writer> writers;
};

class BookedInOrder : public BookedMonth, public ::testing::WithParamInterface<Order> {};

TEST_P(BookedInOrder, TheJournalAgreesWithHledger) {
  book_in_order(GetParam().writers);
  for (const char* mst : kMonthCompanies) {
    expect_same(journal_balances(mst), hledger_balances(mst), std::string("balance of ") + mst);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, BookedInOrder,
                         ::testing::Values(Order{"VouchersFirst",
                                                 {Writer::InvoiceVouchers, Writer::AutoJournal, Writer::BatchPosting,
                                                  Writer::StockReceipts, Writer::BatchStockSync}},
                                           Order{"StockFirst",
                                                 {Writer::StockReceipts, Writer::BatchStockSync,
                                                  Writer::InvoiceVouchers, Writer::AutoJournal, Writer::BatchPosting}},
                                           Order{"AutoJournalFirst",
                                                 {Writer::AutoJournal, Writer::StockReceipts, Writer::BatchPosting,
                                                  Writer::InvoiceVouchers, Writer::BatchStockSync}},
                                           Order{"BatchFirst",
                                                 {Writer::BatchStockSync, Writer::BatchPosting, Writer::StockReceipts,
                                                  Writer::AutoJournal, Writer::InvoiceVouchers}}),
                         [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

TEST_F(BookedMonth, AllWritersAtOnceLeaveAJournalThatAgreesWithHledger) {
  book_all_at_once();
  for (const char* mst : kMonthCompanies) {
    expect_same(journal_balances(mst), hledger_balances(mst), std::string("balance of ") + mst);
  }
}

}  // namespace
}  // namespace sokara::testing
