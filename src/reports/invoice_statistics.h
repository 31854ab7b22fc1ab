// The yearly invoice statistics of one company (`thong_ke`): counts per direction, sales and purchase totals,
// output and input VAT and their difference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::reports {

// The yearly figures, keys in ascending byte order. Counts are whole numbers, amounts floating-point numbers (a
// whole amount keeps its decimal point), an amount that is not finite is none (null).
struct InvoiceStatistics {
  int64_t ban_ra = 0;
  std::optional<double> chi_phi{};
  std::optional<double> doanh_thu{};
  int64_t mua_vao = 0;
  std::optional<double> thue_dau_ra{};
  std::optional<double> thue_dau_vao{};
  std::optional<double> thue_phai_nop{};
  int64_t tong_hoa_don = 0;
  static constexpr const char* kRecordName = "InvoiceStatistics";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using S = InvoiceStatistics;
    return std::make_tuple(
        records::field("ban_ra", &S::ban_ra), records::field("chi_phi", &S::chi_phi),
        records::field("doanh_thu", &S::doanh_thu), records::field("mua_vao", &S::mua_vao),
        records::field("thue_dau_ra", &S::thue_dau_ra), records::field("thue_dau_vao", &S::thue_dau_vao),
        records::field("thue_phai_nop", &S::thue_phai_nop), records::field("tong_hoa_don", &S::tong_hoa_don));
  }
};

// The success envelope with the year's InvoiceStatistics (thue_phai_nop = thue_dau_ra - thue_dau_vao) over its
// counted invoices (invoices/counting.h); the message says how many of the year were left out and why. A year without
// invoices gives zeros. A database failure rejects the call with its text.
Result<records::ApiReply<InvoiceStatistics>> thong_ke(db::Pool& pool, const std::string& mst, int32_t nam);

}  // namespace sokara::reports
