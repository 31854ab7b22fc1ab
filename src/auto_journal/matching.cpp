#include "auto_journal/matching.h"

#include <fmt/format.h>

#include "auto_journal/name_key.h"

namespace sokara::auto_journal {

AccountMatcher::AccountMatcher(std::vector<AutoJournalMemory> memory, const std::vector<AutoJournalRule>& rules)
    : memory_(std::move(memory)) {
  rules_.reserve(rules.size());
  for (const auto& rule : rules) {
    rules_.push_back({name_key(rule.keyword), rule.match_type == "exact", rule.keyword, rule.tk_no, rule.tk_co});
  }
}

AccountChoice AccountMatcher::choose(bool ban_ra, std::string_view ten, std::string_view mst_doi_tac) const {
  if (ban_ra) return {"131", "5111", "33311", "high", "Doanh thu bán ra (5111)"};
  const std::string key = name_key(ten);
  for (const auto& learned : memory_) {
    if (learned.ten_hang_hoa == key ||
        (learned.mst_doi_tac == mst_doi_tac && key.find(learned.ten_hang_hoa) != std::string::npos)) {
      return {learned.tk_no, learned.tk_co, "1331", "high",
              fmt::format("🎯 Đã học từ lịch sử (dùng {} lần)", learned.count_used)};
    }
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
