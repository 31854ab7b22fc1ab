// Keyword rules of the auto-journal: the rules of a company and the global rules (`mst_cty` "") as one list, and
// the three commands that list, save and delete them. Every statement binds its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "auto_journal/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::auto_journal {

// Among rules of equal priority: the list shows the newest first, the proposal tries the oldest first.
enum class RuleOrder { NewestFirst, OldestFirst };

// The rules of `mst` and the global rules, highest priority first, ties by id as `order` says. A row whose column
// does not read fails the whole read with the database layer's text.
Result<std::vector<AutoJournalRule>> read_rules(db::Connection& conn, const std::string& mst, RuleOrder order);

// `success` true with the rules of `mst` and the global rules (newest first among equal priorities).
Result<records::ApiReply<std::vector<AutoJournalRule>>> ke_toan_list_auto_journal_rules(const AppState& state,
                                                                                        const std::string& mst);

// Inserts a rule (no `id`) or changes the rule `id` of `mst_cty` or a global one, keeping its `mst_cty`. Keyword and
// debit account are stored trimmed and must not be blank; `tk_co` defaults to "331", `match_type` to "contains",
// `priority` to 10. `data` true whether or not a row changed.
Result<records::ApiReply<bool>> ke_toan_save_auto_journal_rule(const AppState& state, const SaveRuleParams& params);

// Deletes the rule `id` when it is of `mst` or global; `data` true. A rule that is not there (or another company's)
// answers the failure envelope kRuleNotFoundText, and nothing is deleted.
inline constexpr const char* kRuleNotFoundText = "Không tìm thấy quy tắc hạch toán để xóa";
Result<records::ApiReply<bool>> ke_toan_delete_auto_journal_rule(const AppState& state, int64_t id,
                                                                 const std::string& mst);

}  // namespace sokara::auto_journal
