#include "invoices/search.h"

#include <algorithm>
#include <optional>

#include "core/unicode.h"
#include "core/utf8.h"
#include "db/rows.h"
#include "invoices/sql_internal.h"

namespace sokara::invoices {

namespace {

constexpr std::size_t kMaxWords = 8;

struct IdAndTotal {
  int64_t id = 0;
  int64_t n = 0;
  static constexpr const char* kRecordName = "IdAndTotal";
  static auto fields() {
    return std::make_tuple(records::field("id", &IdAndTotal::id), records::field("n", &IdAndTotal::n));
  }
};

struct Found {
  int64_t total = 0;
  std::vector<HoaDon> items;
};

// The matches of `expression` in the company's filter: their number and one page of them, newest first; none when
// a read fails. One pass over the matches gives both the count and the page's ids (only the ids are sorted), then
// the page's rows are read by id.
std::optional<Found> full_text_page(db::Connection& conn, const std::string& expression, const std::string& mst,
                                    const std::string& loai, const std::string& tu_ngay, const std::string& den_ngay,
                                    int64_t page_size, int64_t offset) {
  auto snapshot = db::Transaction::begin(conn);
  if (!snapshot) return std::nullopt;
  detail::Filter where;
  where.add("hoa_don_fts MATCH ?", expression);
  detail::add_company_and_direction(where, "h", mst, loai);
  detail::add_window_or_undated(where, "h", tu_ngay, den_ngay);
  const std::string from = " FROM hoa_don_fts f JOIN hoa_don h ON h.id = f.rowid" + where.sql;

  std::vector<db::SqlValue> values = where.values;
  values.emplace_back(page_size);
  values.emplace_back(offset);
  auto stmt = conn.prepare("SELECT h.id AS id, COUNT(*) OVER () AS n" + from +
                           " ORDER BY h.ngay_hd DESC, h.id DESC LIMIT ? OFFSET ?");
  if (!stmt || !stmt->bind_list(values)) return std::nullopt;
  auto page = db::read_all<IdAndTotal>(*stmt);
  if (!page) return std::nullopt;

  Found found;
  if (!page->empty()) {
    found.total = page->front().n;
  } else if (offset > 0) {
    // A page past the last match carries no count.
    auto total = detail::count_rows(conn, "SELECT COUNT(*) AS n" + from, where.values);
    if (!total) return std::nullopt;
    found.total = *total;
  }
  if (page->empty()) return found;

  std::string ids;
  std::vector<db::SqlValue> id_values;
  for (const IdAndTotal& row : *page) {
    ids += ids.empty() ? "?" : ", ?";
    id_values.emplace_back(row.id);
  }
  auto rows = detail::invoice_rows(conn,
                                   "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don WHERE id IN (" +
                                       ids + ")" + std::string(detail::kNewestFirst),
                                   id_values);
  if (!rows) return std::nullopt;
  found.items = std::move(*rows);
  return found;
}

}  // namespace

std::vector<std::string> tach_tu_khoa_fts(std::string_view query) {
  std::vector<std::string> out;
  std::vector<std::string_view> words = split_unicode_space(query);
  if (words.size() > kMaxWords) words.resize(kMaxWords);
  for (std::string_view word : words) {
    std::string cleaned = to_lower_full(keep_unicode_alphanumeric(word));
    if (cleaned.size() >= 2) out.push_back(std::move(cleaned));
  }
  return out;
}

std::string tao_truy_van_fts_hoa_don(std::string_view query) {
  std::string out;
  for (const std::string& word : tach_tu_khoa_fts(query)) {
    if (!out.empty()) out += ' ';
    out += word;
    out += '*';
  }
  return out;
}

Result<TrangHoaDon> tim_kiem_hoa_don(db::Pool& pool, const SearchHoaDonParams& params) {
  TrangHoaDon out;
  out.page = params.page && *params.page >= 2 ? *params.page : 1;
  out.page_size = params.page_size ? std::clamp<int64_t>(*params.page_size, 10, 200) : 50;
  const int64_t offset = detail::page_offset(out.page, out.page_size);
  const std::string loai = params.loai.value_or("ca_hai");
  const std::string tu_ngay = params.tu_ngay.value_or("2000-01-01");
  const std::string den_ngay = params.den_ngay.value_or("2099-12-31");

  const std::string expression = tao_truy_van_fts_hoa_don(params.query);
  if (expression.empty()) return out;

  auto conn = pool.acquire();
  if (!conn) return conn.err();

  // The full-text route. Any of its reads failing (a damaged or missing index) only switches to the substring route.
  if (auto found = full_text_page(**conn, expression, params.mst, loai, tu_ngay, den_ngay, out.page_size, offset)) {
    out.total = found->total;
    out.items = std::move(found->items);
    return out;
  }

  // The substring route over the seven indexed columns; "%" and "_" in the query act as wildcards.
  const std::string pattern = "%" + std::string(trim_unicode_space(params.query)) + "%";
  detail::Filter where;
  detail::add_company_and_direction(where, "", params.mst, loai);
  detail::add_window_or_undated(where, "", tu_ngay, den_ngay);
  where.add(
      "so_hd LIKE ? OR ky_hieu_hd LIKE ? OR ma_cqt LIKE ? OR mst_nguoi_ban LIKE ? OR ten_nguoi_ban LIKE ? OR "
      "mst_nguoi_mua LIKE ? OR ten_nguoi_mua LIKE ?",
      pattern, pattern, pattern, pattern, pattern, pattern, pattern);
  auto total = detail::count_rows(**conn, "SELECT COUNT(*) AS n FROM hoa_don" + where.sql, where.values);
  if (!total) return total.err();
  where.values.emplace_back(out.page_size);
  where.values.emplace_back(offset);
  auto rows = detail::invoice_rows(**conn,
                                   "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don" + where.sql +
                                       std::string(detail::kNewestFirst) + " LIMIT ? OFFSET ?",
                                   where.values);
  if (!rows) return rows.err();
  out.total = *total;
  out.items = std::move(*rows);
  return out;
}

}  // namespace sokara::invoices
