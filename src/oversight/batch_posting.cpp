/*
 * Books the outstanding invoices of several companies, one company after another, and reports each
 * company and the totals. For a company the candidates are read, each is turned into a voucher
 * with its lines, those dated in a locked period are set aside, and the rest are posted in one
 * transaction with a savepoint per invoice. A refused invoice only adds a note to the company's
 * message. A failed lock check, savepoint or commit ends the whole run, while companies committed
 * earlier stay booked.
 */
#include "oversight/batch_posting.h"

#include <fmt/format.h>

#include <cmath>
#include <map>

#include "books/closed_periods.h"
#include "books/company_name.h"
#include "books/company_registry.h"
#include "books/invoice_booking.h"
#include "books/left_out.h"
#include "books/period_lock.h"
#include "books/voucher_writer.h"
#include "db/memory_temp_store.h"
#include "db/sqlite.h"
#include "invoices/counting.h"

namespace sokara::oversight {

namespace {

// Whether an amount is worth a line: a negative one too (an adjusting invoice that lowers its original).
bool worth_a_line(double amount) { return std::fabs(amount) >= 0.001; }

// Books one invoice through the posting step inside a savepoint: all of what it writes, or nothing. What the step
// did, or none when a write failed (the savepoint rolls back; `refused` says why, naming the invoice).
Result<std::optional<books::BookingWrite>> post_one(db::Connection& conn, const std::string& mst,
                                                    const invoices::InvoiceToPost& invoice, const BatchVoucher& v,
                                                    std::vector<std::string>& refused) {
  const std::string label = invoice.ky_hieu_hd + "/" + invoice.so_hd;
  // Amounts that cannot be booked are turned away before a savepoint is opened, so this refusal
  // writes nothing.
  if (auto odd = books::unbookable_amounts(label, invoice.tien_truoc_thue, invoice.tien_thue)) {
    refused.push_back(std::move(*odd));
    // A successful result holding no value means "skip this invoice and go on"; an error result
    // makes the caller abandon the run.
    return std::optional<books::BookingWrite>();
  }
  auto step = db::Savepoint::begin(conn);
  if (!step) return step.err();
  books::InvoiceBooking booking;
  // The party is the other side of the deal: the buyer for "ban_ra", the seller for any other
  // direction.
  booking.sale = invoice.chieu == "ban_ra";
  booking.party = booking.sale
                      ? books::InvoiceParty{invoice.mst_nguoi_mua, invoice.ten_nguoi_mua, invoice.dia_chi_nguoi_mua}
                      : books::InvoiceParty{invoice.mst_nguoi_ban, invoice.ten_nguoi_ban, invoice.dia_chi_nguoi_ban};
  // `but_toan` stays empty because the lines travel in `booking.lines`, where each is tagged as
  // value or VAT.
  booking.voucher = books::NewVoucher{.mst_cty = mst,
                                      .so_ct = v.so_ct,
                                      .ngay_ct = v.ngay_ct,
                                      .loai_ct = v.loai_ct,
                                      .dien_giai = v.dien_giai,
                                      .nguon = "batch_multi_mst",
                                      .hoa_don_id = invoice.id,
                                      .tong_tien = invoice.tong_tien,
                                      .but_toan = {}};
  booking.lines = v.lines;
  auto written = books::book_invoice(conn, booking);
  if (!written) {
    refused.push_back(fmt::format("HĐ {} chưa ghi sổ: {}", label, written.error()));
    return std::optional<books::BookingWrite>();
  }
  if (auto st = step->release(); !st) return st.err();
  return std::optional<books::BookingWrite>(std::move(*written));
}

// The counted invoices of the company that the books do not hold whole, and how many were left out; a failed read
// is the error (the company then counts as having none).
struct ToBook {
  std::vector<invoices::InvoiceToPost> invoices;
  invoices::LeftOut left_out;
  books::Regime regime = books::Regime::Tt200;  // the company's
};
Result<ToBook> invoices_to_book(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto all = invoices::company_invoices_to_post(**conn, mst);
  if (!all) return all.err();
  auto regime = books::company_regime(**conn, mst);
  if (!regime) return regime.err();
  // Booked parts are loaded once per direction and looked up by invoice id below, instead of one
  // query per invoice.
  auto sales = books::booked_parts_of_company(**conn, mst, true);
  if (!sales) return sales.err();
  auto purchases = books::booked_parts_of_company(**conn, mst, false);
  if (!purchases) return purchases.err();
  ToBook out;
  out.regime = *regime;
  for (invoices::InvoiceToPost& invoice : *all) {
    const auto& booked = invoice.chieu == "ban_ra" ? *sales : *purchases;
    const auto parts = booked.find(invoice.id);
    // An invoice booked only in part stays a candidate, so its missing part can still be posted.
    if (parts != booked.end() && books::booking_complete(parts->second, invoice.tien_truoc_thue, invoice.tien_thue))
      continue;
    out.invoices.push_back(std::move(invoice));
  }
  auto left_out = books::count_left_out(**conn, mst, invoices::InvoiceScope{});
  if (!left_out) return left_out.err();
  out.left_out = *left_out;
  return out;
}

}  // namespace

BatchVoucher batch_voucher(const invoices::InvoiceToPost& h, const std::string& today, books::Regime regime) {
  using books::Posting;
  const auto account = [&](Posting posting) { return std::string(books::posting_account(regime, posting)); };
  BatchVoucher v;
  // An undated invoice takes today's date, which then also decides the period lock it is checked
  // against.
  v.ngay_ct = h.ngay_hd.value_or(today);
  const bool sale = h.chieu == "ban_ra";
  if (sale) {
    v.loai_ct = "BH";
    v.so_ct = fmt::format("BH-{}-{}", h.ky_hieu_hd, h.so_hd);
    v.dien_giai = fmt::format("Bán hàng theo HĐ {}/{} cho {}", h.ky_hieu_hd, h.so_hd, h.ten_nguoi_mua);
  } else {
    v.loai_ct = "MH";
    v.so_ct = fmt::format("MH-{}-{}", h.ky_hieu_hd, h.so_hd);
    v.dien_giai = fmt::format("Mua hàng theo HĐ {}/{} từ {}", h.ky_hieu_hd, h.so_hd, h.ten_nguoi_ban);
  }
  // A line of 0 books nothing (the voucher writer refuses one): an invoice of VAT alone gets its VAT line only.
  if (worth_a_line(h.tien_truoc_thue)) {
    // A sale of 1,000,000 with 100,000 VAT gives Receivable/Revenue for 1,000,000 and
    // Receivable/OutputVat for 100,000, so Receivable carries 1,100,000. A purchase pairs Goods
    // and InputVat with Payable in the same way.
    v.lines.push_back(sale ? books::booking_line(books::BookingPart::Value, account(Posting::Receivable),
                                                 account(Posting::Revenue), h.tien_truoc_thue, v.dien_giai)
                           : books::booking_line(books::BookingPart::Value, account(Posting::Goods),
                                                 account(Posting::Payable), h.tien_truoc_thue, v.dien_giai));
  }
  if (worth_a_line(h.tien_thue)) {
    v.lines.push_back(sale ? books::booking_line(books::BookingPart::Vat, account(Posting::Receivable),
                                                 account(Posting::OutputVat), h.tien_thue, "Thuế GTGT đầu ra phải nộp")
                           : books::booking_line(books::BookingPart::Vat, account(Posting::InputVat),
                                                 account(Posting::Payable), h.tien_thue,
                                                 "Thuế GTGT đầu vào được khấu trừ"));
  }
  return v;
}

std::string batch_company_name(db::Pool& pool, const std::string& mst) {
  auto name = books::company_name(pool, mst);
  // The Result is tested first, then the optional inside it. A failed read and a missing name both
  // fall back to `mst`, so a name lookup never stops the batch.
  return name && *name ? **name : mst;
}

KetQuaBatch batch_result(std::vector<KetQuaBatchMst> companies, const Clock& clock) {
  KetQuaBatch out;
  out.tong_mst_xu_ly = static_cast<int64_t>(companies.size());
  for (const KetQuaBatchMst& c : companies) {
    out.tong_chung_tu_sinh += c.so_chung_tu_tao;
    out.tong_phieu_kho_sinh += c.so_phieu_kho_tao;
    out.tong_tien_toan_bo += c.tong_tien_hach_toan;
  }
  // Moved only after the loop above has summed the entries.
  out.chi_tiet_tung_mst = std::move(companies);
  out.thoi_gian_hoan_tat = local_time_stamp(clock);
  return out;
}

Result<KetQuaBatch> service_hub_chay_batch_hach_toan(db::Pool& pool, const std::vector<std::string>& mst_list,
                                                     const Clock& clock) {
  const auto today_ymd = local_today(clock);
  // Zero-padded, as in 2024-03-05, and computed once, so undated invoices of one run share a day
  // even if it passes midnight.
  const std::string today =
      fmt::format("{:04}-{:02}-{:02}", static_cast<int>(today_ymd.year()), static_cast<unsigned>(today_ymd.month()),
                  static_cast<unsigned>(today_ymd.day()));
  std::vector<KetQuaBatchMst> companies;
  for (const std::string& mst : mst_list) {
    KetQuaBatchMst result{.mst = mst, .ten_cty = batch_company_name(pool, mst)};
    auto candidates = invoices_to_book(pool, mst);
    int64_t locked = 0;
    std::vector<std::string> mismatches;
    std::vector<std::string> refused;
    std::optional<std::string> closing;
    if (candidates && !candidates->invoices.empty()) {
      const books::Regime regime = candidates->regime;
      // The lock of each voucher date, asked before the transaction and once per date (the voucher writer asks again
      // under the write lock, and a voucher locked meanwhile is passed over).
      std::map<std::string, bool> locked_dates;
      // Holds pointers into `candidates->invoices`, so that vector must not grow or be moved from
      // until posting is over.
      std::vector<std::pair<const invoices::InvoiceToPost*, BatchVoucher>> to_post;
      for (const invoices::InvoiceToPost& invoice : candidates->invoices) {
        BatchVoucher v = batch_voucher(invoice, today, regime);
        // `fresh` is true only for a date's first invoice, and the placeholder false is replaced
        // by the real answer before it is read. Three invoices of one date cost one lock query.
        auto [it, fresh] = locked_dates.try_emplace(v.ngay_ct, false);
        if (fresh) {
          auto lock = books::kiem_tra_ky_khoa_so(pool, mst, v.ngay_ct);
          if (!lock) return lock.err();
          it->second = *lock;
        }
        if (it->second) {
          ++locked;
          continue;
        }
        to_post.emplace_back(&invoice, std::move(v));
      }
      // Taken only after the lock checks, which go through the pool themselves, so this loop does
      // not hold one connection while asking for another.
      auto conn = pool.acquire();
      if (!conn) return conn.err();
      // A savepoint per invoice: their undo records stay in memory, not in a temporary file.
      auto undo_in_memory = db::MemoryTempStore::begin(**conn);
      if (!undo_in_memory) return undo_in_memory.err();
      // Immediate mode takes the write lock at the start, not at the first write. It is declared
      // after the temp-store setting, so on every exit the transaction is destroyed first and the
      // setting second.
      auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
      if (!tx) return tx.err();
      books::ClosedPeriodWrites closed;
      for (const auto& [invoice, v] : to_post) {
        auto written = post_one(**conn, mst, *invoice, v, refused);
        if (!written) return written.err();
        // Two cases are passed over: no value means a refused invoice, and no `voucher_id` means
        // the step created no voucher. Neither enters the count or the total.
        if (!*written || !(*written)->voucher_id) continue;
        closed.add(v.ngay_ct, (*written)->moves_result);
        ++result.so_chung_tu_tao;
        result.tong_tien_hach_toan += invoice->tong_tien;
        // A mismatch does not undo the booking; it only becomes a note in the message.
        if (auto differs = books::booking_mismatch((*written)->after, invoice->ky_hieu_hd + "/" + invoice->so_hd,
                                                   invoice->tien_thue, invoice->tong_tien)) {
          mismatches.push_back(std::move(*differs));
        }
      }
      // Made on the same connection before the commit, so if the note fails the function returns
      // with this company's vouchers uncommitted.
      auto note = closed.note(**conn, mst);
      if (!note) return note.err();
      closing = std::move(*note);
      if (auto st = tx->commit(); !st) return st.err();
    }
    result.trang_thai = "THANH_CONG";
    // The message grows by "; " parts, each present only when it has something to say. With 3
    // booked and 2 locked it reads "Đã tự động hạch toán 3 chứng từ; 2 hóa đơn thuộc kỳ đã khóa
    // sổ, chưa hạch toán".
    result.thong_bao = fmt::format("Đã tự động hạch toán {} chứng từ", result.so_chung_tu_tao);
    if (locked > 0) result.thong_bao += fmt::format("; {} hóa đơn thuộc kỳ đã khóa sổ, chưa hạch toán", locked);
    if (auto notes = books::joined_notes(refused)) result.thong_bao += "; " + *notes;
    if (closing) result.thong_bao += "; " + *closing;
    if (auto notes = books::joined_notes(mismatches)) result.thong_bao += "; " + *notes;
    if (candidates && candidates->left_out.total() > 0) {
      result.thong_bao += "; " + invoices::left_out_text(candidates->left_out);
    }
    companies.push_back(std::move(result));
  }
  return batch_result(std::move(companies), clock);
}

}  // namespace sokara::oversight
