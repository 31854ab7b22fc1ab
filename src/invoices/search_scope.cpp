#include "invoices/search_scope.h"

#include <algorithm>

#include "core/digest.h"
#include "db/rows.h"

namespace sokara::invoices::detail {

namespace {

enum class Walk { ended, stopped, over_budget, failed };

// Steps through the ids that `sql` reads, handing each to `take` until it answers false (stopped) or the ids end;
// each id read spends one of `budget`, and a walk that runs out of it ends over budget.
template <class Take>
Walk walk_ids(db::Connection& conn, const std::string& sql, const std::vector<db::SqlValue>& values, int64_t& budget,
              Take&& take) {
  auto stmt = conn.prepare(sql);
  if (!stmt || !stmt->bind_list(values)) return Walk::failed;
  for (;;) {
    auto row = stmt->step();
    if (!row) return Walk::failed;
    if (!*row) return Walk::ended;
    if (--budget < 0) return Walk::over_budget;
    if (stmt->column_type(0) != db::ColumnType::integer) return Walk::failed;
    if (!take(stmt->column_int64(0))) return Walk::stopped;
  }
}

// The walks over one company's (and direction's) invoices, along the index that orders them as the search does.
struct ScopeWalks {
  std::string from;                 // "SELECT id FROM hoa_don INDEXED BY … WHERE mst_cty = ? [AND chieu = ?]"
  std::vector<db::SqlValue> scope;  // the values of `from`

  std::vector<db::SqlValue> with(std::initializer_list<const std::string*> more) const {
    std::vector<db::SqlValue> values = scope;
    for (const std::string* v : more) values.emplace_back(*v);
    return values;
  }
};

// The page walk: the scope's invoices dated in the window, newest first, then the undated ones, by descending id;
// each match met is counted in `seen`, and those from `offset` on fill `page` up to `page_size`. Stops early once
// `stop_after` matches were met and the page is full or every match has been met (stop_after < 0: never).
Walk walk_window(db::Connection& conn, const ScopeWalks& walks, const std::vector<int64_t>& matches,
                 const std::string& tu_ngay, const std::string& den_ngay, int64_t page_size, int64_t offset,
                 int64_t stop_after, int64_t& budget, int64_t& seen, std::vector<int64_t>& page) {
  auto take = [&](int64_t id) {
    if (!std::binary_search(matches.begin(), matches.end(), id)) return true;
    if (seen >= offset && static_cast<int64_t>(page.size()) < page_size) page.push_back(id);
    ++seen;
    if (stop_after < 0) return true;
    return seen < stop_after && static_cast<int64_t>(page.size()) < page_size;
  };
  const Walk dated = walk_ids(conn, walks.from + " AND ngay_hd >= ? AND ngay_hd <= ? ORDER BY ngay_hd DESC, id DESC",
                              walks.with({&tu_ngay, &den_ngay}), budget, take);
  if (dated != Walk::ended) return dated;
  return walk_ids(conn, walks.from + " AND ngay_hd IS NULL ORDER BY id DESC", walks.with({}), budget, take);
}

}  // namespace

std::string invoice_scope_word(const std::string& mst, const std::string& loai) {
  std::string word = "c" + to_hex(mst);
  if (loai == "ca_hai") return word;
  if (loai == "ban_ra") return word + "hb";
  if (loai == "mua_vao") return word + "hm";
  return word + "hx" + to_hex(loai);
}

std::string scoped_expression(const std::string& expression, const std::string& mst, const std::string& loai,
                              bool narrow) {
  std::string out =
      "{so_hd ky_hieu_hd ma_cqt mst_nguoi_ban ten_nguoi_ban mst_nguoi_mua ten_nguoi_mua} : (" + expression + ")";
  if (narrow) out += " AND pham_vi : \"" + invoice_scope_word(mst, loai) + "\"";
  return out;
}

std::optional<bool> company_alone(db::Connection& conn, const std::string& mst) {
  auto stmt = conn.prepare(
      "SELECT NOT EXISTS (SELECT 1 FROM hoa_don WHERE mst_cty < ?1) AND NOT EXISTS (SELECT 1 FROM hoa_don WHERE "
      "mst_cty > ?1)");
  if (!stmt || !stmt->bind_all(mst)) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->column_int64(0) != 0;
}

std::optional<CountedPage> walk_scoped_matches(db::Connection& conn, const std::string& scoped, const std::string& mst,
                                               const std::string& loai, const std::string& tu_ngay,
                                               const std::string& den_ngay, int64_t page_size, int64_t offset,
                                               const WalkLimits& limits) {
  // The matches' ids, ascending.
  std::vector<int64_t> matches;
  {
    auto stmt = conn.prepare("SELECT rowid FROM hoa_don_fts WHERE hoa_don_fts MATCH ? ORDER BY rowid");
    if (!stmt || !stmt->bind_all(scoped)) return std::nullopt;
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::nullopt;
      if (!*row) break;
      matches.push_back(stmt->column_int64(0));
    }
  }
  if (static_cast<int64_t>(matches.size()) < limits.fewest_matches) return std::nullopt;
  const auto m = static_cast<int64_t>(matches.size());

  ScopeWalks walks;
  if (loai == "ca_hai") {
    walks.from = "SELECT id FROM hoa_don INDEXED BY idx_hoa_don_mst_ngay_id WHERE mst_cty = ?";
    walks.scope = {db::SqlValue(mst)};
  } else {
    walks.from = "SELECT id FROM hoa_don INDEXED BY idx_hoa_don_mst_chieu_ngay_id WHERE mst_cty = ? AND chieu = ?";
    walks.scope = {db::SqlValue(mst), db::SqlValue(loai)};
  }

  CountedPage out;
  // First the matches dated outside the window (below it, then above it and not below), which are few when the
  // window is wide; then the page, which a wide window fills after few entries.
  int64_t budget = limits.outside_entries_per_match * m;
  int64_t outside = 0;
  auto count_outside = [&](int64_t id) {
    if (std::binary_search(matches.begin(), matches.end(), id)) ++outside;
    return true;
  };
  Walk walked = walk_ids(conn, walks.from + " AND ngay_hd < ?", walks.with({&tu_ngay}), budget, count_outside);
  if (walked == Walk::ended) {
    walked = walk_ids(conn, walks.from + " AND ngay_hd > ? AND ngay_hd >= ?", walks.with({&den_ngay, &tu_ngay}), budget,
                      count_outside);
  }
  if (walked == Walk::failed) return std::nullopt;
  if (walked == Walk::ended) {
    out.total = m - outside;
    if (offset >= out.total) return out;
    int64_t seen = 0;
    budget = limits.window_entries_per_match * m;
    const Walk paged =
        walk_window(conn, walks, matches, tu_ngay, den_ngay, page_size, offset, out.total, budget, seen, out.ids);
    if (paged == Walk::failed || paged == Walk::over_budget) return std::nullopt;
    // A walk to the end that met fewer matches than were counted (an entry whose row is gone) is not trusted.
    if (paged == Walk::ended && seen != out.total) return std::nullopt;
    return out;
  }

  // A narrow window: every match inside it is met and counted on the one walk that also gives the page.
  budget = limits.window_entries_per_match * m;
  int64_t seen = 0;
  const Walk whole = walk_window(conn, walks, matches, tu_ngay, den_ngay, page_size, offset, -1, budget, seen, out.ids);
  if (whole != Walk::ended) return std::nullopt;
  out.total = seen;
  return out;
}

}  // namespace sokara::invoices::detail
