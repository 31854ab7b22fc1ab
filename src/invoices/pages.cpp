#include "invoices/pages.h"

#include <algorithm>
#include <string>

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

}  // namespace

Result<TrangHoaDon> lay_hoa_don_phan_trang(db::Pool& pool, const TimKiemHoaDonPhanTrang& params) {
  TrangHoaDon out;
  out.page = params.page && *params.page >= 2 ? *params.page : 1;
  out.page_size = params.page_size ? std::clamp<int64_t>(*params.page_size, 10, 500) : 100;

  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};

  detail::Filter where;
  detail::add_company_and_direction(where, "", params.mst, params.loai);
  detail::add_window_or_undated(where, "", params.tu_ngay, params.den_ngay);
  add_list_filters(where, params);

  out.total = -1;
  if (out.page == 1 && !params.cursor_id) {
    auto total = detail::count_rows(**conn, "SELECT COUNT(*) AS n FROM hoa_don" + where.sql, where.values);
    if (!total) return Err{total.error()};
    out.total = *total;
  }

  const std::string select = "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don";
  Result<std::vector<HoaDon>> rows = std::vector<HoaDon>{};
  if (params.cursor_ngay && params.cursor_id) {
    // A row without a date never follows a cursor, so the window needs no undated branch here; the cursor condition
    // "(ngay_hd < ? OR (ngay_hd = ? AND id < ?))" is one row-value range the date index seeks. Of the two upper
    // bounds (the window's last day and the cursor) only the tighter one is written when both are dates, so that
    // the index range starts at the cursor instead of at the window's end; either one implies the other there.
    detail::Filter keyed;
    detail::add_company_and_direction(keyed, "", params.mst, params.loai);
    keyed.add("ngay_hd >= ?", params.tu_ngay);
    const std::string& cursor = *params.cursor_ngay;
    const bool dates = db::is_sql_date(cursor) && db::is_sql_date(params.den_ngay);
    if (!dates || cursor > params.den_ngay) keyed.add("ngay_hd <= ?", params.den_ngay);
    add_list_filters(keyed, params);
    if (!dates || cursor <= params.den_ngay) keyed.add("(ngay_hd, id) < (?, ?)", cursor, *params.cursor_id);
    keyed.values.emplace_back(out.page_size);
    rows =
        detail::invoice_rows(**conn, select + keyed.sql + std::string(detail::kNewestFirst) + " LIMIT ?", keyed.values);
  } else {
    where.values.emplace_back(out.page_size);
    where.values.emplace_back(detail::page_offset(out.page, out.page_size));
    rows = detail::invoice_rows(**conn, select + where.sql + std::string(detail::kNewestFirst) + " LIMIT ? OFFSET ?",
                                where.values);
  }
  if (!rows) return Err{rows.error()};
  out.items = std::move(*rows);
  if (!out.items.empty()) {
    out.next_cursor_ngay = out.items.back().ngay_hd;
    out.next_cursor_id = out.items.back().id;
  }
  return out;
}

}  // namespace sokara::invoices
