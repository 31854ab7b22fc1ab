// The shared invoice reads: a company's list for a date window, the newest invoices, one invoice by id with its raw
// portal JSON, and an invoice's goods-line detail text. Read-only; each read borrows one pooled connection per query.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "db/pool.h"
#include "invoices/records.h"

namespace sokara::invoices {

// Every invoice of `filter.mst` in direction `filter.loai` ("ca_hai": both) dated within [tu_ngay, den_ngay] (text
// comparison, no defaults), plus every invoice without a date; newest first; `raw_json` null, `ngay_tao` filled.
// `loai_hd` is not applied.
Result<std::vector<HoaDon>> lay_danh_sach_hoa_don(db::Pool& pool, const TimKiemHoaDon& filter);

// The same invoices as lay_danh_sach_hoa_don, in the same order, one at a time, for readers that need not hold the
// whole list and show no creation time (`ngay_tao` stays absent, so no row's raw JSON is read): `visit` is called
// for each, and may keep it (the row is not used after); its failure stops the read and is returned, as is a
// database failure.
Status for_each_hoa_don(db::Pool& pool, const TimKiemHoaDon& filter, const std::function<Status(HoaDon&&)>& visit);

// The invoice with row id `id`, whatever its company, with the stored `raw_json`. No such row is the failure
// db::kRowNotFoundText.
Result<HoaDon> lay_hoa_don_theo_id(db::Pool& pool, int64_t id);

// The goods-line detail text of invoice `hoa_don_id`: the detail table's text when it is not blank, else the
// invoice row's older `detail_json` exactly as stored (possibly blank), else none.
Result<std::optional<std::string>> get_hoa_don_detail_json(db::Pool& pool, int64_t hoa_don_id);

// The newest `limit` invoices of a company, both directions (absent: 5; clamped to 1..50).
Result<std::vector<HoaDon>> lay_hoa_don_moi_nhat(db::Pool& pool, const std::string& mst, std::optional<int64_t> limit);

// An invoice as a free JSON object: the thirty keys, written in ascending byte order wherever a free value is.
Json hoa_don_to_value(const HoaDon& hoa_don);

}  // namespace sokara::invoices
