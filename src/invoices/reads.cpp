/*
 * Runs the shared invoice reads as SQL over the tables hoa_don and hoa_don_detail. The whole-list
 * read and the row-by-row read build their statement through one helper, so their filter and order
 * cannot drift apart; they differ in whether the creation time is computed. Each read borrows a
 * connection first and returns any database error to its caller unchanged.
 */
#include "invoices/reads.h"

#include <algorithm>

#include "core/utf8.h"
#include "db/rows.h"
#include "invoices/sql_internal.h"

namespace sokara::invoices {

namespace {

// One row of either detail query. Both tables name the column detail_json, so one record serves
// both, and the optional tells a stored NULL from a text.
struct DetailText {
  std::optional<std::string> detail_json;
  static constexpr const char* kRecordName = "DetailText";
  static auto fields() { return std::make_tuple(records::field("detail_json", &DetailText::detail_json)); }
};

// The list query of a company, direction and window, with its values.
std::pair<std::string, std::vector<db::SqlValue>> list_query(
    const TimKiemHoaDon& filter, detail::CreationTime ngay_tao = detail::CreationTime::read) {
  detail::Filter where;
  detail::add_company_and_direction(where, "", filter.mst, filter.loai);
  detail::add_window_or_undated(where, "", filter.tu_ngay, filter.den_ngay);
  // The SQL is assembled before the values are moved out. The values must keep the order in which
  // the filters above were added, because they are bound to the question marks by position.
  return {"SELECT " + detail::invoice_columns("", false, ngay_tao) + " FROM hoa_don" + where.sql +
              std::string(detail::kNewestFirst),
          std::move(where.values)};
}

}  // namespace

Result<std::vector<HoaDon>> lay_danh_sach_hoa_don(db::Pool& pool, const TimKiemHoaDon& filter) {
  const auto [sql, values] = list_query(filter);
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return detail::invoice_rows(**conn, sql, values);
}

Status for_each_hoa_don(db::Pool& pool, const TimKiemHoaDon& filter, const std::function<Status(HoaDon&&)>& visit) {
  const auto [sql, values] = list_query(filter, detail::CreationTime::absent);
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_list(values); !bound) return bound;
  // The connection and the open statement are held until the loop ends, so a slow visit keeps both
  // busy, and a visit that acquires from the same pool needs a second connection.
  for (;;) {
    auto more = stmt->step();
    if (!more) return more.err();
    if (!*more) return {};
    auto row = db::read_row<HoaDon>(*stmt);
    if (!row) return row.err();
    if (Status s = visit(std::move(*row)); !s) return s;
  }
}

Result<HoaDon> lay_hoa_don_theo_id(db::Pool& pool, int64_t id) {
  static const std::string sql = "SELECT " + detail::invoice_columns("", true) + " FROM hoa_don WHERE id = ?";
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_exactly_one<HoaDon>(**conn, sql, id);
}

Result<std::optional<std::string>> get_hoa_don_detail_json(db::Pool& pool, int64_t hoa_don_id) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto detail =
      db::query_one<DetailText>(**conn, "SELECT detail_json FROM hoa_don_detail WHERE hoa_don_id = ?", hoa_don_id);
  if (!detail) return detail.err();
  // The detail table wins only with a row, a non-NULL column and some non-blank text; a stored "
  // " falls through to the invoice row.
  if (*detail && (*detail)->detail_json && !trim_unicode_space(*(*detail)->detail_json).empty()) {
    return std::move((*detail)->detail_json);
  }
  auto legacy = db::query_one<DetailText>(**conn, "SELECT detail_json FROM hoa_don WHERE id = ?", hoa_don_id);
  if (!legacy) return legacy.err();
  if (!*legacy) return std::optional<std::string>();
  return std::move((*legacy)->detail_json);
}

Result<std::vector<HoaDon>> lay_hoa_don_moi_nhat(db::Pool& pool, const std::string& mst, std::optional<int64_t> limit) {
  static const std::string sql = "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don WHERE mst_cty = ?" +
                                 std::string(detail::kNewestFirst) + " LIMIT ?";
  // A limit of 0 or -3 becomes 1 and 200 becomes 50. The lower bound matters because SQLite reads
  // a negative LIMIT as no limit.
  const int64_t rows = limit ? std::clamp<int64_t>(*limit, 1, 50) : 5;
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all<HoaDon>(**conn, sql, mst, rows);
}

Json hoa_don_to_value(const HoaDon& hoa_don) { return Json(records::to_record_json(hoa_don)); }

}  // namespace sokara::invoices
