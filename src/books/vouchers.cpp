/*
 * Carries out the voucher commands: saving and deleting pass to the voucher writer, while reading,
 * listing and counting run their own queries. The writer is given the pool and opens its own
 * transaction, so the write commands take no connection here. Failures travel on two paths. A
 * refusal the user can act on becomes a failure reply inside a successful Result, and a failure of
 * the database is returned as the Result's own error. A caller must therefore look at both.
 */
#include "books/vouchers.h"

#include "books/voucher_writer.h"
#include "db/rows.h"

namespace sokara::books {

namespace {

// Shared by the single read and the listing, so that both fill the same fields of `ChungTu`.
constexpr const char* kChungTuColumns = "id, so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien, khoa";

// `nguon` keeps its default "tay", and `hoa_don_id` and `chung_tu_goc_id` stay empty, so a voucher
// created by hand claims no invoice and reverses nothing. The stated `tong_tien` is handed on as
// it came, for the writer to compare with the sum of the lines.
NewVoucher from_input(const ChungTuInput& input) {
  NewVoucher voucher;
  voucher.mst_cty = input.mst_cty;
  voucher.so_ct = input.so_ct;
  voucher.ngay_ct = input.ngay_ct;
  voucher.loai_ct = input.loai_ct;
  voucher.dien_giai = input.dien_giai;
  voucher.tong_tien = input.tong_tien;
  voucher.but_toan = input.but_toan;
  return voucher;
}

}  // namespace

Result<records::ApiReply<VoucherKey>> ke_toan_save_chung_tu(const AppState& state, const ChungTuInput& input) {
  const NewVoucher voucher = from_input(input);
  // The presence of `id` alone chooses between changing and creating. With Fail, a taken number
  // comes back as an AlreadyExists error, not as the outcome Exists.
  auto written = input.id ? update_voucher(*state.db, *input.id, voucher)
                          : write_voucher(*state.db, voucher, DuplicateNumber::Fail);
  // A voucher the writer refuses (a date that is not a day, a line without its accounts, a number already given)
  // says why, as a lock does.
  if (!written && (written.kind() == ErrorKind::InvalidInput || written.kind() == ErrorKind::AlreadyExists)) {
    return records::ApiReply<VoucherKey>::failure(written.err());
  }
  // Any other kind of error is no refusal of the input, so it leaves as the error of the command.
  if (!written) return written.err();
  switch (written->outcome) {
    case WriteOutcome::Locked:
      return records::ApiReply<VoucherKey>::failure(Err::locked(kSaveLockedText));
    // NotFound comes from update_voucher. Exists belongs to DuplicateNumber::Skip, which is not
    // asked for here; it shares this branch so that the switch covers every outcome.
    case WriteOutcome::NotFound:
    case WriteOutcome::Exists:
      return records::ApiReply<VoucherKey>::failure(Err::not_found(kVoucherNotFoundText));
    case WriteOutcome::Written:
      break;
  }
  return records::api_ok_record(VoucherKey{.id = written->id}, written->closing_note);
}

Result<records::ApiReply<ChungTuDetail>> ke_toan_get_chung_tu(const AppState& state, int64_t id) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto header =
      db::query_one<ChungTu>(**conn, std::string("SELECT ") + kChungTuColumns + " FROM chung_tu WHERE id = ?", id);
  if (!header) return header.err();
  // There are two layers to test: the Result says whether the query ran, the optional inside it
  // whether a row was found.
  if (!*header) return records::ApiReply<ChungTuDetail>::failure(Err::not_found(kVoucherNotFoundText));
  // The id stands in for the line number: the writer inserts lines in order and gives them fresh
  // ids.
  auto lines = db::query_all<ButToan>(**conn,
                                      "SELECT id, tk_no, tk_co, so_tien, dien_giai, doi_tuong_id, vat_tu_id, so_luong,"
                                      " don_gia FROM but_toan WHERE chung_tu_id = ? ORDER BY id",
                                      id);
  if (!lines) return lines.err();
  return records::api_ok_record(ChungTuDetail{.but_toan = std::move(*lines), .header = std::move(**header)});
}

Result<records::ApiReply<std::vector<ChungTu>>> ke_toan_list_chung_tu(const AppState& state, const std::string& mst,
                                                                      const std::string& tu_ngay,
                                                                      const std::string& den_ngay,
                                                                      const std::optional<std::string>& loai_ct) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // `loai_ct` is bound twice, once for the NULL test and once for the comparison; when it is
  // absent the bracket is true for each row and the filter is off. Text comparison follows the
  // calendar because dates are "YYYY-MM-DD": 2024-01-31 sorts before 2024-02-01.
  auto rows = db::query_all<ChungTu>(**conn,
                                     std::string("SELECT ") + kChungTuColumns +
                                         " FROM chung_tu WHERE mst_cty = ? AND ngay_ct >= ? AND ngay_ct <= ?"
                                         " AND (? IS NULL OR loai_ct = ?) ORDER BY ngay_ct DESC, id DESC",
                                     mst, tu_ngay, den_ngay, loai_ct, loai_ct);
  if (!rows) return rows.err();
  return records::api_ok_record(*rows);
}

Result<records::ApiReply<VoucherKey>> ke_toan_delete_chung_tu(const AppState& state, const std::string& mst,
                                                              int64_t id) {
  auto deleted = delete_voucher(*state.db, mst, id);
  // This is how the writer refuses a voucher that a reversal meets; its text names the vouchers to
  // delete first, so it has to reach the user as a reply.
  if (!deleted && deleted.kind() == ErrorKind::InvalidInput)
    return records::ApiReply<VoucherKey>::failure(deleted.err());
  if (!deleted) return deleted.err();
  if (deleted->outcome == WriteOutcome::Locked)
    return records::ApiReply<VoucherKey>::failure(Err::locked(kDeleteLockedText));
  if (deleted->outcome == WriteOutcome::NotFound)
    return records::ApiReply<VoucherKey>::failure(Err::not_found(kVoucherNotFoundText));
  return records::api_ok_record(VoucherKey{.id = id}, deleted->closing_note);
}

Result<int64_t> count_vouchers_dated(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                     const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto stmt = (*conn)->prepare("SELECT COUNT(*) FROM chung_tu WHERE mst_cty = ? AND ngay_ct >= ? AND ngay_ct <= ?");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst, tu_ngay, den_ngay); !st) return st.err();
  auto row = stmt->step();
  if (!row) return row.err();
  // COUNT(*) without GROUP BY yields one row even when nothing matches, so the 0 is only a
  // fallback.
  return *row ? stmt->column_int64(0) : int64_t{0};
}

Result<bool> has_voucher_numbered(db::Connection& conn, const std::string& mst, const std::string& loai_ct,
                                  const std::string& so_ct) {
  auto stmt = conn.prepare("SELECT 1 FROM chung_tu WHERE mst_cty = ? AND loai_ct = ? AND so_ct = ? LIMIT 1");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst, loai_ct, so_ct); !st) return st.err();
  auto row = stmt->step();
  if (!row) return row.err();
  // The step reports whether a row came, which is the whole answer; the selected 1 is not read.
  return *row;
}

}  // namespace sokara::books
