// Our trial balances against an independent ledger program: the same generated books, written as an hledger
// journal, must give the same debit and credit turnover per account over a year, and the same opening and closing
// balance per account (an account with those below it in the detailed trial balance), as `hledger bal`.
#include <gtest/gtest.h>

#include <algorithm>

#include "book_reports/trial_balance.h"
#include "book_reports_fixture.h"
#include "support/child_process.h"
#include "support/generated_books.h"
#include "support/hledger_balances.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::testing {
namespace {

class HledgerCrossCheck : public BookReportsTest {};

TEST_F(HledgerCrossCheck, TrialBalancesMatchHledgerAccountByAccount) {
  ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
  TempDir tmp;
  const auto journal = tmp.path() / "books.journal";
  {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto books = generate_books(**conn, BookGeneratorOptions{.mst = "0101", .lines = 20'000, .seed = 7});
    ASSERT_OK(books);
    ASSERT_OK(write_hledger_journal(**conn, "0101", journal));
  }

  auto turnover = book_reports::ke_toan_can_doi_tai_khoan(*state->db, "0101", "2023-01-01", "2023-12-31");
  ASSERT_OK(turnover);
  Balances debit, credit;
  for (const auto& row : turnover->items) {
    if (row.phat_sinh_no != 0) debit[row.tai_khoan] = row.phat_sinh_no;
    if (row.phat_sinh_co != 0) credit[row.tai_khoan] = -row.phat_sinh_co;
  }
  EXPECT_GE(debit.size(), 15u);
  expect_same(debit, hledger_bal(journal, {"-b", "2023-01-01", "-e", "2024-01-01", "amt:>0"}), "debit turnover");
  expect_same(credit, hledger_bal(journal, {"-b", "2023-01-01", "-e", "2024-01-01", "amt:<0"}), "credit turnover");

  // The detailed trial balance lists every account with lines, each carrying the accounts below it: its balances are
  // hledger's summed over the accounts that begin with its number, and its grand totals the journal's own sums.
  auto detailed = book_reports::ke_toan_bang_can_doi_tai_khoan_chi_tiet(*state->db, "0101", "2023-01-01", "2023-12-31");
  ASSERT_OK(detailed);
  Balances opening, closing;
  std::vector<std::string> rows;
  for (const auto& row : detailed->items) {
    rows.push_back(row.so_tk);
    if (row.du_dau_no - row.du_dau_co != 0) opening[row.so_tk] = row.du_dau_no - row.du_dau_co;
    if (row.du_cuoi_no - row.du_cuoi_co != 0) closing[row.so_tk] = row.du_cuoi_no - row.du_cuoi_co;
  }
  EXPECT_GE(opening.size(), 15u);
  const Balances hledger_closing = hledger_bal(journal, {"-e", "2024-01-01"});
  for (const auto& [account, unused] : hledger_closing) {
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), account) != rows.end()) << account << " is not listed";
  }
  expect_same(opening, summed_by_prefix(hledger_bal(journal, {"-e", "2023-01-01"}), rows), "opening balance");
  expect_same(closing, summed_by_prefix(hledger_closing, rows), "closing balance");
  EXPECT_EQ(detailed->tong_ps_no, turnover->tong_no);
  EXPECT_EQ(detailed->tong_ps_co, turnover->tong_co);
  EXPECT_TRUE(detailed->can_doi);
  EXPECT_EQ(detailed->tong_cuoi_no, detailed->tong_cuoi_co);
}

}  // namespace
}  // namespace sokara::testing
