/*
 * Connects six banking and debt commands of the front end to the functions that do the work. Each
 * table entry pairs a command name with an argument record and a captureless handler, which takes
 * the database pool from the context and passes the arguments on. The ageing, the 20-million check
 * and the confirmation letter also describe the invoices they cover as an InvoiceScope and hand it
 * over with their result, so that scope has to follow the same direction, dates and partner as the
 * report itself.
 */
#include "banking/commands.h"

#include <optional>
#include <string>
#include <tuple>

#include "banking/debt_ageing.h"
#include "banking/debt_letter.h"
#include "banking/debt_settlement.h"
#include "banking/large_purchases.h"
#include "banking/reconciliation.h"
#include "banking/records.h"
#include "banking/statement_import.h"
#include "banking/transactions.h"
#include "books/left_out.h"
#include "core/clock.h"
#include "core/dates.h"
#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "invoices/counting.h"

namespace sokara::banking {

using records::field;

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys. A cut-off date (`ngayChot`) is
// a date its command reads itself (date_text): the ageing takes today for one that is not a date, and the letter
// compares it as it is.

struct TuoiNoArgs {
  std::string mst;
  std::string taiKhoan;
  std::optional<std::string> ngayChot;
  static auto fields() {
    return std::make_tuple(field("mst", &TuoiNoArgs::mst, records::tax_code()),
                           field("taiKhoan", &TuoiNoArgs::taiKhoan),
                           field("ngayChot", &TuoiNoArgs::ngayChot, records::date_text()));
  }
};

// Unlike in the ageing, the cut-off is a plain string here: the letter has no fallback to today.
struct ThuXacNhanArgs {
  std::string mst;
  std::string mstDoiTac;
  std::string taiKhoan;
  std::string ngayChot;
  static auto fields() {
    return std::make_tuple(field("mst", &ThuXacNhanArgs::mst, records::tax_code()),
                           field("mstDoiTac", &ThuXacNhanArgs::mstDoiTac, records::tax_code()),
                           field("taiKhoan", &ThuXacNhanArgs::taiKhoan),
                           field("ngayChot", &ThuXacNhanArgs::ngayChot, records::date_text()));
  }
};

// The cut-off the ageing reads its invoices up to: the date given, else today.
std::string ageing_cut_off(const std::optional<std::string>& ngay_chot, const Clock& clock) {
  // The ageing report picks its cut-off by this same rule, and the two must stay alike or the
  // scope would cover other days than the report. Rewriting the parsed date also pads it:
  // "2024-3-5" becomes "2024-03-05", while "05/03/2024" does not parse in this form and gives
  // today.
  std::optional<std::chrono::year_month_day> cut_off;
  if (ngay_chot) cut_off = parse_date(*ngay_chot, DateForm::YearMonthDay);
  return iso_date(cut_off ? *cut_off : local_today(clock));
}

// The whole import request sits under the single key "input", not spread over top-level keys.
struct ImportArgs {
  ImportSaoKeInput input;
  static auto fields() { return std::make_tuple(field("input", &ImportArgs::input)); }
};

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<TuoiNoArgs>("ke_toan_bao_cao_tuoi_no",
                          [](CommandContext& ctx, const TuoiNoArgs& a) {
                            // One clock serves both the report and the scope's cut-off, so a
                            // missing date is taken from the same source in both.
                            const SystemClock clock;
                            // The window has no start because the ageing takes every invoice dated
                            // up to the cut-off, however old. The raw ngayChot goes to the report,
                            // which parses it itself, and the scope gets the date already settled.
                            return books::reply_with_left_out(
                                ke_toan_bao_cao_tuoi_no(*ctx.state->db, a.mst, a.taiKhoan, a.ngayChot, clock),
                                *ctx.state->db, a.mst,
                                invoices::InvoiceScope::window(direction_of_account(a.taiKhoan), std::nullopt,
                                                               ageing_cut_off(a.ngayChot, clock)));
                          }),
      command<MstArgs>("ke_toan_doi_soat_ngan_hang",
                       [](CommandContext& ctx, const MstArgs& a) {
                         return record_reply(ke_toan_doi_soat_ngan_hang(*ctx.state->db, a.mst));
                       }),
      command<ImportArgs>("ke_toan_import_sao_ke_ngan_hang",
                          [](CommandContext& ctx, const ImportArgs& a) {
                            return ke_toan_import_sao_ke_ngan_hang(*ctx.state->db, a.input);
                          }),
      command<MstRangeArgs>("ke_toan_kiem_tra_hoa_don_20tr",
                            [](CommandContext& ctx, const MstRangeArgs& a) {
                              // The direction is fixed to purchases, and both dates go unchanged
                              // to the check and to its scope.
                              return books::reply_with_left_out(
                                  ke_toan_kiem_tra_hoa_don_20tr(*ctx.state->db, a.mst, a.tuNgay, a.denNgay),
                                  *ctx.state->db, a.mst,
                                  invoices::InvoiceScope::window("mua_vao", a.tuNgay, a.denNgay));
                            }),
      command<MstRangeArgs>("ke_toan_list_giao_dich_ngan_hang",
                            [](CommandContext& ctx, const MstRangeArgs& a) {
                              return record_reply(list_bank_transactions(*ctx.state->db, a.mst, a.tuNgay, a.denNgay));
                            }),
      command<ThuXacNhanArgs>(
          "ke_toan_thu_xac_nhan_cong_no",
          [](CommandContext& ctx, const ThuXacNhanArgs& a) {
            // The cut-off goes in as written, without ageing_cut_off, since the letter compares
            // that same text; a date replaced by today here would make the scope differ from the
            // letter.
            invoices::InvoiceScope scope =
                invoices::InvoiceScope::window(direction_of_account(a.taiKhoan), std::nullopt, a.ngayChot);
            // The window alone spans all partners of the company in that direction; this narrows
            // it to the one the letter is addressed to.
            scope.mst_doi_tac = a.mstDoiTac;
            return books::reply_with_left_out(
                ke_toan_thu_xac_nhan_cong_no(*ctx.state->db, a.mst, a.mstDoiTac, a.taiKhoan, a.ngayChot),
                *ctx.state->db, a.mst, scope);
          }),
  };
}

}  // namespace sokara::banking
