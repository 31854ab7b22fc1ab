#include "banking/commands.h"

#include <optional>
#include <string>
#include <tuple>

#include "banking/large_purchases.h"
#include "banking/reconciliation.h"
#include "banking/records.h"
#include "banking/statement_import.h"
#include "banking/transactions.h"
#include "db/app_state.h"
#include "dispatch/declare.h"

namespace sokara::banking {

using records::date;
using records::field;
using records::text;

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

struct MstArgs {
  std::string mst;
  static auto fields() { return std::make_tuple(field("mst", &MstArgs::mst)); }
};

struct MstRangeArgs {
  std::string mst;
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    return std::make_tuple(field("mst", &MstRangeArgs::mst), field("tuNgay", &MstRangeArgs::tuNgay, date()),
                           field("denNgay", &MstRangeArgs::denNgay, date()));
  }
};

struct ImportArgs {
  ImportSaoKeInput input;
  static auto fields() { return std::make_tuple(field("input", &ImportArgs::input)); }
};

// A list read answered in the success envelope; a database failure rejects the call with its text.
template <class T>
Result<records::ApiResponse> list_reply(Result<std::vector<T>> rows) {
  if (!rows) return Err{rows.error()};
  return records::api_ok_record(*rows);
}

}  // namespace

std::vector<CommandSpec> commands() {
  return {
      pending("ke_toan_bao_cao_tuoi_no", {arg("mst", text()), arg("taiKhoan", text()), opt("ngayChot", date())}),
      command<MstArgs>("ke_toan_doi_soat_ngan_hang",
                       [](CommandContext& ctx, const MstArgs& a) {
                         return list_reply(ke_toan_doi_soat_ngan_hang(*ctx.state->db, a.mst));
                       }),
      command<ImportArgs>("ke_toan_import_sao_ke_ngan_hang",
                          [](CommandContext& ctx, const ImportArgs& a) {
                            return ke_toan_import_sao_ke_ngan_hang(*ctx.state->db, a.input);
                          }),
      command<MstRangeArgs>("ke_toan_kiem_tra_hoa_don_20tr",
                            [](CommandContext& ctx, const MstRangeArgs& a) {
                              return list_reply(
                                  ke_toan_kiem_tra_hoa_don_20tr(*ctx.state->db, a.mst, a.tuNgay, a.denNgay));
                            }),
      command<MstRangeArgs>("ke_toan_list_giao_dich_ngan_hang",
                            [](CommandContext& ctx, const MstRangeArgs& a) {
                              return list_reply(lay_danh_sach_giao_dich(*ctx.state->db, a.mst, a.tuNgay, a.denNgay));
                            }),
      pending("ke_toan_thu_xac_nhan_cong_no",
              {arg("mst", text()), arg("mstDoiTac", text()), arg("taiKhoan", text()), arg("ngayChot", date())}),
  };
}

}  // namespace sokara::banking
