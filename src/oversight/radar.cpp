/*
 * Builds one company's cash and debt picture from its journal turnover, with invoices as the
 * fallback for revenue and costs. tinh_radar_ceo folds the turnover of the account pairs into a
 * LedgerPosition through add_journal_lines, derives profit, daily spend and available cash, turns
 * the last two into days with runway_days and picks the verdict with assess. The order matters:
 * the invoice fallbacks must run before the derived figures are taken, and the runway must be
 * known before the verdict. A failed read ends the work with its error.
 */
#include "oversight/radar.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "book_reports/turnover.h"
#include "books/company_name.h"
#include "core/rounding.h"
#include "invoices/period_reads.h"

namespace sokara::oversight {

namespace {

// A prefix test stands for the account tree, as a sub-account extends its parent's number: "1111"
// is below "111", and "111" matches itself.
bool at_or_below(std::string_view tk, std::string_view prefix) { return tk.starts_with(prefix); }

bool any_at_or_below(std::string_view tk, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (at_or_below(tk, p)) return true;
  }
  return false;
}

// + when the debit side is `prefix` or below, else - when the credit side is, else nothing.
double debit_first(std::string_view tk_no, std::string_view tk_co, std::string_view prefix, double so_tien) {
  if (at_or_below(tk_no, prefix)) return so_tien;
  if (at_or_below(tk_co, prefix)) return -so_tien;
  return 0;
}

constexpr int kTopCustomers = 5;
constexpr const char* kCustomerAdvice = "Cần đối soát và gửi thư xác nhận công nợ qua Zalo";

}  // namespace

// Payables look at the credit side first because a credit raises that debt; cash, bank and
// receivables look at the debit side first. Example: debit 1121, credit 131, amount 500 gives bank
// +500 and receivables -500. Revenue takes credits only and costs take debits only, so a closing
// entry such as debit 511, credit 911 leaves revenue as it was.
void add_journal_lines(LedgerPosition& p, std::string_view tk_no, std::string_view tk_co, double so_tien) {
  p.tien_mat += debit_first(tk_no, tk_co, "111", so_tien);
  p.tien_ngan_hang += debit_first(tk_no, tk_co, "112", so_tien);
  p.khoan_phai_thu += debit_first(tk_no, tk_co, "131", so_tien);
  if (at_or_below(tk_co, "331")) {
    p.khoan_phai_tra += so_tien;
  } else if (at_or_below(tk_no, "331")) {
    p.khoan_phai_tra -= so_tien;
  }
  if (any_at_or_below(tk_co, {"511", "515", "711"})) p.doanh_thu += so_tien;
  if (any_at_or_below(tk_no, {"632", "641", "642", "635", "811"})) p.chi_phi += so_tien;
}

