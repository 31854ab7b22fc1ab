#include "auto_journal/commands.h"

#include "auto_journal/records.h"
#include "dispatch/declare.h"

namespace sokara::auto_journal {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ke_toan_confirm_auto_journal", {record_arg<ConfirmJournalParams>("params")}),
      pending("ke_toan_delete_auto_journal_rule", {arg("id", integer()), arg("mst", text())}),
      pending("ke_toan_list_auto_journal_rules", {arg("mst", text())}),
      pending("ke_toan_preview_auto_journal", {arg("mst", text()), arg("chieu", text()), arg("tuNgay", date()),
                                               arg("denNgay", date()), opt("hoaDonIds", list_of(integer()))}),
      pending("ke_toan_save_auto_journal_rule", {record_arg<SaveRuleParams>("params")}),
  };
}

}  // namespace sokara::auto_journal
