/*
 * Turns the register's invoices of one direction and date range into the VAT listing in a single
 * pass: each row read becomes one listing row, in the order the query returned, and its net amount
 * and tax go into the two totals. A failed read returns its error before any listing is built.
 */
#include "book_reports/vat_list.h"

#include "invoices/period_reads.h"

namespace sokara::book_reports {

Result<VatListing> ke_toan_bang_ke_thue(db::Pool& pool, const std::string& mst, const std::string& chieu,
                                        const std::string& tu_ngay, const std::string& den_ngay) {
  auto rows = invoices::invoices_for_listing(pool, mst, chieu, tu_ngay, den_ngay);
  if (!rows) return rows.err();
  // The other party is the buyer of a sale and the seller of a purchase.
  const bool sales = chieu == "ban_ra";
  // `chieu` is echoed as given; a range without invoices answers no items and totals of 0.
  VatListing out{chieu, {}, 0, 0};
  out.items.reserve(rows->size());
  for (invoices::ListedInvoice& h : *rows) {
    // Texts are moved out of `h`, which is not read again for them; the conditional evaluates only
    // the chosen party's fields.
    out.items.push_back(VatListingRow{.ky_hieu_hd = std::move(h.ky_hieu_hd),
                                      .mst_doi_tac = sales ? std::move(h.mst_nguoi_mua) : std::move(h.mst_nguoi_ban),
                                      .ngay_hd = std::move(h.ngay_hd),
                                      .so_hd = std::move(h.so_hd),
                                      .ten_doi_tac = sales ? std::move(h.ten_nguoi_mua) : std::move(h.ten_nguoi_ban),
                                      .thue_suat = std::move(h.thue_suat),
                                      .tien_thue = h.tien_thue,
                                      .tien_truoc_thue = h.tien_truoc_thue,
                                      .tong_tien = h.tong_tien});
    // Summed from the same amounts as the rows: 100 and 200 before tax with 10 and 20 tax give 300
    // and 30.
    out.tong_truoc_thue += h.tien_truoc_thue;
    out.tong_thue += h.tien_thue;
  }
  return out;
}

}  // namespace sokara::book_reports
