/*
 * Binds the front end's command names to the functions that build the reports and write the
 * generated vouchers. Each entry pairs a name with an argument struct, whose fields() maps the
 * incoming keys, and a lambda that hands those values on with the shared state or its database
 * pool. Results leave in one of three ways: a plain value is wrapped into a reply, a reply that
 * already holds its own refusals is passed through, and an error is returned as it is.
 */
#include "book_reports/commands.h"

#include <cstdint>
#include <string>

#include "book_reports/closing.h"
#include "book_reports/fixed_assets.h"
#include "book_reports/income_statement.h"
#include "book_reports/invoice_vouchers.h"
#include "book_reports/journal_csv.h"
#include "book_reports/ledgers.h"
#include "book_reports/records.h"
#include "book_reports/tax_filing_xml.h"
#include "book_reports/trial_balance.h"
#include "book_reports/vat_list.h"
#include "books/left_out.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "invoices/counting.h"

namespace sokara::book_reports {

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

struct AccountRangeArgs {
  std::string mst;
  std::string taiKhoan;
  std::string tuNgay;
  std::string denNgay;
  // The dates carry the date() rule and `mst` the tax-code rule; `taiKhoan` has none here, so its
  // text goes to the ledger as sent.
  static auto fields() {
    return std::make_tuple(
        field("mst", &AccountRangeArgs::mst, records::tax_code()), field("taiKhoan", &AccountRangeArgs::taiKhoan),
        field("tuNgay", &AccountRangeArgs::tuNgay, date()), field("denNgay", &AccountRangeArgs::denNgay, date()));
  }
};

struct AccountArgs {
  std::string mst;
  std::string taiKhoan;
  static auto fields() {
    return std::make_tuple(field("mst", &AccountArgs::mst, records::tax_code()),
                           field("taiKhoan", &AccountArgs::taiKhoan));
  }
};

// `nam` has no range rule here: the year goes to bctc_xml as received.
struct YearArgs {
  std::string mst;
  int32_t nam = 0;
  static auto fields() {
    return std::make_tuple(field("mst", &YearArgs::mst, records::tax_code()), field("nam", &YearArgs::nam));
  }
};

struct MonthArgs {
  std::string mst;
  // A month such as 2024-05, with no rule of its own here. The depreciation appends "-28" and
  // checks the result as a voucher date, so 2024-05 is booked on 2024-05-28, and a text that gives
  // no calendar day gets a failure reply before anything is read.
  std::string ky;
  static auto fields() {
    return std::make_tuple(field("mst", &MonthArgs::mst, records::tax_code()), field("ky", &MonthArgs::ky));
  }
};

// Both values are needed to pick one asset: a code is unique within a company, not across
// companies.
struct DeleteTscdArgs {
  std::string mst;
  std::string maTs;
  static auto fields() {
    return std::make_tuple(field("mst", &DeleteTscdArgs::mst, records::tax_code()),
                           field("maTs", &DeleteTscdArgs::maTs));
  }
};

// A register change answered with {ma_ts}.
Result<records::ApiReply<AssetKey>> asset_code_reply(const Status& st, const std::string& ma_ts) {
  // A failed change leaves as an error, not as a failure reply. On success the code is echoed from
  // the request; nothing is read back.
  if (!st) return st.err();
  return records::api_ok_record(AssetKey{.ma_ts = ma_ts});
}

}  // namespace

