#include "book_reports/ledgers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "books/journal_totals.h"
#include "core/dates.h"
#include "core/json.h"
#include "db/reads_in_parts.h"
#include "db/sqlite.h"
#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

// A text column as the tolerant reading gives it: a text, or none for anything else.
std::optional<std::string> text_or_none(const db::Statement& stmt, int column) {
  if (stmt.column_type(column) != db::ColumnType::text) return std::nullopt;
  return std::string(stmt.column_text_view(column));
}

// A line of the ledger as its side's index gives it: its voucher's id, its own, the index's copy of its voucher's
// date, its amount, its own description and the account of that side (the ledger's or one below it).
struct SideLine {
  int64_t voucher_id = 0;
  int64_t line_id = 0;
  std::string copied_date;
  double so_tien = 0;
  bool own_dien_giai = false;  // false: the voucher's (the line's is NULL)
  std::optional<std::string> dien_giai;
  const std::string* tai_khoan = nullptr;
};

// The accounts that stand on one side of the company's lines and are `tai_khoan` or below it (their number begins
// with it and is longer), `tai_khoan` itself first, the rest in ascending order; each found by one seek of that
// side's index. Nothing falls under the empty number.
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

// The lines of one side of the account within the range, read from that side's index by the line's copy of its
// voucher's date, in the index's order of that copy and the voucher's id, appended to `out`. `debit` picks the
// index of the debit side; the credit side leaves out the lines that also debit the account (they count as debits).
Status read_side(db::Connection& conn, bool debit, const std::string& mst, const std::string& tai_khoan,
                 const std::string& tu_ngay, const std::string& den_ngay, std::vector<SideLine>& out) {
  auto lines = conn.prepare(debit ? "SELECT chung_tu_id, id, ngay_chung_tu, so_tien, dien_giai FROM but_toan INDEXED BY"
                                    " idx_buttoan_mst_no_ngay WHERE mst_cty = ?1 AND tk_no = ?2 AND ngay_chung_tu >= ?3"
                                    " AND ngay_chung_tu <= ?4 ORDER BY ngay_chung_tu, chung_tu_id"
                                  : "SELECT chung_tu_id, id, ngay_chung_tu, so_tien, dien_giai FROM but_toan INDEXED BY"
                                    " idx_buttoan_mst_co_ngay WHERE mst_cty = ?1 AND tk_co = ?2 AND ngay_chung_tu >= ?3"
                                    " AND ngay_chung_tu <= ?4 AND tk_no IS NOT ?2 ORDER BY ngay_chung_tu, chung_tu_id");
  if (!lines) return lines.err();
  if (auto st = lines->bind_all(mst, tai_khoan, tu_ngay, den_ngay); !st) return st;
  for (;;) {
    auto row = lines->step();
    if (!row) return row.err();
    if (!*row) break;
    // Only an integer id can name a voucher.
    if (lines->column_type(0) != db::ColumnType::integer) continue;
    const db::ColumnType amount = lines->column_type(3);
    out.push_back(
        SideLine{lines->column_int64(0), lines->column_int64(1), std::string(lines->column_text_view(2)),
                 amount == db::ColumnType::integer || amount == db::ColumnType::real ? lines->column_double(3) : 0.0,
                 lines->column_type(4) != db::ColumnType::null, text_or_none(*lines, 4), &tai_khoan});
  }
  return {};
}

// What the ledger shows of a voucher: its date (which decides), number and description.
struct VoucherHead {
  bool found = false;
  std::optional<std::string> ngay_ct;  // none: not a text, so within no range of dates
  std::string so_ct;
  std::optional<std::string> dien_giai;
};

// The heads of the vouchers ids[first, last) (ascending, each once) into heads[first, last), read along their table
// in that order; a voucher that is not there stays not found.
Status read_heads(db::Connection& conn, const std::vector<int64_t>& ids, size_t first, size_t last,
                  std::vector<VoucherHead>& out) {
  const std::string list = db::id_array(std::span(ids).subspan(first, last - first));
  auto heads = conn.prepare(
      "SELECT c.id, c.ngay_ct, c.so_ct, c.dien_giai FROM json_each(?1) j JOIN chung_tu c ON c.id = j.value");
  if (!heads) return heads.err();
  if (auto st = heads->bind_all(list); !st) return st;
  const auto begin = ids.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = ids.begin() + static_cast<std::ptrdiff_t>(last);
  for (;;) {
    auto row = heads->step();
    if (!row) return row.err();
    if (!*row) break;
    const auto at = std::lower_bound(begin, end, heads->column_int64(0));
    if (at == end || *at != heads->column_int64(0)) continue;
    out[static_cast<size_t>(at - ids.begin())] =
        VoucherHead{true, text_or_none(*heads, 1), text_or_none(*heads, 2).value_or(""), text_or_none(*heads, 3)};
  }
  return {};
}

