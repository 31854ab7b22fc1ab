// The fixed-asset register of a company (insert or update, list, soft delete) and the straight-line depreciation of
// one month: one general voucher "KH" + month per month, written through the books' voucher writer, each asset's
// remaining value lowered by what was booked.
#pragma once

#include <string>
#include <vector>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"
#include "records/api_response.h"

namespace sokara::book_reports {

inline constexpr const char* kDepreciationLockedText = "Kỳ kế toán đã khóa sổ, không thể tính khấu hao";
inline constexpr const char* kNothingToDepreciateText =
    "Không có tài sản cố định nào còn giá trị cần trích khấu hao trong kỳ";

// "Kỳ {ky} đã được trích khấu hao trước đó (Số chứng từ: {so_ct})", the month "YYYY-MM" written mm/yyyy.
std::string already_depreciated_text(const std::string& ky, const std::string& so_ct);

// Inserts the asset with its remaining value equal to its cost, or updates name, cost, life, date and accounts of
// the existing code (the remaining value stays) and reactivates it. Absent accounts are those of the company's regime
// (books/standard_chart.h posting_account): 211, 214, and 642 (6422 under Circular 133).
Status upsert_tscd(db::Pool& pool, const TscdInput& input);

// The company's active assets by code.
Result<std::vector<TaiSanCoDinh>> list_tscd(db::Pool& pool, const std::string& mst);

// Marks the asset deleted; whether the company had that asset still tracked (the command answers
// kAssetNotFoundText and the code when not).
inline constexpr const char* kAssetNotFoundText = "Không tìm thấy tài sản cố định để xóa: ";
Result<bool> delete_tscd(db::Pool& pool, const std::string& mst, const std::string& ma_ts);

// Depreciates every active asset with a remaining value of `mst` for the month `ky` ("YYYY-MM"), dated its 28th day,
// in whole đồng: at the pace of cost / life (a life below 2 months counts as 1), the remaining value over the months
// it still needs, rounded, the last month taking what is left, so an asset's months add up to its cost exactly; one
// line per asset debiting its expense account and crediting its depreciation account, each the account of the
// company's chart and regime that does its work (an account of the other circular stored before the company took its
// regime is fitted to it, books/voucher_checks.h PostableAccounts::fit). Answers {created: 1,
// tong_khau_hao}; a locked month (also one locked while the run waited to write), a month already depreciated or no
// asset to depreciate answer the failure envelope and write nothing.
Result<records::ApiReply<DepreciationRun>> ke_toan_tinh_khau_hao(db::Pool& pool, const std::string& mst,
                                                                 const std::string& ky);

}  // namespace sokara::book_reports