// The entries stand in alphabetical order of command name, so a new one goes in at its place.
std::vector<CommandEntry> commands() {
  return {
      command<MstPeriodArgs>(
          "ke_toan_bang_can_doi_tai_khoan_chi_tiet",
          [](CommandContext& ctx, const MstPeriodArgs& a) {
            return record_reply(ke_toan_bang_can_doi_tai_khoan_chi_tiet(*ctx.state->db, a.mst, a.tuNgay, a.denNgay));
          },
          State::Reads),
      command<MstDirectionPeriodArgs>("ke_toan_bang_ke_thue",
                                      [](CommandContext& ctx, const MstDirectionPeriodArgs& a) {
                                        // The scope repeats the direction and dates given to the
                                        // list. Change them together, or the list and its left-out
                                        // note would cover different invoices.
                                        return books::reply_with_left_out(
                                            ke_toan_bang_ke_thue(*ctx.state->db, a.mst, a.chieu, a.tuNgay, a.denNgay),
                                            *ctx.state->db, a.mst,
                                            invoices::InvoiceScope::window(a.chieu, a.tuNgay, a.denNgay));
                                      }),
      command<MstPeriodArgs>("ke_toan_bao_cao_ket_qua_kinh_doanh",
                             [](CommandContext& ctx, const MstPeriodArgs& a) {
                               return record_reply(
                                   ke_toan_bao_cao_ket_qua_kinh_doanh(*ctx.state->db, a.mst, a.tuNgay, a.denNgay));
                             }),
      command<YearArgs>("ke_toan_bctc_xml",
                        [](CommandContext& ctx, const YearArgs& a) -> Result<records::ApiReply<TaxFilingXml>> {
                          // bctc_xml gives bare text, so it is wrapped in a record here. The
                          // lambda names its return type because its two returns, an error and a
                          // reply, have different types.
                          auto xml = bctc_xml(*ctx.state->db, a.mst, a.nam);
                          if (!xml) return xml.err();
                          return records::api_ok_record(TaxFilingXml{std::move(*xml)});
                        }),
      command<MstPeriodArgs>(
          "ke_toan_can_doi_tai_khoan",
          [](CommandContext& ctx, const MstPeriodArgs& a) {
            return record_reply(ke_toan_can_doi_tai_khoan(*ctx.state->db, a.mst, a.tuNgay, a.denNgay));
          },
          State::Reads),
      command<AccountArgs>("ke_toan_cong_no",
                           [](CommandContext& ctx, const AccountArgs& a) {
                             return record_reply(ke_toan_cong_no(*ctx.state->db, a.mst, a.taiKhoan));
                           }),
      command<DeleteTscdArgs>("ke_toan_delete_tscd",
                              [](CommandContext& ctx, const DeleteTscdArgs& a) {
                                // The delete only sets `active` to 0, and false means that no
                                // active row matched. Deleting the same code twice therefore
                                // answers not found the second time, as a failure reply rather
                                // than an error.
                                auto deleted = delete_tscd(*ctx.state->db, a.mst, a.maTs);
                                // With no return type on the lambda, each return must spell out
                                // the same Result type for deduction to agree.
                                if (!deleted) return Result<records::ApiReply<AssetKey>>(deleted.err());
                                if (!*deleted) {
                                  return Result<records::ApiReply<AssetKey>>(records::ApiReply<AssetKey>::failure(
                                      Err::not_found(kAssetNotFoundText + a.maTs)));
                                }
                                return asset_code_reply(Status{}, a.maTs);
                              }),
      command<MstPeriodArgs>(
          "ke_toan_export_so_sach_csv",
          [](CommandContext& ctx, const MstPeriodArgs& a) -> Result<records::ApiReply<JournalCsvFile>> {
            auto file = export_journal_csv(*ctx.state, a.mst, a.tuNgay, a.denNgay);
            if (!file) return file.err();
            return records::api_ok_record(JournalCsvFile{*file});
          }),
      command<MstPeriodArgs>("ke_toan_ket_chuyen",
                             [](CommandContext& ctx, const MstPeriodArgs& a) {
                               // Passed on without record_reply: the closing builds its own reply,
                               // since a locked date or an already closed period is a refusal
                               // inside the envelope and a second closing carries its own message.
                               return ke_toan_ket_chuyen(*ctx.state->db, a.mst, a.tuNgay, a.denNgay);
                             }),
      command<MstArgs>(
          "ke_toan_list_tscd",
          [](CommandContext& ctx, const MstArgs& a) { return record_reply(list_tscd(*ctx.state->db, a.mst)); }),
      command<MstDirectionPeriodArgs>("ke_toan_sinh_but_toan_tu_hoa_don",
                                      [](CommandContext& ctx, const MstDirectionPeriodArgs& a) {
                                        return ke_toan_sinh_but_toan_tu_hoa_don(*ctx.state->db, a.mst, a.chieu,
                                                                                a.tuNgay, a.denNgay);
                                      }),
      command<AccountRangeArgs>(
          "ke_toan_so_cai",
          [](CommandContext& ctx, const AccountRangeArgs& a) {
            return record_reply(ke_toan_so_cai(*ctx.state->db, a.mst, a.taiKhoan, a.tuNgay, a.denNgay));
          },
          State::Reads),
      command<MstPeriodArgs>(
          "ke_toan_so_nhat_ky",
          [](CommandContext& ctx, const MstPeriodArgs& a) -> Result<records::ApiReply<GeneralJournal>> {
            // Emptiness is not tested: no rows still make a successful reply, with an empty
            // journal.
            auto rows = lay_dong_so_nhat_ky(*ctx.state->db, a.mst, a.tuNgay, a.denNgay);
            if (!rows) return rows.err();
            return records::api_ok_record(GeneralJournal{std::move(*rows)});
          },
          State::Reads),
      command<MonthArgs>(
          "ke_toan_tinh_khau_hao",
          [](CommandContext& ctx, const MonthArgs& a) { return ke_toan_tinh_khau_hao(*ctx.state->db, a.mst, a.ky); }),
      command<ParamsArgs<TscdInput>>("ke_toan_upsert_tscd",
                                     [](CommandContext& ctx, const ParamsArgs<TscdInput>& a) {
                                       // The upsert runs while the arguments are evaluated, so its
                                       // status is known before the reply is built. Sending the
                                       // code of a deleted asset updates that row and makes it
                                       // active again.
                                       return asset_code_reply(upsert_tscd(*ctx.state->db, a.params), a.params.ma_ts);
                                     }),
  };
}

}  // namespace sokara::book_reports
