#include "invoices/with_detail.h"

#include "invoices/counting.h"
#include "invoices/sql_internal.h"

namespace sokara::invoices {

Status for_each_detail_page(db::Pool& pool, const TimKiemHoaDon& filter, int64_t page_rows,
                            const std::function<Status(std::vector<HoaDonKemChiTiet>& page)>& visit) {
  detail::Filter where;
  detail::add_company_and_direction(where, "h", filter.mst, filter.loai);
  detail::add_window_or_undated(where, "h", filter.tu_ngay, filter.den_ngay);
  where.add(counted_condition("h"));
  // A page is chosen on the ordering columns alone and then joined to its rows: were the whole rows, goods-line JSON
  // included, in the sort, every page would read and sort again all the rows before it.
  const std::string order = " ORDER BY h.ngay_hd ASC, h.so_hd ASC, h.id ASC";
  const std::string sql = "SELECT " + detail::invoice_columns("h", false) +
                          ", COALESCE(d.detail_json, h.detail_json) AS detail_json"
                          " FROM (SELECT h.id AS page_id FROM hoa_don h" +
                          where.sql + order +
                          " LIMIT ? OFFSET ?) page"
                          " JOIN hoa_don h ON h.id = page.page_id"
                          " LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id" +
                          order;
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  int64_t offset = 0;
  for (;;) {
    std::vector<db::SqlValue> values = where.values;
    values.emplace_back(page_rows);
    values.emplace_back(offset);
    auto page = detail::query_rows<HoaDonKemChiTiet>(**conn, sql, values);
    if (!page) return page.err();
    const bool last = static_cast<int64_t>(page->size()) < page_rows;
    offset += static_cast<int64_t>(page->size());
    if (Status s = visit(*page); !s) return s;
    if (last) return {};
  }
}

Result<std::vector<HoaDonKemChiTiet>> invoices_with_detail(db::Pool& pool, const TimKiemHoaDon& filter,
                                                           int64_t page_rows) {
  std::vector<HoaDonKemChiTiet> all;
  Status read = for_each_detail_page(pool, filter, page_rows, [&](std::vector<HoaDonKemChiTiet>& page) -> Status {
    all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    return {};
  });
  if (!read) return read.err();
  return all;
}

}  // namespace sokara::invoices
