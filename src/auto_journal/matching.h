// How the auto-journal chooses the accounts of one goods line: sales take the fixed revenue posting; purchases take
// the first learned posting that fits, else the first keyword rule that matches, else the goods default. The fixed
// accounts (revenue, goods, payable, VAT) are those of the company's regime (books/standard_chart.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "auto_journal/records.h"
#include "books/standard_chart.h"

namespace sokara::auto_journal {

// The proposed accounts of a line, how sure the proposal is ("high", "medium", "default") and why.
struct AccountChoice {
  std::string tk_no;
  std::string tk_co;
  std::string tk_thue;
  std::string confidence;
  std::string match_source;
};

// Chooses accounts against one company's learned postings and rules, read once per proposal.
class AccountMatcher {
 public:
  // `memory` in the table's order with lower-cased item names (lay_bo_nho_but_toan); `rules` in the order they are
  // tried: priority descending, oldest first; `regime` the company's.
  AccountMatcher(std::vector<AutoJournalMemory> memory, const std::vector<AutoJournalRule>& rules,
                 books::Regime regime);

  // The accounts of the item `ten` of a sale (`ban_ra`) or a purchase from the partner `mst_doi_tac`. A learned
  // posting fits when its item name equals the line's name key, or when it is of the same partner (byte for byte,
  // "" included) and its item name lies inside the name key. A rule matches by equality of its keyword's key when
  // its `match_type` is exactly "exact", by containment otherwise.
  AccountChoice choose(bool ban_ra, std::string_view ten, std::string_view mst_doi_tac) const;

 private:
  struct PreparedRule {
    std::string key;  // the keyword as compared: trimmed, lower-cased
    bool exact = false;
    std::string keyword;  // as stored, for the reason shown
    std::string tk_no;
    std::string tk_co;
  };
  // The first learned posting that fits, or memory_.size(): the same answer as walking them all in order, found
  // through the first posting of each item name and the postings of each partner.
  std::size_t first_learned(const std::string& key, std::string_view mst_doi_tac) const;

  std::vector<AutoJournalMemory> memory_;
  std::unordered_map<std::string, std::size_t> first_of_name_;
  std::unordered_map<std::string, std::vector<std::size_t>> of_partner_;
  std::vector<PreparedRule> rules_;
  books::Regime regime_;
};

}  // namespace sokara::auto_journal
