/*
 * Writes stock notes with their lines, and keeps stock-in notes in step with whether their
 * invoices still count. Reversing looks up the standing of each unreversed NHAP note's invoice and
 * writes an XUAT note through the two insert functions; restoring deletes those XUAT notes again.
 * The "-DAO" suffix on the number is what ties a reversal to its original, so both sides must use
 * the same one. An error returns at once and leaves earlier writes for the caller to roll back.
 */
#include "inventory/stock_notes.h"

#include <fmt/format.h>

#include <tuple>

#include "books/closed_periods.h"
#include "core/dates.h"
#include "db/rows.h"
#include "invoices/counting.h"
#include "invoices/posting_reads.h"
#include "records/fields.h"

namespace sokara::inventory {

namespace {

struct NoteId {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &NoteId::id)); }
};

// A stock-in note of an invoice that no longer counts, still without its reversal.
struct NoteToReverse {
  int64_t id = 0;
  std::string so_phieu;
  std::optional<std::string> ma_doi_tuong;
  std::optional<std::string> ten_doi_tuong;
  int64_t hoa_don_id = 0;
  std::string ngay_phieu;
  static auto fields() {
    using records::field;
    using N = NoteToReverse;
    return std::make_tuple(field("id", &N::id), field("so_phieu", &N::so_phieu),
                           field("ma_doi_tuong", &N::ma_doi_tuong), field("ten_doi_tuong", &N::ten_doi_tuong),
                           field("hoa_don_id", &N::hoa_don_id), field("ngay_phieu", &N::ngay_phieu));
  }
};

// One line of a stock note as stored.
struct NoteLine {
  std::string ma_vt;
  double so_luong = 0;
  double don_gia = 0;
  double thanh_tien = 0;
  std::optional<std::string> ghi_chu;
  static auto fields() {
    using records::field;
    using L = NoteLine;
    return std::make_tuple(field("ma_vt", &L::ma_vt), field("so_luong", &L::so_luong), field("don_gia", &L::don_gia),
                           field("thanh_tien", &L::thanh_tien), field("ghi_chu", &L::ghi_chu));
  }
};

}  // namespace

// A conflict on company, kind and invoice inserts nothing, so RETURNING yields no row: an empty
// result means the note was already there, while a database failure still comes back as the error.
Result<std::optional<int64_t>> insert_phieu_kho(db::Connection& conn, const StockNote& note) {
  auto row = db::query_one<NoteId>(
      conn,
      "INSERT INTO phieu_kho (mst_cty, so_phieu, loai_phieu, ngay_phieu, ma_doi_tuong, ten_doi_tuong, dien_giai,"
      " hoa_don_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(mst_cty, loai_phieu, hoa_don_id) DO NOTHING"
      " RETURNING id",
      note.mst_cty, note.so_phieu, note.loai_phieu, note.ngay_phieu, note.ma_doi_tuong, note.ten_doi_tuong,
      note.dien_giai, note.hoa_don_id);
  if (!row) return row.err();
  if (!*row) return std::optional<int64_t>();
  return std::optional<int64_t>((*row)->id);
}

Status insert_chi_tiet_phieu_kho(db::Connection& conn, int64_t phieu_kho_id, const StockNoteItem& line) {
  return conn.execute(
      "INSERT INTO chi_tiet_phieu_kho (phieu_kho_id, ma_vt, so_luong, don_gia, thanh_tien, ghi_chu)"
      " VALUES (?, ?, ?, ?, ?, ?)",
      phieu_kho_id, line.ma_vt, line.so_luong, line.don_gia, line.thanh_tien, line.ghi_chu);
}

}  // namespace sokara::inventory

