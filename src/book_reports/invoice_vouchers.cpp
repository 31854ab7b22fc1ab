#include "book_reports/invoice_vouchers.h"

#include <fmt/format.h>

#include <cmath>

#include "books/closed_periods.h"
#include "books/company_registry.h"
#include "books/invoice_booking.h"
#include "books/left_out.h"
#include "books/period_lock.h"
#include "books/voucher_writer.h"
#include "db/memory_temp_store.h"
#include "invoices/counting.h"
#include "invoices/posting_reads.h"
#include "records/record_text.h"

namespace sokara::book_reports {

namespace {

using books::Posting;

// The fixed form of the voucher of one direction; its accounts are those of the company's regime.
struct VoucherForm {
  const char* loai_ct;
  const char* dien_giai;  // followed by the invoice number
  Posting tk_no_net;
  Posting tk_co_net;
  const char* dien_giai_net;
  Posting tk_no_vat;
  Posting tk_co_vat;
  const char* dien_giai_vat;
};

constexpr VoucherForm kPurchase{"MH",
                                "Mua hàng/dịch vụ HĐ ",
                                Posting::Goods,
                                Posting::Payable,
                                "Giá trị hàng/dịch vụ chưa thuế",
                                Posting::InputVat,
                                Posting::Payable,
                                "Thuế GTGT đầu vào"};
constexpr VoucherForm kSale{"BH",
                            "Doanh thu bán hàng HĐ ",
                            Posting::Receivable,
                            Posting::Revenue,
                            "Doanh thu chưa thuế",
                            Posting::Receivable,
                            Posting::OutputVat,
                            "Thuế GTGT đầu ra"};

// Amounts smaller than a thousandth of a đồng make no line.
bool worth_a_line(double amount) { return std::abs(amount) >= 0.001; }

}  // namespace

Result<records::ApiReply<InvoicePosting>> ke_toan_sinh_but_toan_tu_hoa_don(db::Pool& pool, const std::string& mst,
                                                                           const std::string& chieu,
                                                                           const std::string& tu_ngay,
                                                                           const std::string& den_ngay) {
  const bool sale = chieu == "ban_ra";
  const VoucherForm& form = sale ? kSale : kPurchase;
  // The invoices of the window that the books do not hold whole yet, read before the writing transaction.
  std::vector<invoices::InvoiceToPost> candidates;
  invoices::LeftOut left_out;
  books::Regime regime = books::Regime::Tt200;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    auto company = books::company_regime(**conn, mst);
    if (!company) return company.err();
    regime = *company;
    auto invoices = invoices::invoices_to_post(**conn, mst, chieu, tu_ngay, den_ngay);
    if (!invoices) return invoices.err();
    auto booked = books::booked_parts_of_company(**conn, mst, sale);
    if (!booked) return booked.err();
    for (invoices::InvoiceToPost& invoice : *invoices) {
      const auto parts = booked->find(invoice.id);
      if (parts != booked->end() && books::booking_complete(parts->second, invoice.tien_truoc_thue, invoice.tien_thue))
        continue;
      candidates.push_back(std::move(invoice));
    }
    auto uncounted = books::count_left_out(**conn, mst, invoices::InvoiceScope::window(chieu, tu_ngay, den_ngay));
    if (!uncounted) return uncounted.err();
    left_out = *uncounted;
  }

  InvoicePosting out;
  out.scanned = static_cast<int64_t>(candidates.size());
  std::vector<std::string> mismatches;
  std::vector<std::string> refused;
  books::ClosedPeriodWrites closed;
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // A savepoint per invoice: their undo records stay in memory, not in a temporary file.
  auto undo_in_memory = db::MemoryTempStore::begin(**conn);
  if (!undo_in_memory) return undo_in_memory.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const invoices::InvoiceToPost& invoice : candidates) {
    const std::string ngay_hd = invoice.ngay_hd.value_or("");
    // Asked on the transaction's own connection: a second pooled one, taken while this one holds the write lock,
    // could wait behind concurrent writers that each hold a connection and wait for that lock.
    auto locked = books::kiem_tra_ky_khoa_so(**conn, mst, ngay_hd);
    if (!locked) return locked.err();
    if (*locked) continue;  // stays a candidate until the period is opened

    books::InvoiceBooking booking;
    booking.sale = sale;
    booking.party = sale ? books::InvoiceParty{invoice.mst_nguoi_mua, invoice.ten_nguoi_mua, invoice.dia_chi_nguoi_mua}
                         : books::InvoiceParty{invoice.mst_nguoi_ban, invoice.ten_nguoi_ban, invoice.dia_chi_nguoi_ban};
    booking.voucher.mst_cty = mst;
    booking.voucher.so_ct = form.loai_ct + invoice.so_hd;
    booking.voucher.ngay_ct = ngay_hd;
    booking.voucher.loai_ct = form.loai_ct;
    booking.voucher.dien_giai = form.dien_giai + invoice.so_hd;
    booking.voucher.nguon = "hoa_don";
    booking.voucher.hoa_don_id = invoice.id;
    booking.voucher.tong_tien = invoice.tong_tien;
    const auto account = [&](Posting posting) { return std::string(books::posting_account(regime, posting)); };
    if (worth_a_line(invoice.tien_truoc_thue)) {
      booking.lines.push_back(books::booking_line(books::BookingPart::Value, account(form.tk_no_net),
                                                  account(form.tk_co_net), invoice.tien_truoc_thue,
                                                  form.dien_giai_net));
    }
    if (worth_a_line(invoice.tien_thue)) {
      booking.lines.push_back(books::booking_line(books::BookingPart::Vat, account(form.tk_no_vat),
                                                  account(form.tk_co_vat), invoice.tien_thue, form.dien_giai_vat));
    }
    // One odd invoice is named and left out; the others are booked. Each is written whole or not at all.
    const std::string label = invoice.ky_hieu_hd + "/" + invoice.so_hd;
    if (auto odd = books::unbookable_amounts(label, invoice.tien_truoc_thue, invoice.tien_thue)) {
      refused.push_back(std::move(*odd));
      continue;
    }
    auto step = db::Savepoint::begin(**conn);
    if (!step) return step.err();
    auto written = books::book_invoice(**conn, booking);
    if (!written && (written.kind() == ErrorKind::InvalidInput || written.kind() == ErrorKind::Locked)) {
      refused.push_back(fmt::format("HĐ {} chưa ghi sổ: {}", label, written.error()));
      continue;
    }
    if (!written) return written.err();
    if (auto st = step->release(); !st) return st.err();
    if (!written->voucher_id) continue;  // nothing missing, or the number exists already: one voucher per number
    ++out.created;
    closed.add(ngay_hd, written->moves_result);
    if (auto differs = books::booking_mismatch(written->after, invoice.ky_hieu_hd + "/" + invoice.so_hd,
                                               invoice.tien_thue, invoice.tong_tien)) {
      mismatches.push_back(std::move(*differs));
    }
  }
  auto closing = closed.note(**conn, mst);
  if (!closing) return closing.err();
  if (auto st = tx->commit(); !st) return st.err();
  if (*closing) mismatches.insert(mismatches.begin(), std::move(**closing));
  mismatches.insert(mismatches.begin(), refused.begin(), refused.end());
  return records::api_ok_written(out, invoices::with_left_out(books::joined_notes(mismatches), left_out));
}

}  // namespace sokara::book_reports
