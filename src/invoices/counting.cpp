#include "invoices/counting.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <vector>

namespace sokara::invoices {

namespace {

// The stored statuses of invoices that no longer stand.
constexpr std::array<std::string_view, 2> kCancelled{"Hóa đơn đã bị hủy", "Bị hủy"};
constexpr std::array<std::string_view, 1> kReplaced{"Hóa đơn đã bị thay thế"};

template <std::size_t N>
std::string sql_list(const std::array<std::string_view, N>& texts) {
  std::vector<std::string> quoted;
  for (std::string_view t : texts) quoted.push_back(fmt::format("'{}'", t));
  return fmt::format("({})", fmt::join(quoted, ", "));
}

std::string status_column(std::string_view alias) {
  return alias.empty() ? std::string("trang_thai") : fmt::format("{}.trang_thai", alias);
}

}  // namespace

Standing standing_of(std::string_view trang_thai) {
  for (std::string_view t : kCancelled) {
    if (trang_thai == t) return Standing::Cancelled;
  }
  for (std::string_view t : kReplaced) {
    if (trang_thai == t) return Standing::Replaced;
  }
  return Standing::Counts;
}

std::string counted_condition(std::string_view alias) {
  return fmt::format("COALESCE({}, '') NOT IN {}", status_column(alias),
                     sql_list(std::array<std::string_view, 3>{kCancelled[0], kCancelled[1], kReplaced[0]}));
}

std::string left_out_text(const LeftOut& left_out) {
  if (left_out.total() == 0) return {};
  std::vector<std::string> reasons;
  if (left_out.cancelled > 0) reasons.push_back(fmt::format("{} hóa đơn đã bị hủy", left_out.cancelled));
  if (left_out.replaced > 0) reasons.push_back(fmt::format("{} hóa đơn đã bị thay thế", left_out.replaced));
  return fmt::format("Bỏ qua {} hóa đơn không còn hiệu lực: {}", left_out.total(), fmt::join(reasons, ", "));
}

std::optional<std::string> with_left_out(std::optional<std::string> text, const LeftOut& left_out) {
  std::string note = left_out_text(left_out);
  if (text && !text->empty() && !note.empty()) return *text + "; " + note;
  if (text && !text->empty()) return text;
  if (!note.empty()) return note;
  return std::nullopt;
}

Result<LeftOut> count_left_out(db::Connection& conn, std::string_view mst, const InvoiceScope& scope) {
  static const std::string sql = fmt::format(
      "SELECT TOTAL(trang_thai IN {}), TOTAL(trang_thai IN {}) FROM hoa_don WHERE mst_cty = ?1"
      " AND (?2 IS NULL OR chieu = ?2) AND (?3 IS NULL OR ngay_hd >= ?3) AND (?4 IS NULL OR ngay_hd <= ?4)"
      " AND (?5 IS NULL OR id IN (SELECT value FROM json_each(?5)))"
      " AND (?6 IS NULL OR mst_nguoi_ban = ?6 OR mst_nguoi_mua = ?6)",
      sql_list(kCancelled), sql_list(kReplaced));
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  std::optional<std::string> ids;
  if (scope.ids && !scope.ids->empty()) ids = db::id_array(*scope.ids);
  if (auto st = stmt->bind_all(mst, scope.chieu, scope.tu_ngay, scope.den_ngay, ids, scope.mst_doi_tac); !st)
    return st.err();
  auto row = stmt->step();
  if (!row) return row.err();
  LeftOut out;
  if (*row) {
    out.cancelled = static_cast<int64_t>(stmt->column_double(0));
    out.replaced = static_cast<int64_t>(stmt->column_double(1));
  }
  return out;
}

Result<LeftOut> count_left_out(db::Pool& pool, std::string_view mst, const InvoiceScope& scope) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return count_left_out(**conn, mst, scope);
}

}  // namespace sokara::invoices
