/*
 * Builds the SQL text and value lists that the invoice reads share, and runs the finished queries.
 * A caller fills one Filter condition by condition, appends its `sql` to a SELECT and binds its
 * `values`; both grow together, so the order of the calls is the order of the question marks.
 * Aliases are spliced into the text as they stand, so they must be fixed names, while company,
 * direction and dates travel as parameters.
 */
#include "invoices/sql_internal.h"

#include <fmt/format.h>

#include <limits>

#include "db/rows.h"

namespace sokara::invoices::detail {

std::string invoice_columns(std::string_view alias, bool with_raw_json, CreationTime creation_time) {
  const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
  const std::string ngay_tao =
      creation_time == CreationTime::absent
          ? std::string("NULL AS ngay_tao")
          : fmt::format("CASE WHEN json_valid({0}raw_json) THEN json_extract({0}raw_json, '$.ntao') END AS ngay_tao",
                        p);
  // {1} and {2} stand without the prefix because they already carry it, or are NULL; the AS names
  // keep the result columns the same under any alias.
  return fmt::format(
      "{0}id AS id, {0}loai_hd AS loai_hd, {0}chieu AS chieu, {0}ky_hieu_mau AS ky_hieu_mau, "
      "{0}ky_hieu_hd AS ky_hieu_hd, {0}so_hd AS so_hd, {0}ngay_hd AS ngay_hd, {1}, {0}ma_cqt AS ma_cqt, "
      "{0}mst_nguoi_ban AS mst_nguoi_ban, {0}ten_nguoi_ban AS ten_nguoi_ban, "
      "{0}dia_chi_nguoi_ban AS dia_chi_nguoi_ban, {0}mst_nguoi_mua AS mst_nguoi_mua, "
      "{0}ten_nguoi_mua AS ten_nguoi_mua, {0}dia_chi_nguoi_mua AS dia_chi_nguoi_mua, "
      "{0}tien_truoc_thue AS tien_truoc_thue, {0}thue_suat AS thue_suat, {0}tien_thue AS tien_thue, "
      "{0}tong_tien AS tong_tien, {0}dong_tien AS dong_tien, {0}ty_gia AS ty_gia, {0}hinh_thuc_tt AS hinh_thuc_tt, "
      "{0}trang_thai AS trang_thai, {0}ket_qua_kiem_tra AS ket_qua_kiem_tra, {0}ma_hd_goc AS ma_hd_goc, "
      "{2} AS raw_json, {0}file_pdf AS file_pdf, {0}file_xml AS file_xml, {0}mst_cty AS mst_cty, "
      "{0}created_at AS created_at",
      p, ngay_tao, with_raw_json ? p + "raw_json" : std::string("NULL"));
}

void Filter::add_condition(std::string_view condition) {
  // The parentheses keep an OR inside one condition, as in the date window, from escaping the ANDs
  // around it.
  sql += sql.empty() ? " WHERE (" : " AND (";
  sql += condition;
  sql += ')';
}

void add_company_and_direction(Filter& filter, std::string_view alias, const std::string& mst,
                               const std::string& loai) {
  const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
  filter.add(p + "mst_cty = ?", mst);
  // The same rows as "(chieu = ? OR ? = 'ca_hai')", written so that the planner can use the direction's index.
  if (loai != "ca_hai") filter.add(p + "chieu = ?", loai);
}

void add_window_or_undated(Filter& filter, std::string_view alias, const std::string& tu_ngay,
                           const std::string& den_ngay) {
  const std::string p = alias.empty() ? std::string() : std::string(alias) + ".";
  // A NULL date satisfies neither comparison, so undated invoices need their own branch.
  filter.add(fmt::format("{0}ngay_hd IS NULL OR ({0}ngay_hd >= ? AND {0}ngay_hd <= ?)", p), tu_ngay, den_ngay);
}

int64_t page_offset(int64_t page, int64_t page_size) {
  int64_t offset = 0;
  // Page 3 of 50 rows skips 100. On overflow the largest offset gives an empty page, where a
  // wrapped negative one would make SQLite start again at the first row.
  if (__builtin_mul_overflow(page - 1, page_size, &offset)) return std::numeric_limits<int64_t>::max();
  return offset;
}

namespace {

struct Count {
  int64_t n = 0;
  static constexpr const char* kRecordName = "Count";
  static auto fields() { return std::make_tuple(records::field("n", &Count::n)); }
};

}  // namespace

Result<int64_t> count_rows(db::Connection& conn, const std::string& sql, const std::vector<db::SqlValue>& values) {
  auto rows = query_rows<Count>(conn, sql, values);
  if (!rows) return rows.err();
  // A plain COUNT(*) gives one row even over nothing; no row at all, as from a grouped query,
  // counts as 0.
  return rows->empty() ? int64_t{0} : rows->front().n;
}

Result<std::vector<HoaDon>> invoice_rows(db::Connection& conn, const std::string& sql,
                                         const std::vector<db::SqlValue>& values) {
  return query_rows<HoaDon>(conn, sql, values);
}

}  // namespace sokara::invoices::detail
