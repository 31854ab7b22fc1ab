/*
 * Checks how posting rules are saved, listed, edited and deleted through their commands, and how
 * learned postings are stored and loaded through direct calls on a connection. The store starts
 * with 27 global rules, and the tests build on that: new rules get ids from 28 on, and list sizes
 * are written as 27 plus what a test added. A rule with an empty mst_cty is global and visible to
 * every company. Replies are compared as text, while own_rules() reads the table to show what was
 * really written.
 */
#include "auto_journal/rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "auto_journal/memory.h"
#include "auto_journal_fixture.h"
#include "support/result_assert.h"

namespace sokara::auto_journal {
namespace {

class Rules : public testing::AutoJournalTest {
 protected:
  std::string save(const Json& params) { return call("ke_toan_save_auto_journal_rule", {{"params", params}}); }
  Json list(const std::string& mst) { return ok("ke_toan_list_auto_journal_rules", {{"mst", mst}}); }
  std::string remove(int64_t id, const std::string& mst) {
    return call("ke_toan_delete_auto_journal_rule", {{"id", id}, {"mst", mst}});
  }
  // The rules that are not the built-in global ones, as "mst_cty|keyword|match_type|tk_no|tk_co|ghi_chu|priority".
  std::vector<std::string> own_rules() {
    // Ids up to 27 belong to the built-in rules. If that set grows or shrinks, this bound and the
    // counts and ids in the tests below must change with it.
    return rows(
        "SELECT mst_cty, keyword, match_type, tk_no, tk_co, ghi_chu, priority FROM auto_journal_rules"
        " WHERE id > 27 ORDER BY id");
  }
};

constexpr const char* kDone = R"({"success":true,"data":true,"error":null,"message":null})";

// The text goes into the JSON without escaping, so it must not contain quotes or backslashes.
std::string refused(const std::string& text) {
  return R"({"success":false,"data":null,"error":")" + text + R"(","message":null})";
}

TEST_F(Rules, ASavedRuleIsTrimmedAndTakesTheDefaults) {
  // The ideographic space U+3000 is trimmed like a plain one. Fields left out become "contains",
  // credit account 331, a null note and priority 10.
  EXPECT_EQ(save({{"mst_cty", "0101000000"}, {"keyword", "\u3000 Giấy in "}, {"tk_no", " 6423 "}}), kDone);
  // Defaults replace only what is missing. A blank tk_co is stored as an empty text and not as
  // 331, a negative priority is kept, and match_type and ghi_chu keep their outer blanks.
  EXPECT_EQ(save({{"mst_cty", "0101000000"},
                  {"keyword", "mực"},
                  {"tk_no", "6423"},
                  {"tk_co", "  "},
                  {"match_type", " Exact "},
                  {"ghi_chu", " ghi chú "},
                  {"priority", -3}}),
            kDone);
  EXPECT_EQ(own_rules(), (std::vector<std::string>{"0101000000|Giấy in|contains|6423|331|NULL|10",
                                                   "0101000000|mực| Exact |6423|| ghi chú |-3"}));
}

TEST_F(Rules, ABlankKeywordOrDebitAccountIsRefusedAndNothingIsWritten) {
  // With both fields blank the keyword is reported, so it is checked before the debit account. In
  // the next call a lone no-break space counts as blank too.
  EXPECT_EQ(save({{"mst_cty", "0101000000"}, {"keyword", " \t"}, {"tk_no", " "}}), refused("Vui lòng nhập từ khóa"));
  EXPECT_EQ(save({{"mst_cty", "0101000000"}, {"keyword", "xăng"}, {"tk_no", "\u00a0"}}),
            refused("Vui lòng nhập tài khoản Nợ"));
  EXPECT_TRUE(own_rules().empty());
}

TEST_F(Rules, ACompanySeesItsOwnAndTheGlobalRulesByPriorityThenNewestFirst) {
  save({{"mst_cty", "0101000000"}, {"keyword", "giấy"}, {"tk_no", "6423"}, {"priority", 20}});
  save({{"mst_cty", "0101000000"}, {"keyword", "mực"}, {"tk_no", "6423"}});
  save({{"mst_cty", "0202000000"}, {"keyword", "điện"}, {"tk_no", "6427"}, {"priority", 30}});
  save({{"mst_cty", ""}, {"keyword", "nước"}, {"tk_no", "6427"}});

  const Json mine = list("0101000000");
  // The three extra rules are the company's own two and the new global one. The rule of 0202000000
  // is absent even though its priority of 30 would put it on top.
  ASSERT_EQ(mine["data"].size(), 27u + 3u);
  std::vector<std::string> first;
  for (size_t i = 0; i < 3; ++i) first.push_back(mine["data"][i]["keyword"]);
  // "giấy" leads with priority 20. "nước" and "mực" both have 10, and "nước" was saved later.
  EXPECT_EQ(first, (std::vector<std::string>{"giấy", "nước", "mực"}));
  EXPECT_EQ(mine["data"][29]["id"], 1) << "the oldest built-in rule comes last";

  const std::string reply = call("ke_toan_list_auto_journal_rules", {{"mst", "0202000000"}});
  // The creation time differs from run to run, so it is read back from the table and put into the
  // expected text. Its 19 characters are the length of "YYYY-MM-DD HH:MM:SS".
  const std::string created = value("SELECT created_at FROM auto_journal_rules WHERE mst_cty = '0202000000'");
  EXPECT_EQ(created.size(), 19u);
  EXPECT_TRUE(reply.starts_with(R"({"success":true,"data":[{"id":30,"mst_cty":"0202000000","keyword":"điện",)"
                                R"("match_type":"contains","tk_no":"6427","tk_co":"331","ghi_chu":null,"priority":30,)"
                                R"("created_at":")" +
                                created + R"("},)"))
      << reply;
  EXPECT_EQ(list("0303000000")["data"].size(), 28u) << "a company without rules of its own sees the global ones";
}

TEST_F(Rules, EditsAndDeletionsReachOwnAndGlobalRulesOnly) {
  save({{"mst_cty", "0202000000"}, {"keyword", "điện"}, {"tk_no", "6427"}});  // id 28
  // The global rule 1 edited from a company stays global.
  EXPECT_EQ(save({{"id", 1}, {"mst_cty", "0101000000"}, {"keyword", "xăng dầu"}, {"tk_no", "6421"}}), kDone);
  EXPECT_EQ(rows("SELECT mst_cty, keyword, tk_no, tk_co, priority FROM auto_journal_rules WHERE id = 1"),
            std::vector<std::string>{"|xăng dầu|6421|331|10"});
  // Another company's rule is neither changed nor deleted; its delete, like that of a rule that is not there, says
  // it found nothing.
  EXPECT_EQ(save({{"id", 28}, {"mst_cty", "0101000000"}, {"keyword", "x"}, {"tk_no", "1"}}), kDone);
  EXPECT_EQ(remove(28, "0101000000"), refused(kRuleNotFoundText));
  EXPECT_EQ(own_rules(), std::vector<std::string>{"0202000000|điện|contains|6427|331|NULL|10"});
  EXPECT_EQ(remove(999, "0101000000"), refused(kRuleNotFoundText));
  // Deleting a global rule from one company removes the row itself, so it is gone for the other
  // companies as well.
  EXPECT_EQ(remove(1, "0101000000"), kDone);
  EXPECT_EQ(value("SELECT COUNT(*) FROM auto_journal_rules WHERE id = 1"), "0");
}

TEST_F(Rules, LearningTheSameItemTwiceKeepsOneRowWithTheLatestAccounts) {
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  // The item name is trimmed and lower-cased before it is stored, so the second call finds the
  // same row, replaces its accounts and raises the count to 2. The partner code is taken as given:
  // the leading space in the third call makes a separate row.
  ASSERT_OK(ghi_nho_but_toan(**conn, "0101000000", "0311000000", " Giấy IN A4 ", "6423", "331"));
  ASSERT_OK(ghi_nho_but_toan(**conn, "0101000000", "0311000000", "giấy in a4", "1531", "111"));
  ASSERT_OK(ghi_nho_but_toan(**conn, "0101000000", " 0311000000", "giấy in a4", "156", "331"));
  EXPECT_EQ(rows("SELECT mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used FROM auto_journal_memory ORDER BY id"),
            (std::vector<std::string>{"0311000000|giấy in a4|1531|111|2", " 0311000000|giấy in a4|156|331|1"}));

  // A row whose columns hold other kinds loads with the defaults and still counts.
  exec(
      "INSERT INTO auto_journal_memory (mst_cty, mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used)"
      " VALUES ('0101000000', X'35', ' MỰC ', 'x', X'36', 'nhiều')");
  auto loaded = lay_bo_nho_but_toan(**conn, "0101000000");
  ASSERT_OK(loaded);
  std::vector<std::string> got;
  for (const auto& m : *loaded) {
    got.push_back(m.mst_doi_tac + "|" + m.ten_hang_hoa + "|" + m.tk_no + "|" + m.tk_co + "|" +
                  std::to_string(m.count_used));
  }
  // Sorting makes the check independent of the order in which rows are loaded. By byte value a
  // blank comes before "0", and "0" before "|".
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{" 0311000000|giấy in a4|156|331|1", "0311000000|giấy in a4|1531|111|2",
                                           "|mực|x||1"}));
}

}  // namespace
}  // namespace sokara::auto_journal