// By the copy of the voucher's date, then the voucher's id, as both sides' indexes give their lines.
bool before_in_index(const SideLine& a, const SideLine& b) {
  if (const int by_date = a.copied_date.compare(b.copied_date); by_date != 0) return by_date < 0;
  return a.voucher_id < b.voucher_id;
}

// The lines of both sides within the range of the account and of every account below it, the two sides read at
// once, through a connection of its own when the pool has one at hand. Each side comes in the order of the copy of
// the voucher's date and the voucher, as one account's index gives it; `accounts` holds the accounts the lines
// point to.
Status read_account_lines(db::Pool& pool, db::Connection& own, db::Parts how, const std::string& mst,
                          const std::string& tai_khoan, const std::string& tu_ngay, const std::string& den_ngay,
                          std::vector<SideLine>& debits, std::vector<SideLine>& credits,
                          std::array<std::vector<std::string>, 2>& accounts) {
  return db::read_in_parts(
      pool, own, 2,
      [&](db::Connection& conn, size_t part) -> Status {
        const bool debit = part == 0;
        auto found = accounts_at_or_below(conn, debit, mst, tai_khoan);
        if (!found) return found.err();
        accounts[part] = std::move(*found);
        std::vector<SideLine>& side = debit ? debits : credits;
        side.clear();
        for (const std::string& account : accounts[part]) {
          const auto before = static_cast<std::ptrdiff_t>(side.size());
          if (auto st = read_side(conn, debit, mst, account, tu_ngay, den_ngay, side); !st) return st;
          // Each account's lines come in order: merged into the order of those read before.
          std::inplace_merge(side.begin(), side.begin() + before, side.end(), before_in_index);
        }
        return {};
      },
      how);
}

// A line in the ledger's order, with its side.
struct Placed {
  SideLine* line;
  bool debit;
};

// Both sides in the order of the copy of the voucher's date, the voucher and the line: the two are merged, then each
// voucher's few lines are put in the order of their ids.
std::vector<Placed> ledger_order(std::vector<SideLine>& debits, std::vector<SideLine>& credits) {
  std::vector<Placed> placed;
  placed.reserve(debits.size() + credits.size());
  size_t d = 0, c = 0;
  while (d < debits.size() || c < credits.size()) {
    const bool take_debit = c == credits.size() || (d < debits.size() && !before_in_index(credits[c], debits[d]));
    placed.push_back(take_debit ? Placed{&debits[d++], true} : Placed{&credits[c++], false});
  }
  for (size_t first = 0; first < placed.size();) {
    size_t end = first + 1;
    while (end < placed.size() && placed[end].line->voucher_id == placed[first].line->voucher_id &&
           placed[end].line->copied_date == placed[first].line->copied_date) {
      ++end;
    }
    if (end - first > 1) {
      // A line with both its accounts at or below the ledger's shows twice: its debit first.
      std::sort(placed.begin() + static_cast<std::ptrdiff_t>(first), placed.begin() + static_cast<std::ptrdiff_t>(end),
                [](const Placed& a, const Placed& b) {
                  return std::tie(a.line->line_id, b.debit) < std::tie(b.line->line_id, a.debit);
                });
    }
    first = end;
  }
  return placed;
}

// The heads of the vouchers `ids` (ascending, each once), one per id: in parts over the ids read at once, each
// through a connection of its own when the pool has one at hand, each part along the table.
Result<std::vector<VoucherHead>> read_voucher_heads(db::Pool& pool, db::Connection& own, db::Parts how,
                                                    const std::vector<int64_t>& ids) {
  constexpr size_t kVouchersPerPart = 1024;
  constexpr size_t kMostParts = 4;
  const size_t parts = std::clamp<size_t>(ids.size() / kVouchersPerPart, 1, kMostParts);
  std::vector<VoucherHead> heads(ids.size());
  auto st = db::read_in_parts(
      pool, own, parts,
      [&](db::Connection& conn, size_t part) {
        return read_heads(conn, ids, ids.size() * part / parts, ids.size() * (part + 1) / parts, heads);
      },
      how);
  if (!st) return st.err();
  return heads;
}

}  // namespace