namespace sokara::inventory {

Result<int64_t> reverse_uncounted_stock_notes(db::Connection& conn, std::string_view mst,
                                              const std::vector<int64_t>& hoa_don_ids, std::string_view today) {
  if (hoa_don_ids.empty()) return int64_t{0};
  // The ids travel as one JSON array, so the SQL text is the same for a list of any length and the
  // cached statement can be reused. NOT EXISTS looks for an XUAT note of the invoice whatever its
  // number, because the insert below would conflict with it anyway.
  auto notes = db::query_all_cached<NoteToReverse>(
      conn,
      "SELECT p.id, p.so_phieu, p.ma_doi_tuong, p.ten_doi_tuong, p.hoa_don_id, p.ngay_phieu FROM phieu_kho p"
      " WHERE p.mst_cty = ?1 AND p.loai_phieu = 'NHAP' AND p.hoa_don_id IN (SELECT value FROM json_each(?2))"
      " AND NOT EXISTS (SELECT 1 FROM phieu_kho r WHERE r.mst_cty = p.mst_cty AND r.loai_phieu = 'XUAT'"
      " AND r.hoa_don_id = p.hoa_don_id) ORDER BY p.id",
      mst, db::id_array(hoa_don_ids));
  if (!notes) return notes.err();
  int64_t written = 0;
  for (const NoteToReverse& note : *notes) {
    // The standing comes from the invoice row as this connection sees it now, so a changed
    // trang_thai must be stored before the call. Ids that still count, or have no row, are passed
    // over.
    auto invoice = invoices::stored_invoice(conn, std::string(mst), note.hoa_don_id);
    if (!invoice) return invoice.err();
    if (!*invoice) continue;
    const invoices::Standing standing = invoices::standing_of((*invoice)->trang_thai);
    if (standing == invoices::Standing::Counts) continue;
    // The date stays at `today` unless a lookup below finds an open day. A Locked error is
    // therefore no failure here: the reversal is still written, dated `today`. Another kind of
    // error ends the run.
    std::string ngay(today);
    if (is_iso_date(note.ngay_phieu)) {
      auto day = books::reversal_day(conn, mst, note.ngay_phieu, today);
      if (!day && day.kind() != ErrorKind::Locked) return day.err();
      if (day) ngay = std::move(day->ngay);
    } else {
      // Without a readable note date there is nothing to give reversal_day, so the day is sought
      // from `today` alone.
      auto day = books::first_open_day(conn, mst, today);
      if (!day && day.kind() != ErrorKind::Locked) return day.err();
      if (day) ngay = std::move(*day);
    }
    auto lines = db::query_all<NoteLine>(
        conn,
        "SELECT ma_vt, so_luong, don_gia, thanh_tien, ghi_chu FROM chi_tiet_phieu_kho WHERE phieu_kho_id = ?"
        " ORDER BY id",
        note.id);
    if (!lines) return lines.err();
    // For a note numbered PN7 the reversal is PN7-DAO. Its lines keep the sign of their quantities
    // and amounts, since the kind XUAT alone turns them into an issue.
    const StockNote reversal{
        .mst_cty = std::string(mst),
        .so_phieu = note.so_phieu + "-DAO",
        .loai_phieu = "XUAT",
        .ngay_phieu = ngay,
        .ma_doi_tuong = note.ma_doi_tuong.value_or(""),
        .ten_doi_tuong = note.ten_doi_tuong.value_or(""),
        .dien_giai = fmt::format("Đảo {}: HĐ {}/{} {} trên cổng thuế", note.so_phieu, (*invoice)->ky_hieu_hd,
                                 (*invoice)->so_hd, invoices::standing_text(standing)),
        .hoa_don_id = note.hoa_don_id};
    auto id = insert_phieu_kho(conn, reversal);
    if (!id) return id.err();
    // No id means the invoice already has an XUAT note; adding lines without a new note is avoided
    // and nothing is counted.
    if (!*id) continue;
    for (const NoteLine& line : *lines) {
      const StockNoteItem item{.ma_vt = line.ma_vt,
                               .so_luong = line.so_luong,
                               .don_gia = line.don_gia,
                               .thanh_tien = line.thanh_tien,
                               .ghi_chu = line.ghi_chu.value_or("")};
      if (auto st = insert_chi_tiet_phieu_kho(conn, **id, item); !st) return st.err();
    }
    ++written;
  }
  return written;
}

}  // namespace sokara::inventory

namespace sokara::inventory {

Result<int64_t> restore_counted_stock_notes(db::Connection& conn, std::string_view mst,
                                            const std::vector<int64_t>& hoa_don_ids) {
  if (hoa_don_ids.empty()) return int64_t{0};
  // A reversing note is the stock-out note numbered as its invoice's stock-in note with "-DAO".
  constexpr const char* sql =
      "DELETE FROM phieu_kho WHERE mst_cty = ?1 AND loai_phieu = 'XUAT' AND hoa_don_id IN (SELECT value FROM"
      " json_each(?2)) AND EXISTS (SELECT 1 FROM phieu_kho n WHERE n.mst_cty = phieu_kho.mst_cty AND n.loai_phieu ="
      " 'NHAP' AND n.hoa_don_id = phieu_kho.hoa_don_id AND phieu_kho.so_phieu = n.so_phieu || '-DAO')";
  // Comparing the number spares an XUAT note of the same invoice that is not a reversal: beside
  // stock-in note PN7, only PN7-DAO is deleted.
  if (auto st = conn.execute(sql, mst, db::id_array(hoa_don_ids)); !st) return st.err();
  // The count belongs to the latest statement, so no other write may come between the delete and
  // this line.
  return static_cast<int64_t>(conn.changes());
}

}  // namespace sokara::inventory
