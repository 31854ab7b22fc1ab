#include "book_reports/income_statement.h"

#include "book_reports/turnover.h"

namespace sokara::book_reports {

namespace {

// Revenue and other income (classes 5 and 7) keep a credit balance; every other account a debit balance.
double balance(const PhatSinhTaiKhoan& row) {
  const bool credit_side = !row.tk.empty() && (row.tk[0] == '5' || row.tk[0] == '7');
  return credit_side ? row.tong_co - row.tong_no : row.tong_no - row.tong_co;
}

// B(prefix): the balances of the accounts that begin with the three-digit `prefix`.
double balance_of(const std::vector<PhatSinhTaiKhoan>& turnover, std::string_view prefix) {
  double sum = 0;
  for (const auto& row : turnover) {
    if (row.tk.starts_with(prefix)) sum += balance(row);
  }
  return sum;
}

// Revenue deductions are booked on the debit side and enter the statement as a positive amount.
double deductions(const std::vector<PhatSinhTaiKhoan>& turnover) {
  double sum = 0;
  for (const auto& row : turnover) {
    if (row.tk.starts_with("521")) sum += row.tong_no - row.tong_co;
  }
  return sum;
}

double not_below_zero(double value) { return value < 0 ? 0 : value; }

}  // namespace

std::vector<ChiTieuBaoCao> income_statement_from_turnover(const std::vector<PhatSinhTaiKhoan>& turnover) {
  const double l01 = balance_of(turnover, "511");
  const double l02 = deductions(turnover);
  const double l10 = not_below_zero(l01 - l02);
  const double l11 = balance_of(turnover, "632");
  const double l20 = l10 - l11;
  const double l21 = balance_of(turnover, "515");
  const double l22 = balance_of(turnover, "635");
  const double l25 = balance_of(turnover, "641");
  const double l26 = balance_of(turnover, "642");
  const double l30 = l20 + l21 - l22 - l25 - l26;
  const double l31 = balance_of(turnover, "711");
  const double l32 = balance_of(turnover, "811");
  const double l40 = l31 - l32;
  const double l50 = l30 + l40;
  const double l51 = not_below_zero(balance_of(turnover, "821"));
  const double l60 = l50 - l51;
  return {
      {"01", "1. Doanh thu bán hàng và cung cấp dịch vụ", "TK 511", l01},
      {"02", "2. Các khoản giảm trừ doanh thu", "TK 521", l02},
      {"10", "3. Doanh thu thuần về bán hàng và CCDV (10 = 01 - 02)", "", l10},
      {"11", "4. Giá vốn hàng bán", "TK 632", l11},
      {"20", "5. Lợi nhuận gộp về bán hàng và CCDV (20 = 10 - 11)", "", l20},
      {"21", "6. Doanh thu hoạt động tài chính", "TK 515", l21},
      {"22", "7. Chi phí tài chính", "TK 635", l22},
      {"25", "8. Chi phí bán hàng", "TK 641", l25},
      {"26", "9. Chi phí quản lý doanh nghiệp", "TK 642", l26},
      {"30", "10. Lợi nhuận thuần từ HĐKD (30 = 20 + 21 - 22 - 25 - 26)", "", l30},
      {"31", "11. Thu nhập khác", "TK 711", l31},
      {"32", "12. Chi phí khác", "TK 811", l32},
      {"40", "13. Lợi nhuận khác (40 = 31 - 32)", "", l40},
      {"50", "14. Tổng lợi nhuận kế toán trước thuế (50 = 30 + 40)", "", l50},
      {"51", "15. Chi phí thuế TNDN hiện hành", "TK 821", l51},
      {"60", "16. Lợi nhuận sau thuế TNDN (60 = 50 - 51)", "", l60},
  };
}

Result<std::vector<ChiTieuBaoCao>> ke_toan_bao_cao_ket_qua_kinh_doanh(db::Pool& pool, const std::string& mst,
                                                                      const std::string& tu_ngay,
                                                                      const std::string& den_ngay) {
  // The closing vouchers only move the range's balances into 911: the statement shows what the range earned and
  // spent, closed or not.
  auto turnover = turnover_before_closing(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();
  return income_statement_from_turnover(*turnover);
}

}  // namespace sokara::book_reports
