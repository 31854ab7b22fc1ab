// The invoices of a template workbook: a company's invoices of one direction and date window, each with its
// goods-line JSON, read in pages so that no single query returns an unbounded result. Read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "invoices/records.h"

namespace sokara::invoices {

// Rows per query of for_each_detail_page.
inline constexpr int64_t kDetailPageRows = 500;

// Every counted invoice (counting.h) of `filter.mst` in direction `filter.loai` ("ca_hai": both) dated within [tu_ngay,
// den_ngay] (text comparison) or undated, oldest first (ngay_hd, then so_hd, then id, ascending; undated first), with
// `detail_json` the detail table's text when the invoice has one, else the invoice row's older column, handed to
// `visit` a page at a time as they are read (which may take them), so that a caller need not hold them all with their
// JSON; no invoices make one empty page. The order is read once (the ids alone), then the rows `page_rows` ids per
// query, all in one read transaction, so the pages are one state of the store. A row whose values do not read as the
// record fails the whole read, as does a database failure; a failure of `visit` stops the read and is returned.
Status for_each_detail_page(db::Pool& pool, const TimKiemHoaDon& filter, int64_t page_rows,
                            const std::function<Status(std::vector<HoaDonKemChiTiet>& page)>& visit);

// The same rows in the same order, read faster: the order is cut into `parts` consecutive ranges (fewer when there are
// fewer invoices), read side by side, each through a connection of the pool (db::read_in_parts; a range for which the
// pool has none at once is read after the first, through the same connection). `begin(count)` learns how many
// invoices there are before any page; `visit(part, first, page)` then gets each range's pages in order, `first` being
// the place in the whole order of the page's first row. Pages of different ranges come at the same time, from threads
// of their own, so `visit` must let them. The rows are one state of the store: when another connection committed
// meanwhile, the whole read runs again, its ranges in turn in one read transaction, `begin` first (which must drop
// what the earlier run gave). A failure of `begin` or `visit` stops the read and is returned (the first in range
// order), as are the failures of for_each_detail_page.
Status for_each_detail_page_in_parts(
    db::Pool& pool, const TimKiemHoaDon& filter, int64_t page_rows, std::size_t parts,
    const std::function<Status(std::size_t count)>& begin,
    const std::function<Status(std::size_t part, std::size_t first, std::vector<HoaDonKemChiTiet>& page)>& visit);
}  // namespace sokara::invoices
