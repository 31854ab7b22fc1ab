#include "book_reports/ledgers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <optional>
#include <tuple>

#include "books/ledger_reads.h"
#include "core/allocator.h"
#include "core/dates.h"
#include "core/json.h"
#include "core/thread.h"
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

// A long range's lines are read in spans of at least a week (at most kMostSpans of them), each side's spans taken in
// turn by a few readers, each through a connection of its own when the pool has one at hand: one account's lines of a
// year are most of a ledger's rows, and one reader alone would read them one after the other.
constexpr int64_t kDaysPerSpan = 7;
constexpr int64_t kMostSpans = 12;
constexpr std::size_t kLineReaders = 4;

// The spans of the copies of voucher dates from `tu_ngay` to `den_ngay`, in order, each ending where the next begins;
// one span when an end is not a date.
std::vector<books::CopiedDates> spans_of(const std::string& tu_ngay, const std::string& den_ngay) {
  const auto from = parse_iso_date(tu_ngay);
  const auto to = parse_iso_date(den_ngay);
  if (!from || !to || *to < *from) return {books::CopiedDates{tu_ngay, den_ngay, true}};
  const int64_t days = days_between(*from, *to) + 1;
  const int64_t count = std::clamp<int64_t>(days / kDaysPerSpan, 1, kMostSpans);
  std::vector<books::CopiedDates> spans;
  spans.reserve(static_cast<std::size_t>(count));
  std::string begins = tu_ngay;
  for (int64_t k = 1; k < count; ++k) {
    std::string next = iso_date(std::chrono::sys_days(*from) + std::chrono::days(days * k / count));
    spans.push_back(books::CopiedDates{std::move(begins), next, false});
    begins = std::move(next);
  }
  spans.push_back(books::CopiedDates{std::move(begins), den_ngay, true});
  return spans;
}

// The lines of one side within the range of the account and of every account below it, span by span: `sides[0]`
// the credits, `sides[1]` the debits, each span's lines in the order of the copy of the voucher's date and the
// voucher, as one account's index gives them. `accounts` holds the accounts the lines point to.
struct SpanLines {
  std::vector<books::CopiedDates> spans;
  std::array<std::vector<std::vector<SideLine>>, 2> sides;
  std::array<std::vector<std::string>, 2> accounts;
};

