#include "books/ledger_reads.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "books/journal_totals.h"
#include "core/dates.h"
#include "core/json.h"
#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

Result<std::vector<std::string>> accounts_at_or_below(db::Connection& conn, bool debit, const std::string& mst,
                                                      const std::string& tai_khoan) {
  std::vector<std::string> out{tai_khoan};
  if (tai_khoan.empty()) return out;
  auto next = conn.prepare(debit ? "SELECT tk_no FROM but_toan INDEXED BY idx_buttoan_mst_no_ngay"
                                   " WHERE mst_cty = ?1 AND tk_no > ?2 ORDER BY tk_no LIMIT 1"
                                 : "SELECT tk_co FROM but_toan INDEXED BY idx_buttoan_mst_co_ngay"
                                   " WHERE mst_cty = ?1 AND tk_co > ?2 ORDER BY tk_co LIMIT 1");
  if (!next) return next.err();
  for (;;) {
    next->reset();
    if (auto st = next->bind_all(mst, out.back()); !st) return st.err();
    auto row = next->step();
    if (!row) return row.err();
    // Texts sort before anything that is not one, so the first that is not a text ends the accounts.
    if (!*row || next->column_type(0) != db::ColumnType::text) break;
    const std::string_view found = next->column_text_view(0);
    if (!found.starts_with(tai_khoan)) break;
    out.emplace_back(found);
  }
  return out;
}

Status read_side_lines(db::Connection& conn, bool debit, const std::string& mst, const std::string& tai_khoan,
                       const CopiedDates& dates, std::vector<SideLine>& out) {
  // One statement per side and kind of end, kept by the connection: a ledger reads each account in several spans.
  static constexpr std::string_view kStatements[2][2] = {
      {"SELECT chung_tu_id, id, ngay_chung_tu, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_co_ngay"
       " WHERE mst_cty = ?1 AND tk_co = ?2 AND ngay_chung_tu >= ?3 AND ngay_chung_tu < ?4 AND tk_no IS NOT ?2"
       " ORDER BY ngay_chung_tu, chung_tu_id",
       "SELECT chung_tu_id, id, ngay_chung_tu, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_co_ngay"
       " WHERE mst_cty = ?1 AND tk_co = ?2 AND ngay_chung_tu >= ?3 AND ngay_chung_tu <= ?4 AND tk_no IS NOT ?2"
       " ORDER BY ngay_chung_tu, chung_tu_id"},
      {"SELECT chung_tu_id, id, ngay_chung_tu, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_no_ngay"
       " WHERE mst_cty = ?1 AND tk_no = ?2 AND ngay_chung_tu >= ?3 AND ngay_chung_tu < ?4"
       " ORDER BY ngay_chung_tu, chung_tu_id",
       "SELECT chung_tu_id, id, ngay_chung_tu, so_tien, dien_giai FROM but_toan INDEXED BY idx_buttoan_mst_no_ngay"
       " WHERE mst_cty = ?1 AND tk_no = ?2 AND ngay_chung_tu >= ?3 AND ngay_chung_tu <= ?4"
       " ORDER BY ngay_chung_tu, chung_tu_id"}};
  auto lines = conn.prepare_cached(kStatements[debit ? 1 : 0][dates.to_included ? 1 : 0]);
  if (!lines) return lines.err();
  db::Statement& stmt = **lines;
  if (auto st = stmt.bind_all(mst, tai_khoan, dates.from, dates.to); !st) return st;
  for (;;) {
    auto row = stmt.step();
    if (!row) {
      stmt.reset();
      return row.err();
    }
    if (!*row) break;
    // Only an integer id can name a voucher.
    if (stmt.column_type(0) != db::ColumnType::integer) continue;
    const db::ColumnType amount = stmt.column_type(3);
    const db::ColumnType description = stmt.column_type(4);
    SideLine& line = out.emplace_back();
    line.voucher_id = stmt.column_int64(0);
    line.line_id = stmt.column_int64(1);
    line.copied_date = stmt.column_text_view(2);
    line.so_tien = amount == db::ColumnType::integer || amount == db::ColumnType::real ? stmt.column_double(3) : 0.0;
    line.own_dien_giai = description != db::ColumnType::null;
    if (description == db::ColumnType::text) line.dien_giai.emplace(stmt.column_text_view(4));
    line.tai_khoan = &tai_khoan;
  }
  stmt.reset();
  return {};
}

Status read_voucher_heads(db::Connection& conn, const std::vector<int64_t>& ids, size_t first, size_t last,
                          std::vector<VoucherHead>& out) {
  const std::string list = db::id_array(std::span(ids).subspan(first, last - first));
  // Kept by the connection: a long ledger reads its vouchers in several runs.
  auto cached = conn.prepare_cached(
      "SELECT c.id, c.ngay_ct, c.so_ct, c.dien_giai FROM json_each(?1) j JOIN chung_tu c ON c.id = j.value");
  if (!cached) return cached.err();
  db::Statement* heads = *cached;
  // The statement is left reset whichever way this ends, for its next use.
  struct Reset {
    db::Statement* stmt;
    ~Reset() { stmt->reset(); }
  } reset{heads};
  if (auto st = heads->bind_all(list); !st) return st;
  const auto begin = ids.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = ids.begin() + static_cast<std::ptrdiff_t>(last);
  const auto text_or_none = [&](int column, std::optional<std::string>& into) {
    if (heads->column_type(column) == db::ColumnType::text) into.emplace(heads->column_text_view(column));
  };
  for (auto at = begin;;) {
    auto row = heads->step();
    if (!row) return row.err();
    if (!*row) break;
    // The heads come in the order of the ids, so the next one is almost always where the last one left off.
    const int64_t id = heads->column_int64(0);
    if (at == end || *at != id) at = std::lower_bound(begin, end, id);
    if (at == end || *at != id) continue;
    VoucherHead& head = out[static_cast<size_t>(at - ids.begin())];
    head.found = true;
    text_or_none(1, head.ngay_ct);
    if (heads->column_type(2) == db::ColumnType::text) head.so_ct = heads->column_text_view(2);
    text_or_none(3, head.dien_giai);
    ++at;
  }
  return {};
}

