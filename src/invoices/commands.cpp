#include "invoices/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "db/app_state.h"
#include "dispatch/declare.h"
#include "invoices/pages.h"
#include "invoices/question.h"
#include "invoices/reads.h"
#include "invoices/records.h"
#include "invoices/search.h"

namespace sokara::invoices {

namespace {

using records::field;

template <class Params>
struct ParamsArg {
  Params params;
  static auto fields() { return std::make_tuple(field("params", &ParamsArg::params)); }
};

struct IdArg {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(field("id", &IdArg::id)); }
};

struct NewestArgs {
  std::string mst;
  std::optional<int64_t> limit;
  static auto fields() { return std::make_tuple(field("mst", &NewestArgs::mst), field("limit", &NewestArgs::limit)); }
};

// A read's outcome in the success envelope; a failed read rejects the call with its text.
template <class T>
Result<records::ApiResponse> envelope(const Result<T>& read) {
  if (!read) return Err{read.error()};
  return records::api_ok_record(*read);
}

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<ParamsArg<AiQueryParams>>("ai_query_hoa_don",
                                        [](CommandContext& ctx, const ParamsArg<AiQueryParams>& a) {
                                          return ai_query_hoa_don(*ctx.state->db, a.params);
                                        }),
      command<IdArg>(
          "lay_chi_tiet_hoa_don",
          [](CommandContext& ctx, const IdArg& a) { return envelope(lay_hoa_don_theo_id(*ctx.state->db, a.id)); }),
      command<ParamsArg<TimKiemHoaDon>>("lay_hoa_don",
                                        [](CommandContext& ctx, const ParamsArg<TimKiemHoaDon>& a) {
                                          return envelope(lay_danh_sach_hoa_don(*ctx.state->db, a.params));
                                        }),
      command<NewestArgs>("lay_hoa_don_moi_nhat",
                          [](CommandContext& ctx, const NewestArgs& a) {
                            return envelope(lay_hoa_don_moi_nhat(*ctx.state->db, a.mst, a.limit));
                          }),
      command<ParamsArg<TimKiemHoaDonPhanTrang>>("lay_hoa_don_phan_trang",
                                                 [](CommandContext& ctx, const ParamsArg<TimKiemHoaDonPhanTrang>& a) {
                                                   return envelope(lay_hoa_don_phan_trang(*ctx.state->db, a.params));
                                                 }),
      command<ParamsArg<SearchHoaDonParams>>("search_hoa_don",
                                             [](CommandContext& ctx, const ParamsArg<SearchHoaDonParams>& a) {
                                               return envelope(tim_kiem_hoa_don(*ctx.state->db, a.params));
                                             }),
  };
}

}  // namespace sokara::invoices
