#include "books/voucher_writer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "books/closed_periods.h"
#include "books/invoice_reversal.h"
#include "books/period_lock.h"
#include "books/voucher_checks.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct StoredDate {
  std::string ngay_ct;
  static auto fields() { return std::make_tuple(records::field("ngay_ct", &StoredDate::ngay_ct)); }
};

// The stored date of the company's voucher `id` (a value that is not text reads as ""); none when there is none.
Result<std::optional<std::string>> stored_voucher_date(db::Connection& conn, std::string_view mst_cty, int64_t id) {
  auto rows = db::query_all_tolerant<StoredDate>(conn, "SELECT ngay_ct FROM chung_tu WHERE id = ? AND mst_cty = ?", id,
                                                 mst_cty);
  if (!rows) return rows.err();
  if (rows->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(rows->front().ngay_ct));
}

// A Locked error when `ngay` lies in a locked period of the company, read on the writing transaction's connection.
Status refuse_locked(db::Connection& conn, std::string_view mst_cty, std::string_view ngay) {
  auto locked = kiem_tra_ky_khoa_so(conn, mst_cty, ngay);
  if (!locked) return locked.err();
  if (*locked) return Err::locked(kLockedPeriodText);
  return {};
}

// An InvalidInput error naming the vouchers that meet the company's voucher `id` (invoice_reversal.h): deleting it
// would leave them standing alone, taking back (or booking again) what nothing books.
Status refuse_met(db::Connection& conn, std::string_view mst_cty, int64_t id) {
  auto meeting = vouchers_meeting(conn, mst_cty, id);
  if (!meeting) return meeting.err();
  if (meeting->empty()) return {};
  return Err::invalid_input(fmt::format(kMetVoucherText, fmt::join(*meeting, ", ")));
}

// The outcome of a write that a refusal ended: a Locked error is the outcome Locked, anything else stays the error.
Result<VoucherWrite> refused(const Err& err, int64_t id) {
  if (err.kind == ErrorKind::Locked) return VoucherWrite{WriteOutcome::Locked, id};
  return err;
}

// Runs one of the writes that batches repeat for every voucher: compiled once per connection, with the journal
// totals' triggers that SQLite compiles into it.
template <class... Params>
Status run_reused(db::Connection& conn, std::string_view sql, const Params&... params) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return stmt.err();
  if (auto st = (*stmt)->bind_all(params...); !st) return st;
  return (*stmt)->run();
}

// Deletes every line of the voucher `id` and inserts the lines of `voucher` in their place.
Status replace_lines(db::Connection& conn, int64_t id, const NewVoucher& voucher) {
  if (auto st = conn.execute("DELETE FROM but_toan WHERE chung_tu_id = ?", id); !st) return st;
  return insert_voucher_lines(conn, voucher.mst_cty, id, voucher.but_toan);
}

// Refuses `voucher` when the date it gets or the date the company's voucher `id` has lies in a locked period; none
// when the company has no voucher `id`.
Result<std::optional<std::string>> check_both_dates(db::Connection& conn, int64_t id, const NewVoucher& voucher) {
  if (auto st = check_voucher_date(voucher.ngay_ct); !st) return st.err();
  if (auto st = refuse_locked(conn, voucher.mst_cty, voucher.ngay_ct); !st) return st.err();
  auto stored = stored_voucher_date(conn, voucher.mst_cty, id);
  if (!stored || !*stored) return stored;
  // Moving a voucher out of a locked period would change that period's books as surely as writing into it.
  if (**stored != voucher.ngay_ct) {
    if (auto st = refuse_locked(conn, voucher.mst_cty, **stored); !st) return st.err();
  }
  return stored;
}

// Runs `write` in the pool's next group of writes (db::Pool::write_together): its outcome, or the failure of the write
// or of its commit. A refusal that `write` reports as an outcome (Locked, Exists, NotFound) has written nothing.
template <class Write>
Result<VoucherWrite> write_in_group(db::Pool& pool, Write write) {
  VoucherWrite done;
  Status st = pool.write_together([&](db::Connection& conn) -> Status {
    auto outcome = write(conn);
    if (!outcome) return outcome.err();
    done = std::move(*outcome);
    return {};
  });
  if (!st) return st.err();
  return done;
}

}  // namespace

double voucher_total(const NewVoucher& voucher) {
  double total = 0;
  for (const auto& line : voucher.but_toan) total += line.so_tien;
  return total;
}