namespace {

// A journal row of the lines of ?1 whose voucher's date lies from ?2 to ?3 and that carry an account on either side,
// by voucher date, voucher and line; the tail picks the vouchers.
constexpr std::string_view kJournalHead =
    "SELECT ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, ct.loai_ct AS loai_ct, bt.tk_no AS tk_no, bt.tk_co AS tk_co,"
    " bt.so_tien AS so_tien, COALESCE(bt.dien_giai, ct.dien_giai) AS dien_giai";
constexpr std::string_view kJournalLines =
    " AND ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3 AND bt.mst_cty = ?1 AND (bt.tk_no IS NOT NULL OR bt.tk_co IS NOT NULL)"
    " ORDER BY ct.ngay_ct, ct.id, bt.id";

std::string journal_statement(std::string_view vouchers) {
  return std::string(kJournalHead).append(vouchers).append(kJournalLines);
}

}  // namespace

// The lines are found from the vouchers of the period: the day totals name the companies whose vouchers of those
// days hold lines of `mst` (almost always `mst` alone), and the vouchers of each such company in the range are read
// from its index by date, in the journal's order, with their lines by voucher. The voucher's own date decides, as
// in the plain join of lines and vouchers, so the rows are the plain join's. Ends that are not dates (which the
// store may compare as numbers) are read by that plain join itself.
Result<std::vector<DongNhatKy>> journal_rows(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                             const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  if (!is_iso_date(tu_ngay) || !is_iso_date(den_ngay)) {
    return db::query_all_tolerant<DongNhatKy>(
        **conn, journal_statement(" FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE true"), mst,
        tu_ngay, den_ngay);
  }
  // The companies and the lines as one state of the store.
  auto snapshot = db::Transaction::begin(**conn);
  if (!snapshot) return snapshot.err();
  auto companies = voucher_companies_of_lines(**conn, mst, tu_ngay, den_ngay);
  if (!companies) return companies.err();
  // A period without lines is still read from the company's own vouchers (an empty range of their index), so that
  // vouchers or lines that cannot be read fail the journal rather than give it no rows.
  if (companies->empty()) companies->push_back(mst);
  if (companies->size() == 1) {
    return db::query_all_tolerant<DongNhatKy>(
        **conn,
        journal_statement(" FROM chung_tu ct INDEXED BY idx_chungtu_mst_ngay JOIN but_toan bt ON bt.chung_tu_id = ct.id"
                          " WHERE ct.mst_cty = ?4"),
        mst, tu_ngay, den_ngay, companies->front());
  }
  return db::query_all_tolerant<DongNhatKy>(
      **conn,
      journal_statement(" FROM chung_tu ct JOIN but_toan bt ON bt.chung_tu_id = ct.id"
                        " WHERE ct.mst_cty IN (SELECT value FROM json_each(?4))"),
      mst, tu_ngay, den_ngay, write_json(Json(*companies)));
}

Result<std::vector<SoDuDoiTuong>> partner_sums(db::Pool& pool, const std::string& mst, const std::string& tai_khoan) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  constexpr std::string_view sql =
      "SELECT dt.ma_dt AS ma_dt, dt.ten AS ten, SUM(CASE WHEN bt.tk_no = ? THEN bt.so_tien ELSE 0 END) as phat_sinh_no,"
      " SUM(CASE WHEN bt.tk_co = ? THEN bt.so_tien ELSE 0 END) as phat_sinh_co, 0.0 as con_lai"
      " FROM but_toan bt JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id WHERE bt.mst_cty = ?"
      " AND (bt.tk_no = ? OR bt.tk_co = ?) GROUP BY dt.id ORDER BY dt.ten";
  return db::query_all_tolerant<SoDuDoiTuong>(**conn, sql, tai_khoan, tai_khoan, mst, tai_khoan, tai_khoan);
}

Result<std::vector<NumberedVoucher>> vouchers_with_fractions(db::Connection& conn, const std::string& mst,
                                                             const std::string& tu_ngay, const std::string& den_ngay,
                                                             const std::string& account, const std::string& other,
                                                             int most) {
  auto stmt = conn.prepare(
      "SELECT DISTINCT ct.id, ct.so_ct, ct.ngay_ct, ct.dien_giai FROM but_toan bt JOIN chung_tu ct ON ct.id = "
      "bt.chung_tu_id"
      " WHERE ct.mst_cty = ?1 AND ct.ngay_ct >= ?2 AND ct.ngay_ct <= ?3 AND (bt.tk_no IN (?4, ?5)"
      " OR bt.tk_co IN (?4, ?5)) AND bt.so_tien <> ROUND(bt.so_tien) ORDER BY ct.ngay_ct, ct.id LIMIT ?6");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst, tu_ngay, den_ngay, account, other, int64_t{most}); !st) return st.err();
  std::vector<NumberedVoucher> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) return out;
    out.push_back(
        NumberedVoucher{stmt->column_int64(0), stmt->column_text(1), stmt->column_text(2), stmt->column_text(3)});
  }
}

}  // namespace sokara::books
