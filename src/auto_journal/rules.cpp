/*
 * Reads and writes the rows of auto_journal_rules straight through SQL, keeping nothing in memory
 * between calls. The listing command borrows a connection and goes through read_rules, which runs
 * on the connection its caller passes in. Saving and deleting run one statement each. A database
 * error comes back as the error of the Result, while a blank required text or a delete that hits
 * no row is answered as a failure envelope.
 */
#include "auto_journal/rules.h"

#include "core/utf8.h"
#include "db/rows.h"

namespace sokara::auto_journal {

// Only the tie-break on id differs between the two statements. With ids 5 and 8 at priority 10 and
// id 3 at priority 20, NewestFirst gives 3, 8, 5 and OldestFirst 3, 5, 8.
Result<std::vector<AutoJournalRule>> read_rules(db::Connection& conn, const std::string& mst, RuleOrder order) {
  return db::query_all<AutoJournalRule>(
      conn,
      order == RuleOrder::NewestFirst
          ? "SELECT id, mst_cty, keyword, match_type, tk_no, tk_co, ghi_chu, priority, created_at"
            " FROM auto_journal_rules WHERE mst_cty = '' OR mst_cty = ? ORDER BY priority DESC, id DESC"
          : "SELECT id, mst_cty, keyword, match_type, tk_no, tk_co, ghi_chu, priority, created_at"
            " FROM auto_journal_rules WHERE mst_cty = '' OR mst_cty = ? ORDER BY priority DESC, id ASC",
      mst);
}

Result<records::ApiReply<std::vector<AutoJournalRule>>> ke_toan_list_auto_journal_rules(const AppState& state,
                                                                                        const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto rules = read_rules(**conn, mst, RuleOrder::NewestFirst);
  if (!rules) return rules.err();
  return records::api_ok_record(*rules);
}

Result<records::ApiReply<bool>> ke_toan_save_auto_journal_rule(const AppState& state, const SaveRuleParams& params) {
  const std::string keyword(trim_unicode_space(params.keyword));
  if (keyword.empty()) return records::ApiReply<bool>::failure(Err::invalid_input("Vui lòng nhập từ khóa"));
  const std::string tk_no(trim_unicode_space(params.tk_no));
  if (tk_no.empty()) return records::ApiReply<bool>::failure(Err::invalid_input("Vui lòng nhập tài khoản Nợ"));
  const std::string tk_co(trim_unicode_space(params.tk_co.value_or("331")));
  const std::string match_type = params.match_type.value_or("contains");
  const int64_t priority = params.priority.value_or(10);

  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // An update writes every column listed, so an argument left out replaces the stored value:
  // changing a rule of priority 25 without sending priority sets it to 10.
  Status written =
      params.id ? (*conn)->execute(
                      "UPDATE auto_journal_rules SET keyword = ?, match_type = ?, tk_no = ?, tk_co = ?, ghi_chu = ?,"
                      " priority = ? WHERE id = ? AND (mst_cty = ? OR mst_cty = '')",
                      keyword, match_type, tk_no, tk_co, params.ghi_chu, priority, *params.id, params.mst_cty)
                : (*conn)->execute(
                      "INSERT INTO auto_journal_rules (mst_cty, keyword, match_type, tk_no, tk_co, ghi_chu, priority)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?)",
                      params.mst_cty, keyword, match_type, tk_no, tk_co, params.ghi_chu, priority);
  if (!written) return written.err();
  return records::api_ok_record(true);
}

Result<records::ApiReply<bool>> ke_toan_delete_auto_journal_rule(const AppState& state, int64_t id,
                                                                 const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  if (auto st =
          (*conn)->execute("DELETE FROM auto_journal_rules WHERE id = ? AND (mst_cty = ? OR mst_cty = '')", id, mst);
      !st) {
    return st.err();
  }
  // The count belongs to the last statement on this connection, so it has to be read before
  // another one runs there.
  if ((*conn)->changes() == 0) return records::ApiReply<bool>::failure(Err::not_found(kRuleNotFoundText));
  return records::api_ok_record(true);
}

}  // namespace sokara::auto_journal
