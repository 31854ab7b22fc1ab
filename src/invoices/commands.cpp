#include "invoices/commands.h"

#include "dispatch/declare.h"
#include "invoices/records.h"

namespace sokara::invoices {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandSpec> commands() {
  return {
      pending("ai_query_hoa_don", {record_arg<AiQueryParams>("params")}),
      pending("lay_chi_tiet_hoa_don", {arg("id", integer())}),
      pending("lay_hoa_don", {record_arg<TimKiemHoaDon>("params")}),
      pending("lay_hoa_don_moi_nhat", {arg("mst", text()), opt("limit", integer())}),
      pending("lay_hoa_don_phan_trang", {record_arg<TimKiemHoaDonPhanTrang>("params")}),
      pending("search_hoa_don", {record_arg<SearchHoaDonParams>("params")}),
  };
}

}  // namespace sokara::invoices