// The rows are those of the plain join of lines and vouchers: the lines on the account whose voucher's own date is
// within the range, by voucher date, voucher and line. They are read from the range of each side's index by the
// line's copy of its voucher's date (the schema keeps the copy equal to the voucher's date, unconverted, and the ends
// are dates, so the index's range holds every line the voucher's date keeps); the two sides come in the order of
// that copy and the voucher, so merging them and ordering each voucher's few lines by id gives the ledger's order.
// The voucher's own date still decides: a line whose voucher is missing or dated out of the range is left out, and a
// copy that differs from its voucher's date only costs a sort by the voucher's date. The parts read side by side
// are one state of the store (db::read_one_state).
Result<AccountLedger> ke_toan_so_cai(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                                     const std::string& tu_ngay, const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The lines, their order and their vouchers, as one state of the store.
  std::vector<SideLine> debits, credits;
  std::array<std::vector<std::string>, 2> accounts;
  std::vector<Placed> placed;
  std::vector<int64_t> ids;
  std::vector<VoucherHead> heads;
  auto read = db::read_one_state(**conn, [&](db::Parts how) -> Status {
    if (auto st = read_account_lines(pool, **conn, how, mst, tai_khoan, tu_ngay, den_ngay, debits, credits, accounts);
        !st) {
      return st;
    }
    placed = ledger_order(debits, credits);
    ids.clear();
    ids.reserve(placed.size());
    for (const Placed& p : placed) ids.push_back(p.line->voucher_id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto found = read_voucher_heads(pool, **conn, how, ids);
    if (!found) return found.err();
    heads = std::move(*found);
    return {};
  });
  if (!read) return read.err();

  AccountLedger out;
  out.tai_khoan = tai_khoan;
  struct Shown {
    int64_t voucher_id;
    int64_t line_id;
    bool credit;
  };
  std::vector<Shown> shown;
  shown.reserve(placed.size());
  out.items.reserve(placed.size());
  bool copies_agree = true;
  for (const Placed& p : placed) {
    const VoucherHead& head =
        heads[static_cast<size_t>(std::lower_bound(ids.begin(), ids.end(), p.line->voucher_id) - ids.begin())];
    if (!head.found || !head.ngay_ct || *head.ngay_ct < tu_ngay || *head.ngay_ct > den_ngay) continue;
    copies_agree = copies_agree && *head.ngay_ct == p.line->copied_date;
    // A line on both sides counts as a debit.
    const double no = p.debit ? p.line->so_tien : 0;
    const double co = no == 0 ? p.line->so_tien : 0;
    out.items.push_back(LedgerRow{p.line->own_dien_giai ? std::move(p.line->dien_giai) : head.dien_giai, *head.ngay_ct,
                                  co, no, head.so_ct, *p.line->tai_khoan});
    shown.push_back(Shown{p.line->voucher_id, p.line->line_id, !p.debit});
  }
  if (!copies_agree) {
    // By voucher date, voucher and line, as SQLite orders them: every voucher date kept is a text within the
    // range's ends, and texts compare byte by byte.
    std::vector<size_t> by(out.items.size());
    for (size_t i = 0; i < by.size(); ++i) by[i] = i;
    std::sort(by.begin(), by.end(), [&](size_t a, size_t b) {
      if (const int by_date = out.items[a].ngay_ct.compare(out.items[b].ngay_ct); by_date != 0) return by_date < 0;
      return std::tie(shown[a].voucher_id, shown[a].line_id, shown[a].credit) <
             std::tie(shown[b].voucher_id, shown[b].line_id, shown[b].credit);
    });
    std::vector<LedgerRow> sorted;
    sorted.reserve(by.size());
    for (const size_t i : by) sorted.push_back(std::move(out.items[i]));
    out.items = std::move(sorted);
  }
  // Summed in the ledger's order, so the totals are those of its rows as shown, to the last bit.
  for (const LedgerRow& row : out.items) {
    out.tong_no += row.phat_sinh_no;
    out.tong_co += row.phat_sinh_co;
  }
  return out;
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
Result<std::vector<DongNhatKy>> lay_dong_so_nhat_ky(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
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
  auto companies = books::voucher_companies_of_lines(**conn, mst, tu_ngay, den_ngay);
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

Result<PartnerBalances> ke_toan_cong_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  constexpr std::string_view sql =
      "SELECT dt.ma_dt AS ma_dt, dt.ten AS ten, SUM(CASE WHEN bt.tk_no = ? THEN bt.so_tien ELSE 0 END) as phat_sinh_no,"
      " SUM(CASE WHEN bt.tk_co = ? THEN bt.so_tien ELSE 0 END) as phat_sinh_co, 0.0 as con_lai"
      " FROM but_toan bt JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id WHERE bt.mst_cty = ?"
      " AND (bt.tk_no = ? OR bt.tk_co = ?) GROUP BY dt.id ORDER BY dt.ten";
  auto rows = db::query_all_tolerant<SoDuDoiTuong>(**conn, sql, tai_khoan, tai_khoan, mst, tai_khoan, tai_khoan);
  if (!rows) return rows.err();
  PartnerBalances out{std::move(*rows), tai_khoan};
  // Debit minus credit, whatever the account's nature: a payable shows a negative amount.
  for (auto& row : out.items) row.con_lai = row.phat_sinh_no - row.phat_sinh_co;
  return out;
}

}  // namespace sokara::book_reports
