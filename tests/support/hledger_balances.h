// The balances per account that `hledger bal` gives for a journal file, read from its CSV output, and a side-by-side
// comparison of two such maps that names every account whose amounts differ.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sokara::testing {

using Balances = std::map<std::string, double>;

// Runs `hledger -f journal bal ARGS -O csv --no-total` and reads its "account","amount" rows.
Balances hledger_bal(const std::filesystem::path& journal, const std::vector<std::string>& args);

// The accounts of either side with their two amounts side by side, for a readable failure; amounts within `within`
// of each other are the same.
void expect_same(const Balances& ours, const Balances& theirs, const std::string& what, double within = 0);

// For each of `accounts`, the sum of the balances of `flat` whose account begins with it (511 sums 511, 5111, ...);
// sums of 0 are left out.
Balances summed_by_prefix(const Balances& flat, const std::vector<std::string>& accounts);

}  // namespace sokara::testing
