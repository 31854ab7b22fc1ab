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

namespace sokara::tax_portal {

namespace {

using records::field;

struct OptionalMstArgs {
  std::optional<std::string> mst;
  static auto fields() { return std::make_tuple(field("mst", &OptionalMstArgs::mst)); }
};

struct WindowArgs {
  std::string mst;
  std::string tu_ngay;
  std::string den_ngay;
  static auto fields() {
    return std::make_tuple(field("mst", &WindowArgs::mst), field("tuNgay", &WindowArgs::tu_ngay, records::date()),
                           field("denNgay", &WindowArgs::den_ngay, records::date()));
  }
};

struct DirectionArgs {
  std::string mst;
  std::string chieu;
  std::string tu_ngay;
  std::string den_ngay;
  std::optional<int32_t> tthai;
  std::optional<int32_t> ttxly;
  static auto fields() {
    return std::make_tuple(field("mst", &DirectionArgs::mst), field("chieu", &DirectionArgs::chieu),
                           field("tuNgay", &DirectionArgs::tu_ngay, records::date()),
                           field("denNgay", &DirectionArgs::den_ngay, records::date()),
                           field("tthai", &DirectionArgs::tthai), field("ttxly", &DirectionArgs::ttxly));
  }
};

struct LoginArgs {
  std::string mst;
  std::string mat_khau;
  static auto fields() { return std::make_tuple(field("mst", &LoginArgs::mst), field("matKhau", &LoginArgs::mat_khau)); }
};

struct CaptchaArgs {
  std::optional<std::string> answer;
  static auto fields() { return std::make_tuple(field("answer", &CaptchaArgs::answer)); }
};

// The answer to the latest "require-captcha": the envelope without data, or the failure when no login waits.
records::ApiResponse submit_captcha(const AppState& state, const CaptchaArgs& args) {
  auto sent = answer_captcha(state, args.answer);
  return sent ? records::api_ok_free(nullptr) : records::api_error(sent.error());
}

struct IdArgs {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(field("id", &IdArgs::id)); }
};

Result<records::ApiResponse> full_run(CommandContext& ctx, const WindowArgs& args) {
  return dong_bo_gdt_day_du(portal_env(ctx.app), ctx.state, args.mst, args.tu_ngay, args.den_ngay);
}

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<MstArgs>("bat_dau_backfill_chi_tiet",
                       [](CommandContext& ctx, const MstArgs& args) {
                         return bat_dau_backfill_chi_tiet(portal_env(ctx.app), ctx.state, args.mst);
                       }),
      command<DirectionArgs>("dong_bo_gdt",
                             [](CommandContext& ctx, const DirectionArgs& a) {
                               return dong_bo_gdt_mot_chieu(portal_env(ctx.app), ctx.state, a.mst, a.chieu, a.tu_ngay,
                                                            a.den_ngay, a.tthai, a.ttxly);
                             }),
      command<WindowArgs>("dong_bo_gdt_lan_dau", full_run),
      command<MstArgs>("dong_bo_gdt_ngam",
                       [](CommandContext& ctx, const MstArgs& args) {
                         return dong_bo_gdt_nen(portal_env(ctx.app), ctx.state, args.mst);
                       }),
      command<WindowArgs>("dong_bo_gdt_toan_bo",
                          [](CommandContext& ctx, const WindowArgs& args) { return full_run(ctx, args); }),
      command<NoArgs>("dung_backfill_chi_tiet",
                      [](CommandContext& ctx, const NoArgs&) { return dung_backfill_chi_tiet(*ctx.state); }),
      command<IdArgs>("export_xml_hoa_don_gdt",
                      [](CommandContext& ctx, const IdArgs& args) {
                        return export_xml_hoa_don_gdt(portal_env(ctx.app), *ctx.state, args.id);
                      }),
      command<LoginArgs>("kiem_tra_ket_noi",
                         [](CommandContext& ctx, const LoginArgs& args) {
                           return kiem_tra_ket_noi_gdt(portal_env(ctx.app), *ctx.state, args.mst, args.mat_khau);
                         }),
      command<IdArgs>("lay_chi_tiet_hoa_don_gdt",
                      [](CommandContext& ctx, const IdArgs& args) {
                        return lay_chi_tiet_hoa_don_gdt(portal_env(ctx.app), *ctx.state, args.id);
                      }),
      command<OptionalMstArgs>("lay_trang_thai_backfill_chi_tiet",
                               [](CommandContext& ctx, const OptionalMstArgs& args) {
                                 return lay_trang_thai_backfill_chi_tiet(*ctx.state, args.mst);
                               }),
      command<CaptchaArgs>(kSubmitCaptchaCommand,
                           [](CommandContext& ctx, const CaptchaArgs& args) { return submit_captcha(*ctx.state, args); }),
      command<MstArgs>("lay_trang_thai_dong_bo",
                       [](CommandContext& ctx, const MstArgs& args) { return lay_trang_thai_dong_bo(*ctx.state->db, args.mst); }),
  };
}

}  // namespace sokara::tax_portal
