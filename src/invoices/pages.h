// The paged invoice list: one page of a company's invoices under the list filters, by offset or by keyset cursor
// (date, id) of the previous page's last row, counted only on the first page asked without a cursor.
#pragma once

#include "core/result.h"
#include "db/pool.h"
#include "invoices/records.h"

namespace sokara::invoices {

// The page of `params`, whose window's ends are calendar days (as the argument reader gives them): `page` below 2 or
// absent is 1; `page_size` absent is 100, else clamped to 10..500. With both `cursor_ngay` and `cursor_id` the rows are
// those after the cursor in the newest-first order (no offset), the undated rows after every dated one as the count
// has them; otherwise OFFSET (page - 1) x page_size. `total` is counted when the page is 1 and there is no
// `cursor_id`, else -1. The next cursor is the last row's date and id (both null for an empty page).
Result<TrangHoaDon> lay_hoa_don_phan_trang(db::Pool& pool, const TimKiemHoaDonPhanTrang& params);

}  // namespace sokara::invoices