int64_t runway_days(double tien_kha_dung, double burn_rate_ngay) {
  if (burn_rate_ngay > 0) {
    // Written as a negation so that NaN gives 0 too.
    if (!(tien_kha_dung > 0)) return 0;
    const double days = round_half_away_from_zero(tien_kha_dung / burn_rate_ngay);
    // The bound is 2^63, the first value int64_t cannot hold; casting such a double is undefined.
    // The negation also catches infinity and NaN.
    if (!(days < 9.2233720368547758e18)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(days);
  }
  return tien_kha_dung > 0 ? 999 : 0;
}

Assessment assess(double tien_kha_dung, int64_t runway_so_ngay, double loi_nhuan) {
  if (tien_kha_dung < 0) {
    return {"NGUY_HIEM",
            "Quỹ tiền đang âm. Cần kiểm tra ngay các bút toán chi và đôn đốc thu hồi công nợ khẩn cấp để đảm bảo khả "
            "năng thanh toán."};
  }
  // Tested before profit, so a profitable company with 15 days left still gets the warning.
  if (runway_so_ngay >= 1 && runway_so_ngay <= 29) {
    return {
        "CANH_BAO",
        fmt::format("Dự trữ tiền mặt chỉ còn duy trì được khoảng {} ngày với tốc độ chi hiện tại. Cần kiểm soát các "
                    "khoản chi lớn và đẩy mạnh thu tiền.",
                    runway_so_ngay)};
  }
  if (loi_nhuan > 0) {
    return {"XUAT_SAC", "Dòng tiền và biên lợi nhuận hoạt động ổn định. Dự trữ tiền mặt an toàn, thanh khoản tốt."};
  }
  return {"ON_DINH",
          "Tình hình tài chính trong tầm kiểm soát. Cần theo dõi chặt chẽ tiến độ thu hồi nợ từ các khách hàng lớn."};
}

Result<RadarCeo> tinh_radar_ceo(db::Pool& pool, const std::string& mst, const Clock& clock) {
  RadarCeo out;
  out.mst_cty = mst;
  auto name = books::company_name(pool, mst);
  if (!name) return name.err();
  // The read can succeed and still hold no name; the tax code then takes its place.
  out.ten_cty = *name ? **name : mst;

  LedgerPosition ledger;
  auto pairs = book_reports::turnover_by_account_pair(pool, mst);
  if (!pairs) return pairs.err();
  for (const book_reports::PairTurnover& pair : *pairs) add_journal_lines(ledger, pair.tk_no, pair.tk_co, pair.so_tien);
  // Each of revenue and costs comes from the books when they hold it, else from the invoices' amounts before tax,
  // both net of VAT: a company whose expenses are in the books and whose purchases have no invoice spends what the
  // books say, and a batch posting that books sales to 511 and purchases to stock (156, no cost yet) keeps the
  // purchases' cost where their invoices put it.
  if (std::fabs(ledger.doanh_thu) < 0.01) {
    // nullopt sets no date window, in line with the turnover above, which is read without one too.
    auto sales = invoices::sum_invoices(pool, mst, "ban_ra", std::nullopt);
    if (!sales) return sales.err();
    ledger.doanh_thu = sales->tien_truoc_thue;
  }
  // A margin instead of a test for zero, since sums of doubles can leave a tiny remainder.
  if (std::fabs(ledger.chi_phi) < 0.01) {
    auto purchases = invoices::sum_invoices(pool, mst, "mua_vao", std::nullopt);
    if (!purchases) return purchases.err();
    ledger.chi_phi = purchases->tien_truoc_thue;
  }

  out.tien_mat = ledger.tien_mat;
  out.tien_ngan_hang = ledger.tien_ngan_hang;
  out.tien_kha_dung = ledger.tien_mat + ledger.tien_ngan_hang;
  out.khoan_phai_thu = ledger.khoan_phai_thu;
  out.khoan_phai_tra = ledger.khoan_phai_tra;
  out.doanh_thu_thang_nay = ledger.doanh_thu;
  out.chi_phi_thang_nay = ledger.chi_phi;
  out.loi_nhuan_thang_nay = ledger.doanh_thu - ledger.chi_phi;
  // Costs of 90,000,000 give 3,000,000 a day, so 45,000,000 of available money lasts 15 days.
  // Costs of zero or less give a rate of 0, which runway_days answers without dividing.
  out.burn_rate_ngay = ledger.chi_phi > 0 ? ledger.chi_phi / 30 : 0;
  out.runway_so_ngay = runway_days(out.tien_kha_dung, out.burn_rate_ngay);

  auto buyers = invoices::largest_buyers(pool, mst, kTopCustomers);
  if (!buyers) return buyers.err();
  // A buyer without a tax code or name is still listed, with an empty code or a general label.
  for (const invoices::BuyerTotal& buyer : *buyers) {
    out.top_no_phai_thu.push_back(CongNoLon{.ma_doi_tuong = buyer.mst_nguoi_mua.value_or(""),
                                            .ten_doi_tuong = buyer.ten_nguoi_mua.value_or("Khách hàng"),
                                            .so_tien = buyer.tong_tien,
                                            .so_ngay_qua_han = 45,
                                            .khuyen_nghi = kCustomerAdvice});
  }

  Assessment verdict = assess(out.tien_kha_dung, out.runway_so_ngay, out.loi_nhuan_thang_nay);
  out.danh_gia_suc_khoe = std::move(verdict.danh_gia);
  out.loi_khuyen_ceo = std::move(verdict.loi_khuyen);
  out.thoi_diem_tinh = local_time_stamp(clock);
  return out;
}

}  // namespace sokara::oversight
