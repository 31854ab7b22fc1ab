#include "auto_journal/matching.h"

#include <fmt/format.h>

#include "auto_journal/name_key.h"

namespace sokara::auto_journal {

AccountMatcher::AccountMatcher(std::vector<AutoJournalMemory> memory, const std::vector<AutoJournalRule>& rules)
    : memory_(std::move(memory)) {
  for (std::size_t i = 0; i < memory_.size(); ++i) {
    first_of_name_.try_emplace(memory_[i].ten_hang_hoa, i);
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
      if (i >= first) break;
      if (key.find(memory_[i].ten_hang_hoa) != std::string::npos) return i;
    }
  }
  return first;
}

AccountChoice AccountMatcher::choose(bool ban_ra, std::string_view ten, std::string_view mst_doi_tac) const {
  if (ban_ra) return {"131", "5111", "33311", "high", "Doanh thu bán ra (5111)"};
  const std::string key = name_key(ten);
  if (const std::size_t i = first_learned(key, mst_doi_tac); i < memory_.size()) {
    const AutoJournalMemory& learned = memory_[i];
    return {learned.tk_no, learned.tk_co, "1331", "high",
            fmt::format("🎯 Đã học từ lịch sử (dùng {} lần)", learned.count_used)};
  }
  for (const auto& rule : rules_) {
    const bool matches = rule.exact ? key == rule.key : key.find(rule.key) != std::string::npos;
    if (matches) {
      return {rule.tk_no, rule.tk_co, "1331", "medium", fmt::format("⚡ Khớp từ khóa [{}]", rule.keyword)};
    }
  }
  return {"156", "331", "1331", "default", "📦 Mặc định hàng hóa (156)"};
}

}  // namespace sokara::auto_journal
