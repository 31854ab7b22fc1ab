/*
 * Binds the command names to the dossier functions; each handler only turns its parsed arguments
 * and the context into a plain call. Handlers that need the portal build their request function
 * through installed_sidecar, while listing goes straight to the database and showing a file uses
 * neither. The handlers that dereference `ctx.state` are the ones declared without State::None, so
 * the declaration and the handler's body have to change together.
 */
#include "tax_dossiers/commands.h"

#include "db/app_state.h"
#include "dispatch/declare.h"
#include "tax_dossiers/dossier_search.h"
#include "tax_dossiers/dossier_store.h"
#include "tax_dossiers/file_reveal.h"
#include "tax_dossiers/portal_actions.h"
#include "tax_dossiers/records.h"
#include "tax_portal/portal_env.h"

namespace sokara::tax_dossiers {

namespace {

// Each request of a command runs in a sidecar of its own, as installed beside the application.
EtaxRequest installed_sidecar(CommandContext& ctx) {
  // Building the function starts no process: the configuration is kept inside the closure, and a
  // child is launched each time the function is called.
  return sidecar_etax_request(tax_portal::portal_env(ctx.app).sidecar);
}

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<MstArgs>("thue_dien_tu_dang_nhap",
                       [](CommandContext& ctx, const MstArgs& args) {
                         return thue_dien_tu_dang_nhap(installed_sidecar(ctx), *ctx.state, args.mst);
                       }),
      command<MstArgs>(
          "thue_dien_tu_lay_captcha",
          [](CommandContext& ctx, const MstArgs& args) {
            return thue_dien_tu_lay_captcha(installed_sidecar(ctx), args.mst);
          },
          State::None),
      command<HoSoArgs>("thue_dien_tu_lay_chi_tiet",
                        [](CommandContext& ctx, const HoSoArgs& args) {
                          return thue_dien_tu_lay_chi_tiet(installed_sidecar(ctx), *ctx.state, args.mst, args.maHoSo);
                        }),
      command<MstArgs>("thue_dien_tu_lay_danh_sach",
                       [](CommandContext& ctx, const MstArgs& args) {
                         return record_reply(list_dossiers(*ctx.state->db, args.mst));
                       }),
      command<PathArgs>(
          "thue_dien_tu_mo_file",
          [](CommandContext& ctx, const PathArgs& args) {
            // A local is enough here, because thue_dien_tu_mo_file uses the revealer only during
            // the call and a started xdg-open runs on without it.
            DesktopFileRevealer desktop;
            return thue_dien_tu_mo_file(desktop, ctx.app.data_dir, args.path);
          },
          State::None),
      command<HoSoArgs>("thue_dien_tu_tai_ho_so",
                        [](CommandContext& ctx, const HoSoArgs& args) {
                          return thue_dien_tu_tai_ho_so(installed_sidecar(ctx), *ctx.state, args.mst, args.maHoSo);
                        }),
      command<MstArgs>("thue_dien_tu_tim_kiem",
                       [](CommandContext& ctx, const MstArgs& args) {
                         return tim_kiem_ho_so_thue(installed_sidecar(ctx), *ctx.state, args.mst);
                       }),
  };
}

}  // namespace sokara::tax_dossiers
