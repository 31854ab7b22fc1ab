#include "invoices/pages.h"

#include <algorithm>
#include <string>

#include "core/dates.h"
#include "db/rows.h"
#include "invoices/sql_internal.h"

namespace sokara::invoices {

namespace {

// The stored short form that a status label of the front end also stands for.
std::string status_alias(const std::string& trang_thai) {
  if (trang_thai == "Hóa đơn mới") return "Hợp lệ";
  if (trang_thai == "Hóa đơn đã bị hủy") return "Bị hủy";
  return {};
}

// The filters of the page beyond company, direction and window; an absent or empty value applies none.
void add_list_filters(detail::Filter& where, const TimKiemHoaDonPhanTrang& params) {
  const std::string loai_hd = params.loai_hd.value_or("");
  const std::string trang_thai = params.trang_thai.value_or("");
  const std::string ket_qua = params.ket_qua_kiem_tra.value_or("");
  if (!loai_hd.empty()) where.add("loai_hd = ?", loai_hd);
  if (!trang_thai.empty()) {
    const std::string alias = status_alias(trang_thai);
    if (alias.empty()) {
      where.add("trang_thai = ?", trang_thai);
    } else {
      where.add("trang_thai = ? OR trang_thai = ?", trang_thai, alias);
    }
  }
  if (!ket_qua.empty()) where.add("ket_qua_kiem_tra = ?", ket_qua);
}

bool no_list_filters(const TimKiemHoaDonPhanTrang& params) {
  return params.loai_hd.value_or("").empty() && params.trang_thai.value_or("").empty() &&
         params.ket_qua_kiem_tra.value_or("").empty();
}

// The number of invoices of the page's filter: the dated ones in the window plus the undated ones, each half one
// range of the date index. Without the further filters, a window that holds every dated invoice of the company (the
// earliest and the latest date are found by two index seeks) is answered by the company's own count instead, which
// goes through its smallest index.
Result<int64_t> count_page_rows(db::Connection& conn, const TimKiemHoaDonPhanTrang& params, const detail::Filter& dated,
                                const detail::Filter& undated) {
  const std::string halves =
      "(SELECT COUNT(*) FROM hoa_don" + dated.sql + ") + (SELECT COUNT(*) FROM hoa_don" + undated.sql + ")";
  std::vector<db::SqlValue> values;
  std::string sql;
  if (no_list_filters(params)) {
    detail::Filter all;
    detail::add_company_and_direction(all, "", params.mst, params.loai);
    sql = "SELECT CASE WHEN (SELECT MIN(ngay_hd) FROM hoa_don" + all.sql +
          ") >= ? AND (SELECT MAX(ngay_hd) FROM hoa_don" + all.sql + ") <= ? THEN (SELECT COUNT(*) FROM hoa_don" +
          all.sql + ") ELSE " + halves + " END AS n";
    values = all.values;
    values.emplace_back(params.tu_ngay);
    values.insert(values.end(), all.values.begin(), all.values.end());
    values.emplace_back(params.den_ngay);
    values.insert(values.end(), all.values.begin(), all.values.end());
  } else {
    sql = "SELECT " + halves + " AS n";
  }
  values.insert(values.end(), dated.values.begin(), dated.values.end());
  values.insert(values.end(), undated.values.begin(), undated.values.end());
  return detail::count_rows(conn, sql, values);
}

}  // namespace

Result<TrangHoaDon> lay_hoa_don_phan_trang(db::Pool& pool, const TimKiemHoaDonPhanTrang& params) {
  TrangHoaDon out;
  out.page = params.page && *params.page >= 2 ? *params.page : 1;
  out.page_size = params.page_size ? std::clamp<int64_t>(*params.page_size, 10, 500) : 100;
  out.total = -1;

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // One snapshot for the count and the rows.
  auto snapshot = db::Transaction::begin(**conn);
  if (!snapshot) return snapshot.err();

  // The list's condition "(ngay_hd IS NULL OR (ngay_hd >= ? AND ngay_hd <= ?))" split in its two disjoint halves:
  // each is one range of the date index, and in the newest-first order every dated row comes before every undated
  // one (which among themselves follow the id). One OR over both would make SQLite merge and re-sort the company.
  detail::Filter dated;
  detail::Filter undated;
  for (detail::Filter* f : {&dated, &undated}) detail::add_company_and_direction(*f, "", params.mst, params.loai);
  dated.add("ngay_hd >= ? AND ngay_hd <= ?", params.tu_ngay, params.den_ngay);
  undated.add("ngay_hd IS NULL");
  add_list_filters(dated, params);
  add_list_filters(undated, params);

  if (out.page == 1 && !params.cursor_id) {
    auto total = count_page_rows(**conn, params, dated, undated);
    if (!total) return total.err();
    out.total = *total;
  }

  const std::string select = "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don";
  // The rest of a page that reaches past the dated rows comes from the undated ones, newest stored first, after the
  // first `skip` of them: where the count puts them, last.
  const auto add_undated = [&](int64_t skip) -> Status {
    const auto taken = static_cast<int64_t>(out.items.size());
    if (taken >= out.page_size) return {};
    std::vector<db::SqlValue> values = undated.values;
    values.emplace_back(out.page_size - taken);
    values.emplace_back(skip);
    auto rest = detail::invoice_rows(**conn, select + undated.sql + " ORDER BY id DESC LIMIT ? OFFSET ?", values);
    if (!rest) return rest.err();
    for (HoaDon& h : *rest) out.items.push_back(std::move(h));
    return {};
  };
  if (params.cursor_ngay && params.cursor_id) {
    // A cursor is the last dated row shown; the cursor condition "(ngay_hd < ? OR (ngay_hd = ? AND id < ?))" is
    // one row-value range the date index seeks; of the two upper bounds (the window's last day and the cursor) only
    // the tighter one is written when both are dates, so that the range starts at the cursor rather than at the
    // window's end: there either one implies the other. Once the dated rows run out, the undated ones follow from
    // their first. (After an undated row the next cursor has no date, and the list asks by page number.)
    detail::Filter keyed;
    detail::add_company_and_direction(keyed, "", params.mst, params.loai);
    keyed.add("ngay_hd >= ?", params.tu_ngay);
    const std::string& cursor = *params.cursor_ngay;
    const bool dates = is_iso_date(cursor);
    if (!dates || cursor > params.den_ngay) keyed.add("ngay_hd <= ?", params.den_ngay);
    add_list_filters(keyed, params);
    if (!dates || cursor <= params.den_ngay) keyed.add("(ngay_hd, id) < (?, ?)", cursor, *params.cursor_id);
    keyed.values.emplace_back(out.page_size);
    auto rows =
        detail::invoice_rows(**conn, select + keyed.sql + std::string(detail::kNewestFirst) + " LIMIT ?", keyed.values);
    if (!rows) return rows.err();
    out.items = std::move(*rows);
    if (Status s = add_undated(0); !s) return s.err();
  } else {
    const int64_t offset = detail::page_offset(out.page, out.page_size);
    dated.values.emplace_back(out.page_size);
    dated.values.emplace_back(offset);
    auto rows = detail::invoice_rows(
        **conn, select + dated.sql + std::string(detail::kNewestFirst) + " LIMIT ? OFFSET ?", dated.values);
    if (!rows) return rows.err();
    out.items = std::move(*rows);
    // As many undated rows as the offset still has to pass over.
    int64_t skip = 0;
    if (out.items.empty() && offset > 0) {
      dated.values.resize(dated.values.size() - 2);
      auto dated_total = detail::count_rows(**conn, "SELECT COUNT(*) AS n FROM hoa_don" + dated.sql, dated.values);
      if (!dated_total) return dated_total.err();
      skip = offset - *dated_total;
    }
    if (Status s = add_undated(skip); !s) return s.err();
  }
  if (!out.items.empty()) {
    out.next_cursor_ngay = out.items.back().ngay_hd;
    out.next_cursor_id = out.items.back().id;
  }
  return out;
}

}  // namespace sokara::invoices
