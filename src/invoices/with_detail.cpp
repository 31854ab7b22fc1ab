#include "invoices/with_detail.h"

#include <algorithm>
#include <span>
#include <string>

#include "db/reads_in_parts.h"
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

// The ids of the invoices of `filter`, in the export's order. The order is taken once, on the ordering columns alone;
// each page of ids is then joined to its rows. Were the whole rows, goods-line JSON included, in the sort, it would
// hold every one of them at once; were each page sorted and skipped to by OFFSET, every page would read and sort
// again all the rows before it.
Result<std::vector<int64_t>> export_order(db::Connection& conn, const TimKiemHoaDon& filter) {
  detail::Filter where;
  detail::add_company_and_direction(where, "h", filter.mst, filter.loai);
  detail::add_window_or_undated(where, "h", filter.tu_ngay, filter.den_ngay);
  where.add(counted_condition("h"));
  const std::string ids_sql = "SELECT h.id AS id FROM hoa_don h" + where.sql + " ORDER BY h.ngay_hd, h.so_hd, h.id";
  auto ids = detail::query_rows<PageId>(conn, ids_sql, where.values);
  if (!ids) return ids.err();
  std::vector<int64_t> order;
  order.reserve(ids->size());
  for (const PageId& row : *ids) order.push_back(row.id);
  return order;
}

// The rows of `ids`, in their order, `page_rows` a query, each page handed to `visit` with the place of its first row
// in `ids`.
Status read_pages(db::Connection& conn, std::span<const int64_t> ids, int64_t page_rows,
                  const std::function<Status(std::size_t first, std::vector<HoaDonKemChiTiet>& page)>& visit) {
  static const std::string rows_sql = "SELECT " + detail::invoice_columns("h", false) +
                                      ", COALESCE(d.detail_json, h.detail_json) AS detail_json"
                                      " FROM json_each(?) page CROSS JOIN hoa_don h ON h.id = page.value"
                                      " LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
                                      " ORDER BY page.key";
  auto rows = conn.prepare(rows_sql);
  if (!rows) return rows.err();
  const auto step = static_cast<std::size_t>(std::max<int64_t>(page_rows, 1));
  for (std::size_t first = 0; first < ids.size(); first += step) {
    rows->reset();
    if (Status s = rows->bind(1, db::id_array(ids.subspan(first, std::min(step, ids.size() - first)))); !s) return s;
    auto read = db::read_all<HoaDonKemChiTiet>(*rows);
    if (!read) return read.err();
    if (Status s = visit(first, *read); !s) return s;
  }
  return {};
}

}  // namespace

Status for_each_detail_page(db::Pool& pool, const TimKiemHoaDon& filter, int64_t page_rows,
                            const std::function<Status(std::vector<HoaDonKemChiTiet>& page)>& visit) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The ids and their rows are read in one snapshot of the store, so a row changed in between is read as it was.
  auto snapshot = db::Transaction::begin(**conn);
  if (!snapshot) return snapshot.err();
  auto order = export_order(**conn, filter);
  if (!order) return order.err();
  if (order->empty()) {
    std::vector<HoaDonKemChiTiet> none;
    if (Status s = visit(none); !s) return s;
  }
  if (Status s = read_pages(**conn, *order, page_rows, [&](std::size_t, auto& page) { return visit(page); }); !s) {
    return s;
  }
  return snapshot->commit();
}

Status for_each_detail_page_in_parts(
    db::Pool& pool, const TimKiemHoaDon& filter, int64_t page_rows, std::size_t parts,
    const std::function<Status(std::size_t count)>& begin,
    const std::function<Status(std::size_t part, std::size_t first, std::vector<HoaDonKemChiTiet>& page)>& visit) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::read_one_state(**conn, [&](db::Parts how) -> Status {
    auto order = export_order(**conn, filter);
    if (!order) return order.err();
    if (Status s = begin(order->size()); !s) return s;
    const std::size_t cut = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(order->size(), 1));
    return db::read_in_parts(
        pool, **conn, cut,
        [&](db::Connection& part_conn, std::size_t part) -> Status {
          const std::size_t first = order->size() * part / cut;
          const std::size_t last = order->size() * (part + 1) / cut;
          const std::span<const int64_t> ids(order->data() + first, last - first);
          Status read = read_pages(part_conn, ids, page_rows,
                                   [&](std::size_t at, auto& page) { return visit(part, first + at, page); });
          // Each connection would keep the pages it read cached while it waits in the pool: given back.
          if (read) read = part_conn.exec_script("PRAGMA shrink_memory");
          return read;
        },
        how);
  });
}

}  // namespace sokara::invoices
