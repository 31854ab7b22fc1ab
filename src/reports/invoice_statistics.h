// The yearly invoice statistics of one company (`thong_ke`): counts per direction, sales and purchase totals,
// output and input VAT and their difference.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "records/api_response.h"

namespace sokara::reports {

// The success envelope with one object of eight keys in ascending byte order: ban_ra, chi_phi, doanh_thu, mua_vao,
// thue_dau_ra, thue_dau_vao, thue_phai_nop (thue_dau_ra - thue_dau_vao), tong_hoa_don. Counts are whole numbers,
// amounts floating-point numbers (a whole amount keeps its decimal point), a value that is not finite is null. A
// year without invoices gives zeros. A database failure rejects the call with its text.
Result<records::ApiResponse> thong_ke(db::Pool& pool, const std::string& mst, int32_t nam);

}  // namespace sokara::reports