Result<VoucherWrite> write_voucher(db::Pool& pool, const NewVoucher& voucher, DuplicateNumber on_duplicate) {
  if (auto st = check_voucher_date(voucher.ngay_ct); !st) return st.err();
  if (auto st = check_stated_total(voucher.tong_tien, voucher_total(voucher)); !st) return st.err();
  return write_in_group(pool, [&](db::Connection& conn) -> Result<VoucherWrite> {
    auto id = insert_voucher_header(conn, voucher, voucher_total(voucher), on_duplicate);
    if (!id) return refused(id.err(), 0);
    if (!*id) return VoucherWrite{WriteOutcome::Exists, 0};
    if (auto st = insert_voucher_lines(conn, voucher.mst_cty, **id, voucher.but_toan); !st) return st.err();
    ClosedPeriodWrites closed;
    closed.add(voucher.ngay_ct, voucher.but_toan);
    auto note = closed.note(conn, voucher.mst_cty);
    if (!note) return note.err();
    return VoucherWrite{WriteOutcome::Written, **id, std::move(*note)};
  });
}

Result<VoucherWrite> update_voucher(db::Pool& pool, int64_t id, const NewVoucher& voucher) {
  if (auto st = check_voucher_date(voucher.ngay_ct); !st) return st.err();
  if (auto st = check_stated_total(voucher.tong_tien, voucher_total(voucher)); !st) return st.err();
  return write_in_group(pool, [&](db::Connection& conn) -> Result<VoucherWrite> {
    auto stored = check_both_dates(conn, id, voucher);
    if (!stored) return refused(stored.err(), id);
    if (!*stored) return VoucherWrite{WriteOutcome::NotFound, id};
    if (auto st = check_voucher_number_free(conn, voucher.mst_cty, voucher.loai_ct, voucher.so_ct, id); !st) {
      return st.err();
    }
    ClosedPeriodWrites closed;
    auto moved = stored_voucher_moves_result(conn, voucher.mst_cty, id);
    if (!moved) return moved.err();
    closed.add(**stored, *moved);
    closed.add(voucher.ngay_ct, voucher.but_toan);
    auto updated = conn.execute(
        "UPDATE chung_tu SET so_ct = ?, ngay_ct = ?, loai_ct = ?, dien_giai = ?, tong_tien = ? WHERE id = ? AND "
        "mst_cty = ?",
        voucher.so_ct, voucher.ngay_ct, voucher.loai_ct, voucher.dien_giai, voucher_total(voucher), id,
        voucher.mst_cty);
    if (!updated) return updated.err();
    // Only the lines of the voucher the update matched are replaced; another company's voucher is never touched.
    if (conn.changes() == 0) return VoucherWrite{WriteOutcome::NotFound, id};
    if (auto st = replace_lines(conn, id, voucher); !st) return st.err();
    auto note = closed.note(conn, voucher.mst_cty);
    if (!note) return note.err();
    return VoucherWrite{WriteOutcome::Written, id, std::move(*note)};
  });
}

Result<VoucherWrite> delete_voucher(db::Pool& pool, std::string_view mst_cty, int64_t id) {
  return write_in_group(pool, [&](db::Connection& conn) -> Result<VoucherWrite> {
    auto stored = stored_voucher_date(conn, mst_cty, id);
    if (!stored) return stored.err();
    if (!*stored) return VoucherWrite{WriteOutcome::NotFound, id};
    if (auto st = refuse_locked(conn, mst_cty, **stored); !st) return refused(st.err(), id);
    if (auto st = refuse_met(conn, mst_cty, id); !st) return st.err();
    ClosedPeriodWrites closed;
    auto moved = stored_voucher_moves_result(conn, mst_cty, id);
    if (!moved) return moved.err();
    closed.add(**stored, *moved);
    // The lines go with the voucher through the foreign key's cascade.
    if (auto st = conn.execute("DELETE FROM chung_tu WHERE id = ? AND mst_cty = ?", id, mst_cty); !st) return st.err();
    auto note = closed.note(conn, mst_cty);
    if (!note) return note.err();
    return VoucherWrite{WriteOutcome::Written, id, std::move(*note)};
  });
}

