#include "book_reports/ledgers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "books/ledger_reads.h"
#include "core/dates.h"
#include "core/json.h"
#include "db/reads_in_parts.h"
#include "db/sqlite.h"
#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

using books::SideLine;
using books::VoucherHead;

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
        auto found = books::accounts_at_or_below(conn, debit, mst, tai_khoan);
        if (!found) return found.err();
        accounts[part] = std::move(*found);
        std::vector<SideLine>& side = debit ? debits : credits;
        side.clear();
        for (const std::string& account : accounts[part]) {
          const auto before = static_cast<std::ptrdiff_t>(side.size());
          if (auto st = books::read_side_lines(conn, debit, mst, account, tu_ngay, den_ngay, side); !st) return st;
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
        return books::read_voucher_heads(conn, ids, ids.size() * part / parts, ids.size() * (part + 1) / parts, heads);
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

Result<std::vector<DongNhatKy>> lay_dong_so_nhat_ky(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                                    const std::string& den_ngay) {
  return books::journal_rows(pool, mst, tu_ngay, den_ngay);
}

Result<PartnerBalances> ke_toan_cong_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan) {
  auto rows = books::partner_sums(pool, mst, tai_khoan);
  if (!rows) return rows.err();
  PartnerBalances out{std::move(*rows), tai_khoan};
  // Debit minus credit, whatever the account's nature: a payable shows a negative amount.
  for (auto& row : out.items) row.con_lai = row.phat_sinh_no - row.phat_sinh_co;
  return out;
}

}  // namespace sokara::book_reports
