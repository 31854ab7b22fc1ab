/*
 * Binds the five auto-journal command names to their handlers. Each entry joins a name, an
 * argument type and a lambda that takes the arguments apart, adds the application state from the
 * context and returns the handler's result unchanged. An argument type's fields() ties the
 * incoming keys to its members, so a new argument needs a member, an entry there and a place in
 * the lambda's call.
 */
#include "auto_journal/commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auto_journal/posting.h"
#include "auto_journal/proposal.h"
#include "auto_journal/records.h"
#include "auto_journal/rules.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"

namespace sokara::auto_journal {

namespace {

using records::field;

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

struct DeleteRuleArgs {
  int64_t id = 0;
  std::string mst;
  static auto fields() {
    // The quoted text is the incoming key and the member pointer its target, so renaming a member
    // leaves the front end's key as it was.
    return std::make_tuple(field("id", &DeleteRuleArgs::id), field("mst", &DeleteRuleArgs::mst, records::tax_code()));
  }
};

struct PreviewArgs {
  std::string mst;
  // Passed on as received: the preview picks the sale side for exactly "ban_ra" and the purchase
  // side for anything else.
  std::string chieu;
  std::string tuNgay;
  std::string denNgay;
  // Optional, so that a request without a list stays distinct from one with an empty list; the
  // handler gets that difference untouched.
  std::optional<std::vector<int64_t>> hoaDonIds;
  static auto fields() {
    return std::make_tuple(field("mst", &PreviewArgs::mst, records::tax_code()), field("chieu", &PreviewArgs::chieu),
                           field("tuNgay", &PreviewArgs::tuNgay, records::date()),
                           field("denNgay", &PreviewArgs::denNgay, records::date()),
                           field("hoaDonIds", &PreviewArgs::hoaDonIds));
  }
};

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<ParamsArgs<ConfirmJournalParams>>("ke_toan_confirm_auto_journal",
                                                [](CommandContext& ctx, const ParamsArgs<ConfirmJournalParams>& a) {
                                                  return ke_toan_confirm_auto_journal(*ctx.state, a.params);
                                                }),
      command<DeleteRuleArgs>("ke_toan_delete_auto_journal_rule",
                              [](CommandContext& ctx, const DeleteRuleArgs& a) {
                                return ke_toan_delete_auto_journal_rule(*ctx.state, a.id, a.mst);
                              }),
      command<MstArgs>(
          "ke_toan_list_auto_journal_rules",
          [](CommandContext& ctx, const MstArgs& a) { return ke_toan_list_auto_journal_rules(*ctx.state, a.mst); }),
      command<PreviewArgs>("ke_toan_preview_auto_journal",
                           [](CommandContext& ctx, const PreviewArgs& a) {
                             // Four neighbouring arguments are all strings, so a swapped pair
                             // would still compile; keep them in the handler's order.
                             return ke_toan_preview_auto_journal(*ctx.state, a.mst, a.chieu, a.tuNgay, a.denNgay,
                                                                 a.hoaDonIds);
                           }),
      command<ParamsArgs<SaveRuleParams>>("ke_toan_save_auto_journal_rule",
                                          [](CommandContext& ctx, const ParamsArgs<SaveRuleParams>& a) {
                                            return ke_toan_save_auto_journal_rule(*ctx.state, a.params);
                                          }),
  };
}

}  // namespace sokara::auto_journal
