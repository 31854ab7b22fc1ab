// Stock notes (`phieu_kho`) and their lines (`chi_tiet_phieu_kho`): the store of stock movements kept apart from the
// vouchers, written on a caller's open transaction. A note made from an invoice is unique per company, kind and
// invoice, so a second write of it is refused without a word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::inventory {

// One stock note as written.
struct StockNote {
  std::string mst_cty;
  std::string so_phieu;
  std::string loai_phieu;
  std::string ngay_phieu;
  std::string ma_doi_tuong;
  std::string ten_doi_tuong;
  std::string dien_giai;
  int64_t hoa_don_id = 0;
};

// One line of a stock note.
struct StockNoteItem {
  std::string ma_vt;
  double so_luong = 0;
  double don_gia = 0;
  double thanh_tien = 0;
  std::string ghi_chu;
};

// The new note's id; none when the company already has a note of this kind for the invoice. The error is the
// database's text.
Result<std::optional<int64_t>> insert_phieu_kho(db::Connection& conn, const StockNote& note);

// Appends a line to the note `phieu_kho_id`. The error is the database's text.
Status insert_chi_tiet_phieu_kho(db::Connection& conn, int64_t phieu_kho_id, const StockNoteItem& line);

// On the caller's open transaction: meets every stock-in note ("NHAP") of the invoices `hoa_don_ids` of `mst` that no
// longer count (invoices/counting.h) and have no reversing note yet with its reversal, never deleting it: a stock-out
// note ("XUAT", one per invoice) numbered as the original with "-DAO", dated the day the books' reversals of the
// invoice get (books/closed_periods.h, reversal_day from the note's date and `today`; `today` itself when no day is
// open), its description naming the original, the invoice and why, with the original's lines. How many notes were
// written; the error is the database's text.
Result<int64_t> reverse_uncounted_stock_notes(db::Connection& conn, std::string_view mst,
                                              const std::vector<int64_t>& hoa_don_ids, std::string_view today);

// On the caller's open transaction: the reversing notes of the invoices `hoa_don_ids` of `mst`, which count again
// (the caller's), are withdrawn (with their lines), so their stock-in notes stand as before; a note is one per kind and
// invoice, so the reversal cannot be met by another. How many were withdrawn; the error is the database's text.
Result<int64_t> restore_counted_stock_notes(db::Connection& conn, std::string_view mst,
                                            const std::vector<int64_t>& hoa_don_ids);

}  // namespace sokara::inventory
