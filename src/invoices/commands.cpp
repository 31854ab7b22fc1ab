/*
 * Builds the table that ties the names of the invoice commands to the reads that answer them. An
 * entry joins a name, an argument struct and a lambda, which hands the decoded arguments and the
 * database at ctx.state->db to one read. The lambdas hold no query logic: filters, paging and
 * defaults are settled in the functions they call. ai_query_hoa_don returns its reply as it is and
 * is declared without State::Reads, while the other entries wrap theirs in record_reply and carry
 * that mark.
 */
#include "invoices/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "invoices/pages.h"
#include "invoices/question.h"
#include "invoices/reads.h"
#include "invoices/records.h"
#include "invoices/search.h"

namespace sokara::invoices {

namespace {

using records::field;

struct IdArg {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(field("id", &IdArg::id)); }
};

// An absent limit is passed on as an empty optional, so what it means is decided by
// lay_hoa_don_moi_nhat and not here.
struct NewestArgs {
  std::string mst;
  std::optional<int64_t> limit;
  static auto fields() { return std::make_tuple(field("mst", &NewestArgs::mst), field("limit", &NewestArgs::limit)); }
};

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<ParamsArgs<AiQueryParams>>("ai_query_hoa_don",
                                         [](CommandContext& ctx, const ParamsArgs<AiQueryParams>& a) {
                                           return ai_query_hoa_don(*ctx.state->db, a.params);
                                         }),
      command<IdArg>(
          "lay_chi_tiet_hoa_don",
          [](CommandContext& ctx, const IdArg& a) { return record_reply(lay_hoa_don_theo_id(*ctx.state->db, a.id)); },
          State::Reads),
      command<ParamsArgs<TimKiemHoaDon>>(
          "lay_hoa_don",
          [](CommandContext& ctx, const ParamsArgs<TimKiemHoaDon>& a) {
            return record_reply(lay_danh_sach_hoa_don(*ctx.state->db, a.params));
          },
          State::Reads),
      command<NewestArgs>(
          "lay_hoa_don_moi_nhat",
          [](CommandContext& ctx, const NewestArgs& a) {
            return record_reply(lay_hoa_don_moi_nhat(*ctx.state->db, a.mst, a.limit));
          },
          State::Reads),
      command<ParamsArgs<TimKiemHoaDonPhanTrang>>(
          "lay_hoa_don_phan_trang",
          [](CommandContext& ctx, const ParamsArgs<TimKiemHoaDonPhanTrang>& a) {
            return record_reply(lay_hoa_don_phan_trang(*ctx.state->db, a.params));
          },
          State::Reads),
      command<ParamsArgs<SearchHoaDonParams>>(
          "search_hoa_don",
          [](CommandContext& ctx, const ParamsArgs<SearchHoaDonParams>& a) {
            return record_reply(tim_kiem_hoa_don(*ctx.state->db, a.params));
          },
          State::Reads),
  };
}

}  // namespace sokara::invoices
