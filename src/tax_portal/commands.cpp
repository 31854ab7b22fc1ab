/*
 * Builds the table that ties each portal command's name to its argument record and handler. A
 * handler receives its arguments in that record and forwards them to the function that does the
 * work, so this code holds no sync logic of its own. Handlers that need the portal build a
 * PortalEnv from the call's app and stop flag; the others work on the shared state or its database
 * alone. The handlers capture nothing, so all they use comes from the context and the arguments.
 */
#include "tax_portal/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "tax_portal/backfill.h"
#include "tax_portal/invoice_portal.h"
#include "tax_portal/login_test.h"
#include "tax_portal/portal_session.h"
#include "tax_portal/sync_runs.h"
#include "tax_portal/sync_state.h"
#include "tax_portal/sync_stops.h"

namespace sokara::tax_portal {

namespace {

using records::field;

// Arguments for syncing one direction over a date span. The member names match the wire names
// given in fields(), and mst and both dates carry a field rule; chieu has none here, so it reaches
// sync_one_direction as plain text.
struct DirectionArgs {
  std::string mst;
  std::string chieu;
  std::string tuNgay;
  std::string denNgay;
  // The two optional filters are passed on as they are, so a missing value stays distinct from 0.
  std::optional<int32_t> tthai;
  std::optional<int32_t> ttxly;
  static auto fields() {
    return std::make_tuple(field("mst", &DirectionArgs::mst, records::tax_code()),
                           field("chieu", &DirectionArgs::chieu),
                           field("tuNgay", &DirectionArgs::tuNgay, records::date()),
                           field("denNgay", &DirectionArgs::denNgay, records::date()),
                           field("tthai", &DirectionArgs::tthai), field("ttxly", &DirectionArgs::ttxly));
  }
};

// Arguments of the connection test. The password comes with the call and is handed straight to
// kiem_tra_ket_noi_gdt; nothing here stores it.
struct LoginArgs {
  std::string mst;
  std::string matKhau;
  static auto fields() {
    return std::make_tuple(field("mst", &LoginArgs::mst, records::tax_code()),
                           field("matKhau", &LoginArgs::matKhau, records::password_text()));
  }
};

// The answer may be absent; answer_captcha receives the empty optional and decides what that
// means.
struct CaptchaArgs {
  std::optional<std::string> answer;
  static auto fields() { return std::make_tuple(field("answer", &CaptchaArgs::answer, records::number_text())); }
};

// The answer to the latest "require-captcha": the envelope without data, or the failure when no login waits.
records::ApiReply<std::nullptr_t> submit_captcha(const AppState& state, const CaptchaArgs& args) {
  // std::nullptr_t serves as the record type so that success without data and failure share one
  // reply type.
  auto sent = answer_captcha(state, args.answer);
  return sent ? records::api_ok_record(nullptr) : records::ApiReply<std::nullptr_t>::failure(sent.err());
}

// One body for two command names, dong_bo_gdt_lan_dau and dong_bo_gdt_toan_bo: a change here
// alters both.
Result<records::ApiReply<SyncRunResult>> full_run(CommandContext& ctx, const MstPeriodArgs& args) {
  return dong_bo_gdt_day_du(portal_env(ctx.app, ctx.stop), ctx.state, args.mst, args.tuNgay, args.denNgay);
}

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<MstArgs>("bat_dau_backfill_chi_tiet",
                       [](CommandContext& ctx, const MstArgs& args) {
                         // Answers as soon as the run is submitted. The worker is given an
                         // environment without this call's stop flag, so stopping the call does
                         // not stop the run; dung_backfill_chi_tiet does that. The state goes as
                         // the shared pointer itself, which the worker copies to keep it alive
                         // after the call.
                         return bat_dau_backfill_chi_tiet(portal_env(ctx.app, ctx.stop), ctx.state, args.mst);
                       }),
      command<DirectionArgs>("dong_bo_gdt",
                             [](CommandContext& ctx, const DirectionArgs& a) {
                               return sync_one_direction(portal_env(ctx.app, ctx.stop), ctx.state, a.mst, a.chieu,
                                                         a.tuNgay, a.denNgay, a.tthai, a.ttxly);
                             }),
      command<MstPeriodArgs>("dong_bo_gdt_lan_dau", full_run),
      command<MstArgs>("dong_bo_gdt_ngam",
                       [](CommandContext& ctx, const MstArgs& args) {
                         return dong_bo_gdt_nen(portal_env(ctx.app, ctx.stop), ctx.state, args.mst);
                       }),
      command<MstPeriodArgs>("dong_bo_gdt_toan_bo",
                             [](CommandContext& ctx, const MstPeriodArgs& args) { return full_run(ctx, args); }),
      command<MstArgs>("dung_dong_bo_gdt",
                       [](CommandContext& ctx, const MstArgs& args) { return dung_dong_bo_gdt(*ctx.state, args.mst); }),
      command<NoArgs>("dung_backfill_chi_tiet",
                      [](CommandContext& ctx, const NoArgs&) { return dung_backfill_chi_tiet(*ctx.state); }),
      command<IdArgs>("export_xml_hoa_don_gdt",
                      [](CommandContext& ctx, const IdArgs& args) {
                        return export_xml_hoa_don_gdt(portal_env(ctx.app, ctx.stop), *ctx.state, args.id);
                      }),
      command<LoginArgs>("kiem_tra_ket_noi",
                         [](CommandContext& ctx, const LoginArgs& args) {
                           return kiem_tra_ket_noi_gdt(portal_env(ctx.app, ctx.stop), *ctx.state, args.mst,
                                                       args.matKhau);
                         }),
      command<IdArgs>("lay_chi_tiet_hoa_don_gdt",
                      [](CommandContext& ctx, const IdArgs& args) {
                        return lay_chi_tiet_hoa_don_gdt(portal_env(ctx.app, ctx.stop), *ctx.state, args.id);
                      }),
      command<OptionalMstArgs>("lay_trang_thai_backfill_chi_tiet",
                               [](CommandContext& ctx, const OptionalMstArgs& args) {
                                 // Without a tax code no invoices are counted and the reply is the
                                 // progress record alone, whichever company it belongs to.
                                 return lay_trang_thai_backfill_chi_tiet(*ctx.state, args.mst);
                               }),
      command<CaptchaArgs>(
          kSubmitCaptchaCommand,
          [](CommandContext& ctx, const CaptchaArgs& args) { return submit_captcha(*ctx.state, args); }),
      command<MstArgs>(
          "lay_trang_thai_dong_bo",
          [](CommandContext& ctx, const MstArgs& args) { return lay_trang_thai_dong_bo(*ctx.state->db, args.mst); }),
  };
}

}  // namespace sokara::tax_portal
