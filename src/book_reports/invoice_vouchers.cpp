#include "book_reports/invoice_vouchers.h"

#include <cmath>

#include "books/period_lock.h"
#include "books/voucher_writer.h"
#include "invoices/posting_reads.h"

namespace sokara::book_reports {

namespace {

// The fixed form of the voucher of one direction.
struct VoucherForm {
  const char* loai_ct;
  const char* dien_giai;  // followed by the invoice number
  const char* tk_no_net;
  const char* tk_co_net;
  const char* dien_giai_net;
  const char* tk_no_vat;
  const char* tk_co_vat;
  const char* dien_giai_vat;
};

constexpr VoucherForm kPurchase{"MH",  "Mua hàng/dịch vụ HĐ ", "156", "331", "Giá trị hàng/dịch vụ chưa thuế", "133",
                                "331", "Thuế GTGT đầu vào"};
constexpr VoucherForm kSale{"BH",   "Doanh thu bán hàng HĐ ", "131", "511", "Doanh thu chưa thuế", "131",
                            "3331", "Thuế GTGT đầu ra"};

// Amounts smaller than a thousandth of a đồng make no line.
bool worth_a_line(double amount) { return std::abs(amount) >= 0.001; }

}  // namespace

Result<InvoicePosting> ke_toan_sinh_but_toan_tu_hoa_don(db::Pool& pool, const std::string& mst,
                                                        const std::string& chieu, const std::string& tu_ngay,
                                                        const std::string& den_ngay) {
  auto invoices = invoices::unposted_invoice_amounts(pool, mst, chieu, tu_ngay, den_ngay);
  if (!invoices) return invoices.err();
  const VoucherForm& form = chieu == "ban_ra" ? kSale : kPurchase;

  InvoicePosting out;
  out.scanned = static_cast<int64_t>(invoices->size());
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const auto& invoice : *invoices) {
    // Asked on the transaction's own connection: a second pooled one, taken while this one holds the write lock,
    // could wait behind concurrent writers that each hold a connection and wait for that lock.
    auto locked = books::kiem_tra_ky_khoa_so(**conn, mst, invoice.ngay_hd);
    if (!locked) return locked.err();
    if (*locked) continue;  // stays a candidate until the period is opened

    books::NewVoucher voucher;
    voucher.mst_cty = mst;
    voucher.so_ct = form.loai_ct + invoice.so_hd;
    voucher.ngay_ct = invoice.ngay_hd;
    voucher.loai_ct = form.loai_ct;
    voucher.dien_giai = form.dien_giai + invoice.so_hd;
    voucher.nguon = "hoa_don";
    voucher.hoa_don_id = invoice.id;
    auto id = books::insert_voucher_header(**conn, voucher, invoice.tong_tien, books::DuplicateNumber::Skip);
    if (!id) return id.err();
    if (!*id) continue;  // the number exists already: one voucher per number

    if (worth_a_line(invoice.tien_truoc_thue)) {
      if (auto st = books::ghi_but_toan(**conn, mst, **id, form.tk_no_net, form.tk_co_net, invoice.tien_truoc_thue,
                                        form.dien_giai_net);
          !st) {
        return st.err();
      }
    }
    if (worth_a_line(invoice.tien_thue)) {
      if (auto st = books::ghi_but_toan(**conn, mst, **id, form.tk_no_vat, form.tk_co_vat, invoice.tien_thue,
                                        form.dien_giai_vat);
          !st) {
        return st.err();
      }
    }
    ++out.created;
  }
  if (auto st = tx->commit(); !st) return st.err();
  return out;
}

}  // namespace sokara::book_reports
