/*
 * Decides from the stored status text whether an invoice counts, and reports those that do not.
 * The same two constant lists feed the C++ test (standing_of) and the SQL ones (counted_condition
 * and the totals), so both sides agree on the texts. count_uncounted first totals the cancelled
 * and replaced invoices of a scope, then has read_uncounted list them if there are some; both
 * queries take their WHERE from scope_condition and their values from bind_scope. left_out_text
 * and with_left_out turn the result into a note.
 */
#include "invoices/counting.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <vector>

namespace sokara::invoices {

namespace {

// The stored statuses of invoices that no longer stand.
constexpr std::array<std::string_view, 2> kCancelled{"Hóa đơn đã bị hủy", "Bị hủy"};
constexpr std::array<std::string_view, 1> kReplaced{"Hóa đơn đã bị thay thế"};

// Texts are put between quotes as they stand, so they must hold no single quote. kReplaced gives
// ('Hóa đơn đã bị thay thế').
template <std::size_t N>
std::string sql_list(const std::array<std::string_view, N>& texts) {
  std::vector<std::string> quoted;
  for (std::string_view t : texts) quoted.push_back(fmt::format("'{}'", t));
  return fmt::format("({})", fmt::join(quoted, ", "));
}

std::string status_column(std::string_view alias) {
  return alias.empty() ? std::string("trang_thai") : fmt::format("{}.trang_thai", alias);
}

// The condition of a scope on the invoices under `alias` (followed by a dot), with the parameters ?1 (the company) to
// ?6 (the partner's tax code) in the order of bind_scope.
std::string scope_condition(std::string_view alias) {
  // An absent filter arrives as NULL, and its IS NULL test then switches the clause off. The
  // numbered parameters let one bound value serve each place that names it.
  return fmt::format(
      "{0}mst_cty = ?1 AND (?2 IS NULL OR {0}chieu = ?2) AND (?3 IS NULL OR {0}ngay_hd >= ?3)"
      " AND (?4 IS NULL OR {0}ngay_hd <= ?4) AND (?5 IS NULL OR {0}id IN (SELECT value FROM json_each(?5)))"
      " AND (?6 IS NULL OR {0}mst_nguoi_ban = ?6 OR {0}mst_nguoi_mua = ?6)",
      alias);
}

Status bind_scope(db::Statement& stmt, std::string_view mst, const InvoiceScope& scope) {
  std::optional<std::string> ids;
  // An empty id list is bound as NULL, like an absent one, and so means no id filter rather than
  // no invoices. The ids travel as one JSON array, which keeps the SQL text the same for every
  // list length.
  if (scope.ids && !scope.ids->empty()) ids = db::id_array(*scope.ids);
  return stmt.bind_all(mst, scope.chieu, scope.tu_ngay, scope.den_ngay, ids, scope.mst_doi_tac);
}

// The uncounted invoices of `scope`, into `out`.
Status read_uncounted(db::Connection& conn, std::string_view mst, const InvoiceScope& scope, LeftOut& out) {
  static const std::string sql =
      fmt::format("SELECT h.id, h.ky_hieu_hd, h.so_hd FROM hoa_don h WHERE {} AND NOT ({}) ORDER BY h.id",
                  scope_condition("h."), counted_condition("h"));
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto st = bind_scope(*stmt, mst, scope); !st) return st;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) return {};
    out.invoices.push_back(UncountedInvoice{stmt->column_int64(0), stmt->column_text(1), stmt->column_text(2)});
  }
}

}  // namespace

// The comparison is exact: an empty, unknown or differently spelled status counts.
Standing standing_of(std::string_view trang_thai) {
  for (std::string_view t : kCancelled) {
    if (trang_thai == t) return Standing::Cancelled;
  }
  for (std::string_view t : kReplaced) {
    if (trang_thai == t) return Standing::Replaced;
  }
  return Standing::Counts;
}

std::string_view standing_text(Standing standing) {
  switch (standing) {
    case Standing::Cancelled:
      return "đã bị hủy";
    case Standing::Replaced:
      return "đã bị thay thế";
    case Standing::Counts:
      break;
  }
  return "";
}

