/*
 * Checks how a purchase or sale line gets its accounts, and how item names are normalised before
 * they are compared. Each case builds an AccountMatcher from a list of learned postings and a list
 * of rules, asks it for one line, and compares the whole answer as one joined string. The expected
 * answers fix the precedence: the sale posting first, then learned postings, then rules, then the
 * goods default. Within a list, the earlier entry that fits wins, so the order of the vectors is
 * part of the input.
 */
#include "auto_journal/matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auto_journal/name_key.h"

namespace sokara::auto_journal {
namespace {

// Builds a rule from the fields the cases vary; the rest keep the defaults of AutoJournalRule.
AutoJournalRule rule(const std::string& keyword, const std::string& match_type, const std::string& tk_no) {
  AutoJournalRule r;
  r.keyword = keyword;
  r.match_type = match_type;
  r.tk_no = tk_no;
  // Differs from the credit account in learned(), so the second field of an expected string
  // separates a rule's answer from a learned one. The goods default also credits 331 and is told
  // apart by its confidence.
  r.tk_co = "331";
  return r;
}

// The tax code comes before the name. Both are strings, so swapping them compiles and quietly
// tests something else.
AutoJournalMemory learned(const std::string& mst_doi_tac, const std::string& ten, const std::string& tk_no,
                          int64_t count) {
  // Filled by position, so this list has to follow the member order of AutoJournalMemory.
  return {mst_doi_tac, ten, tk_no, "111", count};
}

struct Case {
  std::string name;
  bool ban_ra;
  std::string ten;
  std::string mst_doi_tac;
  // Tried in the order given, like the rules: an earlier entry that fits beats a later one that
  // fits more closely.
  std::vector<AutoJournalMemory> memory;
  std::vector<AutoJournalRule> rules;  // in the order they are tried
  // Holding all five fields in one string means a right account reached through the wrong source
  // still fails.
  std::string expected;                // "tk_no|tk_co|tk_thue|confidence|match_source"
};

class Matching : public ::testing::TestWithParam<Case> {};

TEST_P(Matching, ChoosesTheFirstSourceThatAnswers) {
  const Case& c = GetParam();
  // The regime is the same for all cases, so the account numbers expected below are those given
  // under Tt200.
  const AccountChoice got =
      AccountMatcher(c.memory, c.rules, books::Regime::Tt200).choose(c.ban_ra, c.ten, c.mst_doi_tac);
  EXPECT_EQ(got.tk_no + "|" + got.tk_co + "|" + got.tk_thue + "|" + got.confidence + "|" + got.match_source,
            c.expected);
}

// Fits the name in both cases that use it, so their answers show that something ranked higher won,
// not that the rule failed to match.
const std::vector<AutoJournalRule> kGiayRules = {rule("giấy in", "exact", "6423")};

// A learned posting fits on the whole name for any seller, but on a part of the name only for its
// own seller: "giấy in a4" learned from 0999 does not fit "giấy in a4 loại 1" bought from 0311. In
// FirstFittingLearnedPostingWins the entry with empty seller and name fits, since an empty name
// lies inside any other, and it comes before the exact "mực in". The rule typed "Exact" with a
// capital matches part of a name, so only the lower-case spelling demands the whole one.
INSTANTIATE_TEST_SUITE_P(Cases, Matching,
                         ::testing::Values(Case{"SaleTakesTheRevenuePosting",
                                                true,
                                                "giấy in",
                                                "0311",
                                                {learned("0311", "giấy in", "642", 3)},
                                                kGiayRules,
                                                "131|5111|33311|high|Doanh thu bán ra (5111)"},
                                           Case{"LearnedBeatsAnExactRule",
                                                false,
                                                "Giấy in",
                                                "0311",
                                                {learned("0999", "giấy in", "642", 3)},
                                                kGiayRules,
                                                "642|111|1331|high|🎯 Đã học từ lịch sử (dùng 3 lần)"},
                                           Case{"LearnedOfTheSameSellerInsideTheName",
                                                false,
                                                " GIẤY IN A4 Double A ",
                                                "0311",
                                                {learned("0311", "giấy in a4", "1531", 1)},
                                                {},
                                                "1531|111|1331|high|🎯 Đã học từ lịch sử (dùng 1 lần)"},
                                           Case{"LearnedOfAnotherSellerNeedsTheWholeName",
                                                false,
                                                "giấy in a4 loại 1",
                                                "0311",
                                                {learned("0999", "giấy in a4", "1531", 1)},
                                                {},
                                                "156|331|1331|default|📦 Mặc định hàng hóa (156)"},
                                           Case{"FirstFittingLearnedPostingWins",
                                                false,
                                                "mực in",
                                                "",
                                                {learned("0311", "mực", "x", 1), learned("", "", "642", 7),
                                                 learned("", "mực in", "y", 2)},
                                                {},
                                                "642|111|1331|high|🎯 Đã học từ lịch sử (dùng 7 lần)"},
                                           Case{"AnEarlierPostingOfTheSameNameWinsOverTheSeller",
                                                false,
                                                "mực in",
                                                "0311",
                                                {learned("0999", "mực in", "A", 1), learned("0311", "mực", "B", 2)},
                                                {},
                                                "A|111|1331|high|🎯 Đã học từ lịch sử (dùng 1 lần)"},
                                           Case{"RulesInTheOrderGiven",
                                                false,
                                                "mực in laser",
                                                "0311",
                                                {},
                                                {rule("laser", "contains", "A"), rule("mực", "contains", "B")},
                                                "A|331|1331|medium|⚡ Khớp từ khóa [laser]"},
                                           Case{"ExactRuleNeedsTheWholeName",
                                                false,
                                                "giấy in màu",
                                                "0311",
                                                {},
                                                {rule(" Giấy In ", "exact", "A"), rule("giấy", "Exact", "B")},
                                                "B|331|1331|medium|⚡ Khớp từ khóa [giấy]"},
                                           Case{"ExactRuleComparesTrimmedLowerCasedForms",
                                                false,
                                                "  GIẤY IN ",
                                                "0311",
                                                {},
                                                {rule(" Giấy In ", "exact", "A")},
                                                "A|331|1331|medium|⚡ Khớp từ khóa [ Giấy In ]"},
                                           Case{"NothingMatchesGivesTheGoodsDefault",
                                                false,
                                                "Bàn làm việc",
                                                "0311",
                                                {learned("0311", "ghế", "x", 1)},
                                                {rule("tủ", "contains", "A")},
                                                "156|331|1331|default|📦 Mặc định hàng hóa (156)"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(NameKey, TrimsAndLowerCasesVietnameseCapitals) {
  // The no-break space at the front is trimmed along with the plain space and the tab, and
  // accented capitals are lowered too, not just ASCII ones.
  EXPECT_EQ(name_key("\u00a0 ĐIỆN THOẠI ẮC QUY Ỹ \t"), "điện thoại ắc quy ỹ");
  // Lower-casing can change the length: İ becomes i plus a combining dot, two bytes growing to
  // three. It also depends on position, as the last Σ becomes the word-final ς.
  EXPECT_EQ(name_key("İSTANBUL ΟΔΟΣ"), "i\u0307stanbul οδος");
  // The literal is split because a hex escape takes every hex digit that follows, so "\xFFB" would
  // be read as one escape.
  EXPECT_EQ(name_key("A\xFF"
                     "B"),
            "a\xFF"
            "b")
      << "bytes that are not UTF-8 stay";
}

}  // namespace
}  // namespace sokara::auto_journal