Status read_account_lines(db::Pool& pool, db::Connection& own, db::Parts how, const std::string& mst,
                          const std::string& tai_khoan, const std::string& tu_ngay, const std::string& den_ngay,
                          SpanLines& read) {
  for (const bool debit : {false, true}) {
    auto found = books::accounts_at_or_below(own, debit, mst, tai_khoan);
    if (!found) return found.err();
    read.accounts[debit] = std::move(*found);
  }
  read.spans = spans_of(tu_ngay, den_ngay);
  const std::size_t spans = read.spans.size();
  for (auto& side : read.sides) side.assign(spans, {});
  // The debit spans first: an account's lines mostly stand on one side, and each reader takes the next span left.
  std::atomic<std::size_t> next{0};
  return db::read_in_parts(
      pool, own, std::min(kLineReaders, 2 * spans),
      [&](db::Connection& conn, std::size_t) -> Status {
        for (std::size_t unit; (unit = next.fetch_add(1)) < 2 * spans;) {
          const bool debit = unit < spans;
          std::vector<SideLine>& lines = read.sides[debit][unit % spans];
          for (const std::string& account : read.accounts[debit]) {
            const auto before = static_cast<std::ptrdiff_t>(lines.size());
            if (auto st = books::read_side_lines(conn, debit, mst, account, read.spans[unit % spans], lines); !st) {
              return st;
            }
            // Each account's lines come in order: merged into the order of those read before.
            std::inplace_merge(lines.begin(), lines.begin() + before, lines.end(), before_in_index);
          }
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

// Both sides of one span appended in the order of the copy of the voucher's date, the voucher and the line: the two
// are merged, then each voucher's few lines are put in the order of their ids. The spans follow each other in date
// order, so the spans appended in turn are in that order too.
void append_in_ledger_order(std::vector<SideLine>& debits, std::vector<SideLine>& credits,
                            std::vector<Placed>& placed) {
  const std::size_t begin = placed.size();
  size_t d = 0, c = 0;
  while (d < debits.size() || c < credits.size()) {
    const bool take_debit = c == credits.size() || (d < debits.size() && !before_in_index(credits[c], debits[d]));
    placed.push_back(take_debit ? Placed{&debits[d++], true} : Placed{&credits[c++], false});
  }
  for (size_t first = begin; first < placed.size();) {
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
}

// The vouchers of the placed lines, ascending and each once: marked one bit per id from the least to the greatest
// and read off in order when that span is at most a few ids a line (vouchers are numbered as they come, and one
// account's lines name a good share of them), else sorted.
std::vector<int64_t> voucher_ids(const std::vector<Placed>& placed) {
  std::vector<int64_t> ids;
  if (placed.empty()) return ids;
  const auto [least, greatest] =
      std::minmax_element(placed.begin(), placed.end(),
                          [](const Placed& a, const Placed& b) { return a.line->voucher_id < b.line->voucher_id; });
  const int64_t first = least->line->voucher_id;
  const uint64_t span = static_cast<uint64_t>(greatest->line->voucher_id) - static_cast<uint64_t>(first);
  constexpr uint64_t kMostIdsPerLine = 64;
  if (span / kMostIdsPerLine > placed.size()) {
    ids.reserve(placed.size());
    for (const Placed& p : placed) ids.push_back(p.line->voucher_id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }
  std::vector<uint64_t> bits(span / 64 + 1, 0);
  for (const Placed& p : placed) {
    const uint64_t at = static_cast<uint64_t>(p.line->voucher_id) - static_cast<uint64_t>(first);
    bits[at / 64] |= uint64_t{1} << (at % 64);
  }
  ids.reserve(placed.size());
  for (std::size_t word = 0; word < bits.size(); ++word) {
    for (uint64_t w = bits[word]; w != 0; w &= w - 1) {
      const uint64_t at = word * 64 + static_cast<uint64_t>(std::countr_zero(w));
      ids.push_back(static_cast<int64_t>(static_cast<uint64_t>(first) + at));
    }
  }
  return ids;
}

// The heads of the vouchers `ids` (ascending, each once), one per id: in units of consecutive ids, each read along the
// table, taken in turn by a few readers, each through a connection of its own when the pool has one at hand (a
// reader the machine holds back leaves its units to the others).
Result<std::vector<VoucherHead>> read_voucher_heads(db::Pool& pool, db::Connection& own, db::Parts how,
                                                    const std::vector<int64_t>& ids) {
  constexpr size_t kVouchersPerUnit = 1024;
  constexpr size_t kMostUnits = 16;
  constexpr size_t kMostReaders = 4;
  const size_t units = std::clamp<size_t>(ids.size() / kVouchersPerUnit, 1, kMostUnits);
  std::vector<VoucherHead> heads;
  reserve_large(heads, ids.size());
  heads.resize(ids.size());
  std::atomic<size_t> next{0};
  auto st = db::read_in_parts(
      pool, own, std::min(units, kMostReaders),
      [&](db::Connection& conn, size_t) -> Status {
        for (size_t unit; (unit = next.fetch_add(1)) < units;) {
          if (auto read = books::read_voucher_heads(conn, ids, ids.size() * unit / units,
                                                    ids.size() * (unit + 1) / units, heads);
              !read) {
            return read;
          }
        }
        return {};
      },
      how);
  if (!st) return st.err();
  return heads;
}

// The row of each placed line into rows[i] (rows sized as the placed lines), from its voucher's head, which keeps it
// (kept[i]) when the voucher is there and dated within the range. A long ledger's rows are made by a few threads,
// in units of consecutive lines that they take in turn.
void make_rows(std::vector<Placed>& placed, const std::vector<int64_t>& ids, const std::vector<VoucherHead>& heads,
               const std::string& tu_ngay, const std::string& den_ngay, std::vector<LedgerRow>& rows,
               std::vector<char>& kept) {
  constexpr std::size_t kRowsPerThread = 8192;
  constexpr std::size_t kMostThreads = 4;
  constexpr std::size_t kRowsPerUnit = 2048;
  constexpr std::size_t kMostUnits = 16;
  const auto make = [&](std::size_t first, std::size_t last) {
    // Each line's voucher among the heads, first for the whole range: the lines follow the dates and the vouchers'
    // ids mostly do too, so a line's voucher is most often the last line's or the one after it, else it is searched
    // for. The heads are then met in date order, not in the order they were read: each is asked for a few lines
    // ahead of its use.
    std::vector<std::size_t> head_of(last - first);
    std::size_t at = 0;
    for (std::size_t i = first; i < last; ++i) {
      const int64_t voucher = placed[i].line->voucher_id;
      if (ids[at] != voucher) {
        if (at + 1 < ids.size() && ids[at + 1] == voucher) {
          ++at;
        } else {
          at = static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), voucher) - ids.begin());
        }
      }
      head_of[i - first] = at;
    }
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = first; i < last; ++i) {
      if (i + kAhead < last) __builtin_prefetch(&heads[head_of[i + kAhead - first]]);
      SideLine& line = *placed[i].line;
      const VoucherHead& head = heads[head_of[i - first]];
      if (!head.found || !head.ngay_ct || *head.ngay_ct < tu_ngay || *head.ngay_ct > den_ngay) continue;
      LedgerRow& row = rows[i];
      // A line on both sides counts as a debit.
      row.phat_sinh_no = placed[i].debit ? line.so_tien : 0;
      row.phat_sinh_co = row.phat_sinh_no == 0 ? line.so_tien : 0;
      if (line.own_dien_giai) {
        row.dien_giai = std::move(line.dien_giai);
      } else {
        row.dien_giai = head.dien_giai;
      }
      row.ngay_ct = *head.ngay_ct;
      row.so_ct = head.so_ct;
      row.tai_khoan = *line.tai_khoan;
      kept[i] = 1;
    }
  };
  const std::size_t threads = std::clamp<std::size_t>(placed.size() / kRowsPerThread, 1, kMostThreads);
  const std::size_t units = std::clamp<std::size_t>(placed.size() / kRowsPerUnit, threads, kMostUnits);
  run_in_units("sokara-rows", placed.size(), threads, units,
               [&make](std::size_t, std::size_t first, std::size_t last) { make(first, last); });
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
  SpanLines lines;
  std::vector<Placed> placed;
  std::vector<int64_t> ids;
  std::vector<VoucherHead> heads;
  auto read = db::read_one_state(**conn, [&](db::Parts how) -> Status {
    if (auto st = read_account_lines(pool, **conn, how, mst, tai_khoan, tu_ngay, den_ngay, lines); !st) return st;
    placed.clear();
    std::size_t count = 0;
    for (const auto& side : lines.sides) {
      for (const auto& span : side) count += span.size();
    }
    placed.reserve(count);
    for (std::size_t span = 0; span < lines.spans.size(); ++span) {
      append_in_ledger_order(lines.sides[1][span], lines.sides[0][span], placed);
    }
    ids = voucher_ids(placed);
    auto found = read_voucher_heads(pool, **conn, how, ids);
    if (!found) return found.err();
    heads = std::move(*found);
    return {};
  });
  if (!read) return read.err();

  AccountLedger out;
  out.tai_khoan = tai_khoan;
  reserve_large(out.items, placed.size());
  out.items.resize(placed.size());
  std::vector<char> kept(placed.size(), 0);
  make_rows(placed, ids, heads, tu_ngay, den_ngay, out.items, kept);
  struct Shown {
    int64_t voucher_id;
    int64_t line_id;
    bool credit;
  };
  std::vector<Shown> shown;
  shown.reserve(placed.size());
  // The rows their vouchers keep, in order.
  std::size_t rows = 0;
  bool copies_agree = true;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!kept[i]) continue;
    const Placed& p = placed[i];
    copies_agree = copies_agree && out.items[i].ngay_ct == p.line->copied_date;
    if (rows != i) out.items[rows] = std::move(out.items[i]);
    ++rows;
    shown.push_back(Shown{p.line->voucher_id, p.line->line_id, !p.debit});
  }
  out.items.resize(rows);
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
