/*
 * Turns a goods line into accounts, a confidence and a reason. The constructor indexes the learned
 * postings by item name and by partner and prepares the rules' keys once, so that choose() can run
 * for every line without changing anything. Both sides of each name comparison must have gone
 * through name_key, since they are compared as bytes.
 */
#include "auto_journal/matching.h"

#include <fmt/format.h>

#include "auto_journal/name_key.h"

namespace sokara::auto_journal {

AccountMatcher::AccountMatcher(std::vector<AutoJournalMemory> memory, const std::vector<AutoJournalRule>& rules,
                               books::Regime regime)
    : memory_(std::move(memory)), regime_(regime) {
  for (std::size_t i = 0; i < memory_.size(); ++i) {
    // try_emplace leaves an existing entry alone, so the earliest posting of a repeated name wins.
    first_of_name_.try_emplace(memory_[i].ten_hang_hoa, i);
    // Indices are appended in ascending order, which the early break in first_learned relies on.
    of_partner_[memory_[i].mst_doi_tac].push_back(i);
  }
  rules_.reserve(rules.size());
  for (const auto& rule : rules) {
    rules_.push_back({name_key(rule.keyword), rule.match_type == "exact", rule.keyword, rule.tk_no, rule.tk_co});
  }
}

std::size_t AccountMatcher::first_learned(const std::string& key, std::string_view mst_doi_tac) const {
  std::size_t first = memory_.size();
  if (auto same_name = first_of_name_.find(key); same_name != first_of_name_.end()) first = same_name->second;
  if (auto partner = of_partner_.find(std::string(mst_doi_tac)); partner != of_partner_.end()) {
    for (const std::size_t i : partner->second) {
      // A later partner posting cannot beat the equal-name one: with first = 5 and partner indices
      // 2 and 7, only 2 is tested.
      if (i >= first) break;
      if (key.find(memory_[i].ten_hang_hoa) != std::string::npos) return i;
    }
  }
  return first;
}

AccountChoice AccountMatcher::choose(bool ban_ra, std::string_view ten, std::string_view mst_doi_tac) const {
  using books::Posting;
  const auto account = [&](Posting posting) { return std::string(books::posting_account(regime_, posting)); };
  if (ban_ra) {
    const std::string revenue = account(Posting::Revenue);
    return {account(Posting::Receivable), revenue, account(Posting::OutputVat), "high",
            fmt::format("Doanh thu bán ra ({})", revenue)};
  }
  // Learned postings and rules carry no VAT account, so each purchase outcome uses the regime's.
  const std::string input_vat = account(Posting::InputVat);
  const std::string key = name_key(ten);
  if (const std::size_t i = first_learned(key, mst_doi_tac); i < memory_.size()) {
    const AutoJournalMemory& learned = memory_[i];
    return {learned.tk_no, learned.tk_co, input_vat, "high",
            fmt::format("🎯 Đã học từ lịch sử (dùng {} lần)", learned.count_used)};
  }
  for (const auto& rule : rules_) {
    // For the key "giấy in a4", the keyword "giấy" matches by containment but not as an exact
    // rule. The first hit ends the search, so the order of the rules decides.
    const bool matches = rule.exact ? key == rule.key : key.find(rule.key) != std::string::npos;
    if (matches) {
      return {rule.tk_no, rule.tk_co, input_vat, "medium", fmt::format("⚡ Khớp từ khóa [{}]", rule.keyword)};
    }
  }
  const std::string goods = account(Posting::Goods);
  return {goods, account(Posting::Payable), input_vat, "default", fmt::format("📦 Mặc định hàng hóa ({})", goods)};
}

}  // namespace sokara::auto_journal
