#include "inventory/receipts.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "books/company_registry.h"
#include "books/invoice_booking.h"
#include "books/items.h"
#include "books/left_out.h"
#include "books/period_lock.h"
#include "books/stock_reads.h"
#include "books/voucher_writer.h"
#include "core/dates.h"
#include "core/utf8.h"
#include "core/vn_numbers.h"
#include "db/rows.h"
#include "db/tolerant_rows.h"
#include "inventory/goods.h"
#include "invoices/counting.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"

namespace sokara::inventory {

namespace {

constexpr const char* kNguon = "hoa_don_mua";

// A purchase invoice with its goods lines, as receipts are made from it.
using PurchaseInvoice = invoices::InvoiceGoodsJson;

// A receipt already written for an invoice.
using StoredReceipt = books::InvoiceVoucher;

// An invoice to receive, with its goods lines.
struct Receipt {
  const PurchaseInvoice* invoice = nullptr;
  std::vector<goods_lines::DongHangHoa> lines;
};

// The company's receipts made from purchase invoices, by invoice: the first written for each.
Result<std::map<int64_t, StoredReceipt>> stored_receipts(db::Connection& conn, const std::string& mst) {
  auto rows = books::invoice_vouchers(conn, mst, "PN", kNguon);
  if (!rows) return rows.err();
  std::map<int64_t, StoredReceipt> by_invoice;
  for (StoredReceipt& row : *rows) by_invoice.emplace(row.hoa_don_id, std::move(row));
  return by_invoice;
}

// Whether a PN voucher of the company already holds `so_ct`.
Result<bool> number_taken(db::Connection& conn, const std::string& mst, const std::string& so_ct) {
  auto row = books::voucher_of_number(conn, mst, "PN", so_ct);
  if (!row) return row.err();
  return row->has_value();
}

// The number of a new receipt: "PN" and the invoice number; when another voucher holds it, with "-" and the
// invoice's series; when that is held too, with a counter after it.
Result<std::string> free_number(db::Connection& conn, const std::string& mst, const PurchaseInvoice& invoice) {
  const std::string base = "PN" + std::string(trim_unicode_space(invoice.so_hd));
  auto taken = number_taken(conn, mst, base);
  if (!taken) return taken.err();
  if (!*taken) return base;
  const std::string_view series = trim_unicode_space(invoice.ky_hieu_hd);
  const std::string with_series = series.empty() ? base : base + "-" + std::string(series);
  if (with_series != base) {
    taken = number_taken(conn, mst, with_series);
    if (!taken) return taken.err();
    if (!*taken) return with_series;
  }
  for (int n = 2;; ++n) {
    const std::string numbered = with_series + "-" + std::to_string(n);
    taken = number_taken(conn, mst, numbered);
    if (!taken) return taken.err();
    if (!*taken) return numbered;
  }
}

// The journal lines of a receipt, each item written into the catalogue on the way; lines without a name are left out.
// The item codes a run has met: those it found in the catalogue and those it added to it.
struct ItemCodesMet {
  std::set<std::string> known;
  std::set<std::string> added;
};

Result<std::vector<books::ButToan>> receipt_lines(db::Connection& conn, const std::string& mst,
                                                  const std::vector<goods_lines::DongHangHoa>& lines,
                                                  ItemCodesMet& codes, books::Regime regime) {
  std::vector<books::ButToan> out;
  out.reserve(lines.size());
  for (const goods_lines::DongHangHoa& line : lines) {
    if (!is_stock_line(line)) continue;
    const double so_luong = stock_line_quantity(line);
    const double don_gia = line.don_gia;
    const double so_tien = stock_line_amount(line);
    const std::string ma_vt = item_code::sinh_ma_vat_tu(line.ten);
    if (!codes.known.contains(ma_vt) && !codes.added.contains(ma_vt)) {
      auto exists = books::item_exists(conn, mst, ma_vt);
      if (!exists) return exists.err();
      (*exists ? codes.known : codes.added).insert(ma_vt);
    }
    auto vat_tu_id = books::write_item_name_and_unit(conn, mst, ma_vt, line.ten, goods_line_unit(line));
    if (!vat_tu_id) return vat_tu_id.err();
    books::ButToan entry;
    entry.tk_no = std::string(books::posting_account(regime, books::Posting::Goods));
    entry.tk_co = std::string(books::posting_account(regime, books::Posting::Payable));
    entry.so_tien = so_tien;
    entry.dien_giai = "Nhập kho: " + line.ten + " (SL: " + vn_decimal(so_luong) + ", ĐG: " + vn_decimal(don_gia) + ")";
    entry.vat_tu_id = *vat_tu_id;
    entry.so_luong = so_luong;
    entry.don_gia = don_gia;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Result<ReceiptsRun> receive_purchases(db::Pool& pool, const std::string& mst, const std::optional<std::string>& tu_ngay,
                                      const std::optional<std::string>& den_ngay) {
  std::vector<PurchaseInvoice> invoices;
  std::map<int64_t, StoredReceipt> stored;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    auto rows =
        invoices::invoices_with_goods_json(**conn, mst, "mua_vao", tu_ngay, den_ngay, invoices::DateOrder::OldestFirst);
    if (!rows) return rows.err();
    invoices = std::move(*rows);
    auto receipts = stored_receipts(**conn, mst);
    if (!receipts) return receipts.err();
    stored = std::move(*receipts);
  }

  // A first reading of the locks, before the run's transaction (the voucher writer reads them again under its write
  // lock): the date a receipt gets and, for a receipt written before, the date it had.
  std::map<std::string, bool> locked_dates;
  auto locked = [&](const std::string& ngay) -> Result<bool> {
    if (auto known = locked_dates.find(ngay); known != locked_dates.end()) return known->second;
    auto answer = books::kiem_tra_ky_khoa_so(pool, mst, ngay);
    if (!answer) return answer.err();
    locked_dates.emplace(ngay, *answer);
    return *answer;
  };
  std::vector<Receipt> receipts;
  ReceiptsRun run;
  for (const PurchaseInvoice& invoice : invoices) {
    auto lines = read_stock_goods_lines(invoice.detail_json);
    if (!lines) {
      run.unreadable.push_back(unreadable_goods_text(invoice.ky_hieu_hd, invoice.so_hd, lines.error()));
      continue;
    }
    if (lines->empty()) continue;
    // A receipt is dated by its invoice: without a calendar day it would fall in no period, and the writer refuses it.
    if (!is_iso_date(invoice.ngay_hd)) {
      run.undated.push_back(invoice.ky_hieu_hd + "/" + invoice.so_hd);
      continue;
    }
    auto now_locked = locked(invoice.ngay_hd);
    if (!now_locked) return now_locked.err();
    if (*now_locked) continue;
    if (auto before = stored.find(invoice.id); before != stored.end() && before->second.ngay_ct != invoice.ngay_hd) {
      auto was_locked = locked(before->second.ngay_ct);
      if (!was_locked) return was_locked.err();
      if (*was_locked) continue;
    }
    receipts.push_back(Receipt{&invoice, std::move(*lines)});
  }

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // Read again inside the transaction, so a receipt written meanwhile is rewritten rather than doubled.
  auto own = stored_receipts(**conn, mst);
  if (!own) return own.err();
  auto regime = books::company_regime(**conn, mst);
  if (!regime) return regime.err();

  ItemCodesMet codes;
  for (const Receipt& receipt : receipts) {
    const PurchaseInvoice& invoice = *receipt.invoice;
    auto lines = receipt_lines(**conn, mst, receipt.lines, codes, *regime);
    if (!lines) return lines.err();
    books::NewVoucher voucher;
    voucher.mst_cty = mst;
    voucher.ngay_ct = invoice.ngay_hd;
    voucher.loai_ct = "PN";
    voucher.dien_giai = "Nhập kho theo HĐ mua số " + invoice.so_hd + " - " + invoice.ten_nguoi_ban;
    voucher.nguon = kNguon;
    voucher.hoa_don_id = invoice.id;
    voucher.but_toan = std::move(*lines);

    books::InvoiceBooking booking;
    booking.sale = false;
    booking.party = books::InvoiceParty{invoice.mst_nguoi_ban, invoice.ten_nguoi_ban, invoice.dia_chi_nguoi_ban};
    for (books::ButToan& line : voucher.but_toan) booking.lines.push_back({books::BookingPart::Stock, std::move(line)});
    voucher.but_toan.clear();
    voucher.tong_tien.reset();
    booking.voucher = std::move(voucher);
    booking.on_duplicate = books::DuplicateNumber::Fail;

    // A receipt whose period was locked while the run waited to write is passed over, as one found locked before.
    std::optional<books::BookingWrite> written;
    if (auto before = own->find(invoice.id); before != own->end()) {
      auto done = books::book_invoice(**conn, booking, before->second.id);
      if (!done && done.kind() == ErrorKind::Locked) continue;
      if (!done) return done.err();
      if (done->voucher_id) written = std::move(*done);
    }
    if (!written) {
      auto number = free_number(**conn, mst, invoice);
      if (!number) return number.err();
      booking.voucher.so_ct = std::move(*number);
      auto done = books::book_invoice(**conn, booking);
      if (!done && done.kind() == ErrorKind::Locked) continue;
      if (!done) return done.err();
      if (!done->voucher_id) continue;  // its goods are on the stock card already
      written = std::move(*done);
    }
    ++run.created_receipts;
    run.synced_items += written->lines_written;
  }
  auto left_out = books::count_left_out(**conn, mst, invoices::InvoiceScope::window("mua_vao", tu_ngay, den_ngay));
  if (!left_out) return left_out.err();
  if (auto st = tx->commit(); !st) return st.err();
  run.new_item_codes = static_cast<int64_t>(codes.added.size());
  run.left_out = *left_out;
  return run;
}

Result<records::ApiReply<StockReceiptSync>> dong_bo_kho_tu_hoa_don_mua(db::Pool& pool, const std::string& mst,
                                                                       const std::optional<std::string>& tu_ngay,
                                                                       const std::optional<std::string>& den_ngay) {
  auto run = receive_purchases(pool, mst, tu_ngay, den_ngay);
  if (!run) return run.err();
  const std::string left_out_note = run->left_out.total() > 0 ? "; " + invoices::left_out_text(run->left_out) : "";
  const std::string message = "Đã quét " + std::to_string(run->created_receipts) + " hóa đơn mua vào, tạo/cập nhật " +
                              std::to_string(run->created_receipts) + " Phiếu Nhập Kho (PN) và đồng bộ " +
                              std::to_string(run->synced_items) + " dòng mặt hàng vào thẻ kho" +
                              unreadable_goods_note(run->unreadable) + undated_note(run->undated) + left_out_note;
  return records::api_ok_record(StockReceiptSync{.created_receipts = run->created_receipts,
                                                 .message = message,
                                                 .new_item_codes = run->new_item_codes,
                                                 .synced_invoices = run->created_receipts,
                                                 .synced_items = run->synced_items});
}

std::string undated_note(const std::vector<std::string>& undated) {
  return passed_over_note("hóa đơn không có ngày hợp lệ, chưa nhập kho", undated);
}

}  // namespace sokara::inventory