Result<std::optional<int64_t>> insert_voucher_header(db::Connection& conn, const NewVoucher& voucher, double tong_tien,
                                                     DuplicateNumber on_duplicate) {
  if (auto st = check_voucher_date(voucher.ngay_ct); !st) return st.err();
  if (auto st = refuse_locked(conn, voucher.mst_cty, voucher.ngay_ct); !st) return st.err();
  if (on_duplicate == DuplicateNumber::Fail) {
    if (auto st = check_voucher_number_free(conn, voucher.mst_cty, voucher.loai_ct, voucher.so_ct, std::nullopt); !st) {
      return st.err();
    }
  }
  auto st = run_reused(conn,
                       on_duplicate == DuplicateNumber::Skip
                           ? "INSERT OR IGNORE INTO chung_tu (mst_cty, so_ct, ngay_ct, loai_ct, dien_giai, nguon,"
                             " hoa_don_id, tong_tien, khoa, chung_tu_goc_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"
                           : "INSERT INTO chung_tu (mst_cty, so_ct, ngay_ct, loai_ct, dien_giai, nguon,"
                             " hoa_don_id, tong_tien, khoa, chung_tu_goc_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                       voucher.mst_cty, voucher.so_ct, voucher.ngay_ct, voucher.loai_ct, voucher.dien_giai,
                       voucher.nguon, voucher.hoa_don_id, tong_tien, voucher.chung_tu_goc_id);
  if (!st) return st.err();
  if (conn.changes() == 0) return std::optional<int64_t>();
  return std::optional<int64_t>(conn.last_insert_rowid());
}

Status insert_voucher_lines(db::Connection& conn, std::string_view mst_cty, int64_t chung_tu_id,
                            const std::vector<ButToan>& lines) {
  if (lines.empty()) return {};
  auto accounts = PostableAccounts::of(conn, mst_cty);
  if (!accounts) return accounts.err();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line of an item without either account moves stock only (a receipt of goods whose value is already booked):
    // it books no money, so it names no account.
    if (!lines[i].tk_no && !lines[i].tk_co && lines[i].vat_tu_id) continue;
    if (auto st = accounts->check_line(lines[i].tk_no, lines[i].tk_co, i + 1); !st) return st;
    if (auto st = check_line_amount(lines[i].so_tien, lines[i].so_luong, i + 1); !st) return st;
  }
  // Each line carries its voucher's date as stored, so the schema's trigger that keeps that copy has nothing to set.
  auto stmt = conn.prepare_cached(
      "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai, doi_tuong_id, vat_tu_id,"
      " so_luong, don_gia, ngay_chung_tu) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
      " (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = ?2))");
  if (!stmt) return stmt.err();
  db::Statement& insert = **stmt;
  for (const auto& line : lines) {
    insert.reset();
    if (auto st = insert.bind_all(mst_cty, chung_tu_id, line.tk_no, line.tk_co, line.so_tien, line.dien_giai,
                                  line.doi_tuong_id, line.vat_tu_id, line.so_luong, line.don_gia);
        !st) {
      return st;
    }
    if (auto st = insert.run(); !st) return st;
  }
  return {};
}

Result<bool> rewrite_voucher(db::Connection& conn, int64_t id, const NewVoucher& voucher) {
  auto stored = check_both_dates(conn, id, voucher);
  if (!stored) return stored.err();
  if (!*stored) return false;
  auto updated =
      conn.execute("UPDATE chung_tu SET ngay_ct = ?, dien_giai = ?, tong_tien = ? WHERE id = ? AND mst_cty = ?",
                   voucher.ngay_ct, voucher.dien_giai, voucher_total(voucher), id, voucher.mst_cty);
  if (!updated) return updated.err();
  if (conn.changes() == 0) return false;
  if (auto st = replace_lines(conn, id, voucher); !st) return st.err();
  return true;
}

Result<bool> append_voucher_lines(db::Connection& conn, std::string_view mst_cty, int64_t id,
                                  const std::vector<ButToan>& lines) {
  auto stored = stored_voucher_date(conn, mst_cty, id);
  if (!stored) return stored.err();
  if (!*stored) return false;
  if (auto st = refuse_locked(conn, mst_cty, **stored); !st) return st.err();
  if (auto st = insert_voucher_lines(conn, mst_cty, id, lines); !st) return st.err();
  double added = 0;
  for (const auto& line : lines) added += line.so_tien;
  if (auto st = conn.execute("UPDATE chung_tu SET tong_tien = tong_tien + ? WHERE id = ? AND mst_cty = ?", added, id,
                             mst_cty);
      !st) {
    return st.err();
  }
  return true;
}

Status ghi_but_toan(db::Connection& conn, std::string_view mst_cty, int64_t chung_tu_id, std::string_view tk_no,
                    std::string_view tk_co, double so_tien, std::string_view dien_giai) {
  auto accounts = PostableAccounts::of(conn, mst_cty);
  if (!accounts) return accounts.err();
  if (auto st = accounts->check_line(std::string(tk_no), std::string(tk_co), std::nullopt); !st) return st;
  if (auto st = check_line_amount(so_tien, std::nullopt, std::nullopt); !st) return st;
  return run_reused(conn,
                    "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai, ngay_chung_tu)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, (SELECT c.ngay_ct FROM chung_tu c WHERE c.id = ?2))",
                    mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai);
}

}  // namespace sokara::books
