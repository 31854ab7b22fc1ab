/*
 * Binds the command names the front end calls to the functions that do the work on companies,
 * accounts, locks, vouchers, partners, items and backups. An argument struct lists its keys,
 * members and value rules in fields(); the dispatcher's command template pairs that struct with a
 * handler, which passes the members on with the application state. The handlers hold no business
 * rules of their own: they choose the argument order, fill in a default or wrap a plain list as a
 * reply.
 */
#include "books/commands.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "books/accounts.h"
#include "books/backup.h"
#include "books/companies.h"
#include "books/items.h"
#include "books/partners.h"
#include "books/period_locks.h"
#include "books/records.h"
#include "books/vouchers.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"

namespace sokara::books {

namespace {

using records::field;

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

struct DeleteDoiTuongArgs {
  // The string given to field() is the key on the wire, so renaming a member leaves the front end
  // unaffected while changing the string breaks its calls. A new argument needs both a member and
  // an entry in fields().
  std::string mst;
  std::string maDt;
  static auto fields() {
    return std::make_tuple(field("mst", &DeleteDoiTuongArgs::mst, records::tax_code()),
                           field("maDt", &DeleteDoiTuongArgs::maDt));
  }
};

// A company to delete: one registered by an earlier build under a shorter code can still go.
struct XoaCauHinhArgs {
  // This text should arrive as typed, white space included: xoa_cong_ty_va_du_lieu first looks for
  // a company stored under exactly this code and only otherwise trims it. If "A " is stored, "A "
  // deletes that company and leaves one stored as "A" alone; if it is not, the same argument means
  // "A".
  std::string mst;
  static auto fields() { return std::make_tuple(field("mst", &XoaCauHinhArgs::mst, records::stored_tax_code())); }
};

struct DeleteTaiKhoanArgs {
  std::string mst;
  std::string soTk;
  static auto fields() {
    return std::make_tuple(field("mst", &DeleteTaiKhoanArgs::mst, records::tax_code()),
                           field("soTk", &DeleteTaiKhoanArgs::soTk, records::number_text()));
  }
};

struct DeleteVatTuArgs {
  std::string mst;
  std::string maVt;
  static auto fields() {
    return std::make_tuple(field("mst", &DeleteVatTuArgs::mst, records::tax_code()),
                           field("maVt", &DeleteVatTuArgs::maVt, records::number_text()));
  }
};

struct KhoaSoArgs {
  std::string mst;
  std::string ky;
  // Stays optional down to ke_toan_khoa_so, so a call without it is told apart from one with an
  // empty text.
  std::optional<std::string> loaiKy;
  bool khoa = false;
  static auto fields() {
    return std::make_tuple(
        field("mst", &KhoaSoArgs::mst, records::tax_code()), field("ky", &KhoaSoArgs::ky, records::period_key()),
        field("loaiKy", &KhoaSoArgs::loaiKy, records::code_text()), field("khoa", &KhoaSoArgs::khoa));
  }
};

struct ListChungTuArgs {
  std::string mst;
  std::string tuNgay;
  std::string denNgay;
  // Without a value the handler passes the empty optional on, and the listing function decides
  // what that means; no default is put in here.
  std::optional<std::string> loaiCt;
  static auto fields() {
    return std::make_tuple(field("mst", &ListChungTuArgs::mst, records::tax_code()),
                           field("tuNgay", &ListChungTuArgs::tuNgay, records::date()),
                           field("denNgay", &ListChungTuArgs::denNgay, records::date()),
                           field("loaiCt", &ListChungTuArgs::loaiCt, records::code_text()));
  }
};

struct ListDoiTuongArgs {
  std::string mst;
  std::optional<std::string> loai;
  static auto fields() {
    return std::make_tuple(field("mst", &ListDoiTuongArgs::mst, records::tax_code()),
                           field("loai", &ListDoiTuongArgs::loai, records::code_text()));
  }
};

struct SeedTaiKhoanArgs {
  std::string mst;
  std::string cheDo;
  static auto fields() {
    return std::make_tuple(field("mst", &SeedTaiKhoanArgs::mst, records::tax_code()),
                           field("cheDo", &SeedTaiKhoanArgs::cheDo, records::code_text()));
  }
};

struct LayDanhSachCongTyArgs {
  // Optional so that callers may leave it out; the handler then asks for active companies only.
  std::optional<bool> includeInactive;
  static auto fields() { return std::make_tuple(field("includeInactive", &LayDanhSachCongTyArgs::includeInactive)); }
};

struct LuuCauHinhArgs {
  std::string tenCty;
  std::string mst;
  // Comes in as plain text; luu_cau_hinh encrypts it with the application key before the row is
  // written, so it should not be logged or copied on the way.
  std::string matKhau;
  // When absent, saving an existing company keeps the folder already stored, since the update
  // falls back to the old column value. The name and password have no such fallback and are
  // replaced on each save.
  std::optional<std::string> thuMucLuu;
  static auto fields() {
    return std::make_tuple(field("tenCty", &LuuCauHinhArgs::tenCty, records::name_text()),
                           field("mst", &LuuCauHinhArgs::mst, records::tax_code()),
                           field("matKhau", &LuuCauHinhArgs::matKhau, records::password_text()),
                           field("thuMucLuu", &LuuCauHinhArgs::thuMucLuu));
  }
};

}  // namespace

// Entries stand in alphabetical order within the ke_toan_ group and again in the three that follow
// it. State::Reads is given to the get and list commands alone; whatever saves, deletes, seeds,
// locks, backs up or restores goes without it, so a command that starts to write must lose the
// mark.
std::vector<CommandEntry> commands() {
  return {
      command<MstArgs>("ke_toan_cloud_backup",
                       [](CommandContext& ctx, const MstArgs& a) {
                         // The clock is read inside the handler, so each call gets its own moment;
                         // read outside, it would stay at the time the table was built.
                         return ke_toan_cloud_backup(*ctx.state, a.mst, std::chrono::system_clock::now());
                       }),
      command<MstArgs>("ke_toan_cloud_restore",
                       [](CommandContext& ctx, const MstArgs& a) { return ke_toan_cloud_restore(*ctx.state, a.mst); }),
      command<MstIdArgs>(
          "ke_toan_delete_chung_tu",
          [](CommandContext& ctx, const MstIdArgs& a) { return ke_toan_delete_chung_tu(*ctx.state, a.mst, a.id); }),
      command<DeleteDoiTuongArgs>("ke_toan_delete_doi_tuong",
                                  [](CommandContext& ctx, const DeleteDoiTuongArgs& a) {
                                    // Company first, then the record's code: both are strings, so
                                    // swapping them would still compile. The same holds for the
                                    // account and item deletions below.
                                    return ke_toan_delete_doi_tuong(*ctx.state, a.mst, a.maDt);
                                  }),
      command<DeleteTaiKhoanArgs>("ke_toan_delete_tai_khoan",
                                  [](CommandContext& ctx, const DeleteTaiKhoanArgs& a) {
                                    return ke_toan_delete_tai_khoan(*ctx.state, a.mst, a.soTk);
                                  }),
      command<DeleteVatTuArgs>("ke_toan_delete_vat_tu",
                               [](CommandContext& ctx, const DeleteVatTuArgs& a) {
                                 return ke_toan_delete_vat_tu(*ctx.state, a.mst, a.maVt);
                               }),
      command<IdArgs>(
          "ke_toan_get_chung_tu",
          [](CommandContext& ctx, const IdArgs& a) { return ke_toan_get_chung_tu(*ctx.state, a.id); }, State::Reads),
      command<KhoaSoArgs>("ke_toan_khoa_so",
                          [](CommandContext& ctx, const KhoaSoArgs& a) {
                            // One command serves both directions: `khoa` travels as a value beside
                            // the period, not as a separate unlock command.
                            return ke_toan_khoa_so(*ctx.state, a.mst, a.ky, a.loaiKy, a.khoa);
                          }),
      command<ListChungTuArgs>(
          "ke_toan_list_chung_tu",
          [](CommandContext& ctx, const ListChungTuArgs& a) {
            // Start date before end date; the compiler cannot catch a swap of two strings.
            return ke_toan_list_chung_tu(*ctx.state, a.mst, a.tuNgay, a.denNgay, a.loaiCt);
          },
          State::Reads),
      command<ListDoiTuongArgs>(
          "ke_toan_list_doi_tuong",
          [](CommandContext& ctx, const ListDoiTuongArgs& a) {
            // lay_danh_sach_doi_tuong goes through record_reply to become a command's answer, as
            // do the account and item lists below. The handlers without that call return what
            // their function gives them unchanged.
            return record_reply(lay_danh_sach_doi_tuong(*ctx.state, a.mst, a.loai));
          },
          State::Reads),
      command<MstArgs>(
          "ke_toan_list_khoa_so",
          [](CommandContext& ctx, const MstArgs& a) { return ke_toan_list_khoa_so(*ctx.state, a.mst); }, State::Reads),
      command<MstArgs>(
          "ke_toan_list_tai_khoan",
          [](CommandContext& ctx, const MstArgs& a) {
            return record_reply(lay_danh_sach_tai_khoan(*ctx.state, a.mst));
          },
          State::Reads),
      command<MstArgs>(
          "ke_toan_list_vat_tu",
          [](CommandContext& ctx, const MstArgs& a) { return record_reply(lay_danh_sach_vat_tu(*ctx.state, a.mst)); },
          State::Reads),
      command<ParamsArgs<ChungTuInput>>("ke_toan_save_chung_tu",
                                        [](CommandContext& ctx, const ParamsArgs<ChungTuInput>& a) {
                                          // The whole input record sits under the `params` member
                                          // of ParamsArgs, unlike the commands whose keys are top
                                          // level. The three upsert commands take their records
                                          // the same way.
                                          return ke_toan_save_chung_tu(*ctx.state, a.params);
                                        }),
      command<SeedTaiKhoanArgs>("ke_toan_seed_tai_khoan",
                                [](CommandContext& ctx, const SeedTaiKhoanArgs& a) {
                                  return ke_toan_seed_tai_khoan(*ctx.state, a.mst, a.cheDo);
                                }),
      command<ParamsArgs<DoiTuongInput>>("ke_toan_upsert_doi_tuong",
                                         [](CommandContext& ctx, const ParamsArgs<DoiTuongInput>& a) {
                                           return ke_toan_upsert_doi_tuong(*ctx.state, a.params);
                                         }),
      command<ParamsArgs<TaiKhoanInput>>("ke_toan_upsert_tai_khoan",
                                         [](CommandContext& ctx, const ParamsArgs<TaiKhoanInput>& a) {
                                           return ke_toan_upsert_tai_khoan(*ctx.state, a.params);
                                         }),
      command<ParamsArgs<VatTuInput>>("ke_toan_upsert_vat_tu",
                                      [](CommandContext& ctx, const ParamsArgs<VatTuInput>& a) {
                                        return ke_toan_upsert_vat_tu(*ctx.state, a.params);
                                      }),
      command<LayDanhSachCongTyArgs>(
          "lay_danh_sach_cong_ty",
          [](CommandContext& ctx, const LayDanhSachCongTyArgs& a) {
            // A missing flag becomes false, which selects the query limited to active = 1; true
            // also returns inactive companies, listed after the active ones.
            return lay_danh_sach_cong_ty(*ctx.state, a.includeInactive.value_or(false));
          },
          State::Reads),
      command<LuuCauHinhArgs>("luu_cau_hinh",
                              [](CommandContext& ctx, const LuuCauHinhArgs& a) {
                                // The name comes before the tax code here, the reverse of the
                                // handlers that start with `mst`. Saving a code that already
                                // exists updates its row in place and makes the company active
                                // again.
                                return luu_cau_hinh(*ctx.state, a.tenCty, a.mst, a.matKhau, a.thuMucLuu);
                              }),
      command<XoaCauHinhArgs>(
          "xoa_cau_hinh",
          [](CommandContext& ctx, const XoaCauHinhArgs& a) { return xoa_cong_ty_va_du_lieu(*ctx.state, a.mst); }),
  };
}

}  // namespace sokara::books
