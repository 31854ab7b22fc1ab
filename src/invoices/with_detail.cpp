#include "invoices/with_detail.h"

#include <span>
#include <string>

#include "db/sqlite.h"
#include "invoices/counting.h"
#include "invoices/sql_internal.h"

namespace sokara::invoices {

namespace {

// One invoice id of the export's order.
struct PageId {
  int64_t id = 0;
  static constexpr const char* kRecordName = "PageId";
  static auto fields() { return std::make_tuple(field("id", &PageId::id)); }
};

}  // namespace

Status for_each_detail_page(db::Pool& pool, const TimKiemHoaDon& filter, int64_t page_rows,
                            const std::function<Status(std::vector<HoaDonKemChiTiet>& page)>& visit) {
  detail::Filter where;
  detail::add_company_and_direction(where, "h", filter.mst, filter.loai);
  detail::add_window_or_undated(where, "h", filter.tu_ngay, filter.den_ngay);
  where.add(counted_condition("h"));
  // The order is taken once, on the ordering columns alone; each page of ids is then joined to its rows. Were the
  // whole rows, goods-line JSON included, in the sort, it would hold every one of them at once; were each page
  // sorted and skipped to by OFFSET, every page would read and sort again all the rows before it.
  const std::string ids_sql = "SELECT h.id AS id FROM hoa_don h" + where.sql + " ORDER BY h.ngay_hd, h.so_hd, h.id";
  static const std::string rows_sql = "SELECT " + detail::invoice_columns("h", false) +
                                      ", COALESCE(d.detail_json, h.detail_json) AS detail_json"
                                      " FROM json_each(?) page CROSS JOIN hoa_don h ON h.id = page.value"
                                      " LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
                                      " ORDER BY page.key";
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The ids and their rows are read in one snapshot of the store, so a row changed in between is read as it was.
  auto snapshot = db::Transaction::begin(**conn);
  if (!snapshot) return snapshot.err();
  auto ids = detail::query_rows<PageId>(**conn, ids_sql, where.values);
  if (!ids) return ids.err();
  std::vector<int64_t> order;
  order.reserve(ids->size());
  for (const PageId& row : *ids) order.push_back(row.id);
  ids->clear();
  ids->shrink_to_fit();
  auto rows = (*conn)->prepare(rows_sql);
  if (!rows) return rows.err();
  const auto step = static_cast<std::size_t>(std::max<int64_t>(page_rows, 1));
  for (std::size_t first = 0;; first += step) {
    const std::size_t last = std::min(order.size(), first + step);
    std::vector<HoaDonKemChiTiet> page;
    if (first < last) {
      rows->reset();
      const std::span<const int64_t> ids_of_page(order.data() + first, last - first);
      if (Status s = rows->bind(1, db::id_array(ids_of_page)); !s) return s;
      auto read = db::read_all<HoaDonKemChiTiet>(*rows);
      if (!read) return read.err();
      page = std::move(*read);
    }
    const bool done = last == order.size();
    if (Status s = visit(page); !s) return s;
    if (done) break;
  }
  return snapshot->commit();
}

}  // namespace sokara::invoices
