/*
 * Runs hledger's balance report as a child process, parses its CSV into a map from account to
 * amount, and compares such maps. A non-zero exit code or an unreadable row is recorded as a
 * non-fatal gtest failure, so the caller still gets the rows that could be read.
 */
#include "support/hledger_balances.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/child_process.h"

namespace sokara::testing {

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
    // For "511","-500" the separator is found at 4: the account is the 3 characters from 1, the
    // amount the 4 characters from 7.
    balances[line.substr(1, comma - 1)] = std::stod(line.substr(comma + 3, line.size() - comma - 4));
  }
  return balances;
}

void expect_same(const Balances& ours, const Balances& theirs, const std::string& what, double within) {
  Balances all = ours;
  all.insert(theirs.begin(), theirs.end());
  // Walks the accounts of both maps; one missing on a side counts as 0 there.
  for (const auto& [account, unused] : all) {
    const double a = ours.contains(account) ? ours.at(account) : 0;
    const double b = theirs.contains(account) ? theirs.at(account) : 0;
    EXPECT_NEAR(a, b, within) << what << " of account " << account;
  }
}

Balances summed_by_prefix(const Balances& flat, const std::vector<std::string>& accounts) {
  Balances out;
  for (const auto& prefix : accounts) {
    double sum = 0;
    // Prefixes may overlap: a balance on 3331 counts under 333 and under 3331.
    for (const auto& [account, amount] : flat) {
      if (account.starts_with(prefix)) sum += amount;
    }
    if (sum != 0) out[prefix] = sum;
  }
  return out;
}

}  // namespace sokara::testing