// Without COALESCE a NULL status would make NOT IN yield NULL, and WHERE would drop the invoice.
// The list names its elements one by one, so a text added to kCancelled or kReplaced has to be
// added here too.
std::string counted_condition(std::string_view alias) {
  return fmt::format("COALESCE({}, '') NOT IN {}", status_column(alias),
                     sql_list(std::array<std::string_view, 3>{kCancelled[0], kCancelled[1], kReplaced[0]}));
}

Result<std::optional<Standing>> stored_standing(db::Connection& conn, std::string_view mst, int64_t id) {
  auto stmt = conn.prepare_cached("SELECT COALESCE(trang_thai, '') FROM hoa_don WHERE id = ?1 AND mst_cty = ?2");
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(id, mst); !st) return st.err();
  auto row = (*stmt)->step();
  std::optional<Standing> out;
  if (row && *row) out = standing_of((*stmt)->column_text_view(0));
  (*stmt)->reset();
  // The step's error is looked at only after the reset, so a failed step also leaves the cached
  // statement reset.
  if (!row) return row.err();
  return out;
}

std::string left_out_text(const LeftOut& left_out) {
  // The counts alone decide: with both at zero the note is empty even if hand_vouchers is not.
  if (left_out.total() == 0) return {};
  std::vector<std::string> reasons;
  if (left_out.cancelled > 0) reasons.push_back(fmt::format("{} hóa đơn đã bị hủy", left_out.cancelled));
  if (left_out.replaced > 0) reasons.push_back(fmt::format("{} hóa đơn đã bị thay thế", left_out.replaced));
  std::string text =
      fmt::format("Bỏ qua {} hóa đơn không còn hiệu lực: {}", left_out.total(), fmt::join(reasons, ", "));
  if (!left_out.hand_vouchers.empty()) {
    // With 7 vouchers, 5 are named and the text ends in "và 2 chứng từ khác"; with 5 or fewer that
    // ending is left out.
    const std::size_t shown = std::min(left_out.hand_vouchers.size(), kShownVouchers);
    text += fmt::format("; chứng từ nhập tay còn ghi sổ hóa đơn không còn hiệu lực, cần kiểm tra: {}",
                        fmt::join(left_out.hand_vouchers.begin(), left_out.hand_vouchers.begin() + shown, ", "));
    if (left_out.hand_vouchers.size() > shown) {
      text += fmt::format(" và {} chứng từ khác", left_out.hand_vouchers.size() - shown);
    }
  }
  return text;
}

std::optional<std::string> with_left_out(std::optional<std::string> text, const LeftOut& left_out) {
  std::string note = left_out_text(left_out);
  if (text && !text->empty() && !note.empty()) return *text + "; " + note;
  if (text && !text->empty()) return text;
  if (!note.empty()) return note;
  return std::nullopt;
}

Result<LeftOut> count_uncounted(db::Connection& conn, std::string_view mst, const InvoiceScope& scope) {
  // TOTAL adds the 1 or 0 of each IN test, skips the NULL that a NULL status gives, and yields 0.0
  // over no rows where SUM would yield NULL. Statuses "Bị hủy", NULL and "Hợp lệ" make 1.0
  // cancelled. It returns a floating-point number, hence column_double and the casts.
  static const std::string sql =
      fmt::format("SELECT TOTAL(trang_thai IN {}), TOTAL(trang_thai IN {}) FROM hoa_don WHERE {}", sql_list(kCancelled),
                  sql_list(kReplaced), scope_condition(""));
  LeftOut out;
  {
    auto stmt = conn.prepare(sql);
    if (!stmt) return stmt.err();
    if (auto st = bind_scope(*stmt, mst, scope); !st) return st.err();
    auto row = stmt->step();
    if (!row) return row.err();
    if (*row) {
      out.cancelled = static_cast<int64_t>(stmt->column_double(0));
      out.replaced = static_cast<int64_t>(stmt->column_double(1));
    }
  }
  // The second query runs only when something was left out.
  if (out.total() > 0) {
    if (auto st = read_uncounted(conn, mst, scope, out); !st) return st.err();
  }
  return out;
}

Result<LeftOut> count_uncounted(db::Pool& pool, std::string_view mst, const InvoiceScope& scope) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return count_uncounted(**conn, mst, scope);
}

}  // namespace sokara::invoices
