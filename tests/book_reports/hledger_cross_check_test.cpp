// Our trial balances against an independent ledger program: the same generated books, written as an hledger
// journal, must give the same debit and credit turnover per account over a year, and the same opening and closing
// balance per account, as `hledger bal`.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "book_reports/trial_balance.h"
#include "book_reports_fixture.h"
#include "support/child_process.h"
#include "support/generated_books.h"
#include "support/temp_dir.h"

namespace sokara::testing {
namespace {

using Balances = std::map<std::string, double>;

// Runs `hledger -f journal bal ARGS -O csv --no-total` and reads its "account","amount" rows.
Balances hledger_bal(const std::filesystem::path& journal, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"hledger", "-f", journal.string(), "bal", "-O", "csv", "--no-total"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessOutput out = run_process(argv);
  EXPECT_EQ(out.exit_code, 0) << out.output;
  Balances balances;
  std::istringstream lines(out.output);
  std::string line;
  std::getline(lines, line);  // "account","balance"
  while (std::getline(lines, line)) {
    const auto comma = line.find("\",\"");
    if (line.size() < 5 || comma == std::string::npos) {
      ADD_FAILURE() << "unexpected hledger line: " << line;
      continue;
    }
    balances[line.substr(1, comma - 1)] = std::stod(line.substr(comma + 3, line.size() - comma - 4));
  }
  return balances;
}

// The accounts of either side with their two amounts side by side, for a readable failure.
void expect_same(const Balances& ours, const Balances& theirs, const std::string& what) {
  Balances all = ours;
  all.insert(theirs.begin(), theirs.end());
  for (const auto& [account, unused] : all) {
    const double a = ours.contains(account) ? ours.at(account) : 0;
    const double b = theirs.contains(account) ? theirs.at(account) : 0;
    EXPECT_EQ(a, b) << what << " of account " << account;
  }
}

class HledgerCrossCheck : public BookReportsTest {};

TEST_F(HledgerCrossCheck, TrialBalancesMatchHledgerAccountByAccount) {
  ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
  TempDir tmp;
  const auto journal = tmp.path() / "books.journal";
  {
    auto conn = state->db->acquire();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto books = generate_books(**conn, BookGeneratorOptions{.mst = "0101", .lines = 20'000, .seed = 7});
    ASSERT_TRUE(books.ok()) << books.error();
    ASSERT_TRUE(write_hledger_journal(**conn, "0101", journal).ok());
  }

  auto turnover = book_reports::can_doi_tai_khoan(*state->db, "0101", "2023-01-01", "2023-12-31");
  ASSERT_TRUE(turnover.ok()) << turnover.error();
  Balances debit, credit;
  for (const auto& row : turnover->items) {
    if (row.phat_sinh_no != 0) debit[row.tai_khoan] = row.phat_sinh_no;
    if (row.phat_sinh_co != 0) credit[row.tai_khoan] = -row.phat_sinh_co;
  }
  EXPECT_GE(debit.size(), 15u);
  expect_same(debit, hledger_bal(journal, {"-b", "2023-01-01", "-e", "2024-01-01", "amt:>0"}), "debit turnover");
  expect_same(credit, hledger_bal(journal, {"-b", "2023-01-01", "-e", "2024-01-01", "amt:<0"}), "credit turnover");

  auto detailed = book_reports::bang_can_doi_tai_khoan_chi_tiet(*state->db, "0101", "2023-01-01", "2023-12-31");
  ASSERT_TRUE(detailed.ok()) << detailed.error();
  Balances opening, closing;
  for (const auto& row : detailed->items) {
    if (row.du_dau_no - row.du_dau_co != 0) opening[row.so_tk] = row.du_dau_no - row.du_dau_co;
    if (row.du_cuoi_no - row.du_cuoi_co != 0) closing[row.so_tk] = row.du_cuoi_no - row.du_cuoi_co;
  }
  EXPECT_GE(opening.size(), 15u);
  expect_same(opening, hledger_bal(journal, {"-e", "2023-01-01"}), "opening balance");
  expect_same(closing, hledger_bal(journal, {"-e", "2024-01-01"}), "closing balance");
}

}  // namespace
}  // namespace sokara::testing
