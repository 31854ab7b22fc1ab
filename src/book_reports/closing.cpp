#include "book_reports/closing.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "book_reports/turnover.h"
#include "book_reports/voucher_numbers.h"
#include "books/closed_periods.h"
#include "books/company_registry.h"
#include "books/ledger_reads.h"
#include "books/stock_reads.h"
#include "books/voucher_writer.h"
#include "core/dates.h"
#include "core/decimal_text.h"

namespace sokara::book_reports {

namespace {

constexpr std::string_view kDeductionAccount = "521";
constexpr std::array<std::string_view, 3> kRevenueAccounts{"511", "515", "711"};
constexpr std::array<std::string_view, 6> kExpenseAccounts{"632", "635", "641", "642", "811", "821"};

// Whether `tk` is one of `accounts` or a sub-account of one (its number begins with the listed one's).
template <std::size_t N>
bool at_or_below(const std::array<std::string_view, N>& accounts, const std::string& tk) {
  return std::any_of(accounts.begin(), accounts.end(),
                     [&](std::string_view listed) { return std::string_view(tk).starts_with(listed); });
}

// A balance too small to be worth a line.
bool no_balance(double amount) { return !(std::abs(amount) > 0.001); }

books::ButToan closing_line(std::string_view tk_no, std::string_view tk_co, double amount, const char* dien_giai) {
  books::ButToan line;
  line.tk_no = std::string(tk_no);
  line.tk_co = std::string(tk_co);
  line.so_tien = amount;
  line.dien_giai = dien_giai;
  return line;
}

// The closing lines of `turnover` (ascending by account): first each deduction account into 511, then each revenue
// account into 911 (511 net of the deductions it took) and 911 into each expense account. Amounts keep their sign
// and are not rounded: a balance on the unusual side gives a negative amount on the same two accounts.
std::vector<books::ButToan> closing_lines(const std::vector<PhatSinhTaiKhoan>& turnover, books::Regime regime) {
  // The accounts of the company's regime that take the deductions and the result.
  const std::string_view sales_revenue = books::posting_account(regime, books::Posting::RevenueDeductions);
  const std::string_view result_account = books::posting_account(regime, books::Posting::ClosingResult);
  std::vector<books::ButToan> lines;
  double deductions = 0;
  for (const auto& row : turnover) {
    if (!row.tk.starts_with(kDeductionAccount)) continue;
    const double amount = row.tong_no - row.tong_co;
    if (no_balance(amount)) continue;
    lines.push_back(closing_line(sales_revenue, row.tk, amount, "Kết chuyển các khoản giảm trừ doanh thu"));
    deductions += amount;
  }
  bool sales_revenue_closed = false;
  const auto close_sales_revenue = [&](double balance) {
    sales_revenue_closed = true;
    const double amount = balance - deductions;
    if (!no_balance(amount))
      lines.push_back(closing_line(sales_revenue, result_account, amount, "Kết chuyển doanh thu"));
  };
  for (const auto& row : turnover) {
    const bool revenue = at_or_below(kRevenueAccounts, row.tk);
    if (!revenue && !at_or_below(kExpenseAccounts, row.tk)) continue;
    // 511 itself took the deductions; without lines of its own it closes them where it would stand.
    if (!sales_revenue_closed && row.tk > sales_revenue) close_sales_revenue(0);
    if (row.tk == sales_revenue) {
      close_sales_revenue(row.tong_co - row.tong_no);
      continue;
    }
    const double amount = revenue ? row.tong_co - row.tong_no : row.tong_no - row.tong_co;
    if (no_balance(amount)) continue;
    lines.push_back(revenue ? closing_line(row.tk, result_account, amount, "Kết chuyển doanh thu")
                            : closing_line(result_account, row.tk, amount, "Kết chuyển chi phí"));
  }
  if (!sales_revenue_closed) close_sales_revenue(0);
  return lines;
}

// The refusal of a closing of `tu_ngay`..`den_ngay` whose lines are not all whole đồng: the first such line's account
// and the vouchers of the range that put a fraction of a đồng on it (by date), as the user can mend them; none when
// every line is whole.
Result<std::optional<std::string>> fraction_refusal(db::Connection& conn, const std::string& mst,
                                                    const std::string& tu_ngay, const std::string& den_ngay,
                                                    const std::vector<books::ButToan>& lines,
                                                    std::string_view result_account) {
  for (const books::ButToan& line : lines) {
    if (std::isfinite(line.so_tien) && line.so_tien == std::nearbyint(line.so_tien)) continue;
    const std::string account = line.tk_no == result_account ? line.tk_co.value_or("") : line.tk_no.value_or("");
    const std::string other = line.tk_co == result_account ? "" : line.tk_co.value_or("");
    auto found = books::vouchers_with_fractions(conn, mst, tu_ngay, den_ngay, account, other, 6);
    if (!found) return found.err();
    std::vector<std::string> vouchers;
    for (const books::NumberedVoucher& v : *found) {
      vouchers.push_back(fmt::format("{} ngày {}", v.so_ct, shown_date(v.ngay_ct)));
    }
    std::string text = fmt::format("Không kết chuyển được: tài khoản {} có số dư {} không phải số đồng chẵn", account,
                                   plain_decimal(line.tk_no == result_account ? -line.so_tien : line.so_tien));
    if (!vouchers.empty()) {
      const std::size_t shown = std::min<std::size_t>(vouchers.size(), 5);
      text += fmt::format(" do chứng từ {}{} ghi số tiền lẻ",
                          fmt::join(vouchers.begin(), vouchers.begin() + static_cast<std::ptrdiff_t>(shown), ", "),
                          vouchers.size() > shown ? " và các chứng từ khác" : "");
    }
    text += " — hãy sửa các chứng từ này (số đồng chẵn) rồi kết chuyển lại";
    return std::optional<std::string>(std::move(text));
  }
  return std::optional<std::string>();
}

}  // namespace

Result<records::ApiReply<ClosingPosting>> ke_toan_ket_chuyen(db::Pool& pool, const std::string& mst,
                                                             const std::string& tu_ngay, const std::string& den_ngay) {
  books::NewVoucher voucher;
  voucher.mst_cty = mst;
  voucher.so_ct = period_voucher_number("KC", den_ngay);
  voucher.ngay_ct = den_ngay;
  voucher.loai_ct = "PKT";
  voucher.dien_giai = "Kết chuyển xác định KQKD";
  voucher.nguon = std::string(kClosingSource);

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // Read under the write lock: an earlier closing inside the range is part of the sums, and no voucher can land
  // between these sums and the closing's commit.
  auto turnover = tong_hop_phat_sinh_tai_khoan(**conn, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();
  auto regime = books::company_regime(**conn, mst);
  if (!regime) return regime.err();
  voucher.but_toan = closing_lines(*turnover, *regime);
  const std::string_view result_account = books::posting_account(*regime, books::Posting::ClosingResult);
  // The voucher's total is the sum of its lines, as for every other voucher.
  auto id = books::insert_voucher_header(**conn, voucher, books::voucher_total(voucher), books::DuplicateNumber::Skip);
  if (!id && id.kind() == ErrorKind::Locked)
    return records::ApiReply<ClosingPosting>::failure(Err::locked(kClosingLockedText));
  if (!id) return id.err();
  const auto written = static_cast<int64_t>(voucher.but_toan.size());
  if (!*id) {
    // Closed before, maybe over a wider range than this call's: the books it closed begin at the latest on the day
    // after the year's previous closing. Their sums hold that closing's lines, so what they still leave is what was
    // written into them after it, closed on the same voucher; with nothing left, the period stays as it was closed.
    auto from = books::closed_from(**conn, mst, den_ngay);
    if (!from) return from.err();
    auto sums = tong_hop_phat_sinh_tai_khoan(**conn, mst, std::min(*from, tu_ngay), den_ngay);
    if (!sums) return sums.err();
    voucher.but_toan = closing_lines(*sums, *regime);
    auto odd = fraction_refusal(**conn, mst, std::min(*from, tu_ngay), den_ngay, voucher.but_toan, result_account);
    if (!odd) return odd.err();
    if (*odd) return records::ApiReply<ClosingPosting>::failure(Err::invalid_input(std::move(**odd)));
    const auto added_lines = static_cast<int64_t>(voucher.but_toan.size());
    if (voucher.but_toan.empty())
      return records::ApiReply<ClosingPosting>::failure(Err::already_exists(kAlreadyClosedText));
    auto stored = books::voucher_of_number(**conn, mst, voucher.loai_ct, voucher.so_ct);
    if (!stored) return stored.err();
    if (!*stored) return records::ApiReply<ClosingPosting>::failure(Err::already_exists(kAlreadyClosedText));
    auto added = books::append_voucher_lines(**conn, mst, (*stored)->id, voucher.but_toan);
    if (!added && added.kind() == ErrorKind::Locked)
      return records::ApiReply<ClosingPosting>::failure(Err::locked(kClosingLockedText));
    if (!added) return added.err();
    if (auto st = tx->commit(); !st) return st.err();
    return records::api_ok_record(ClosingPosting{.created = 0, .so_but_toan = added_lines},
                                  fmt::format(kClosedAgainText, added_lines, voucher.so_ct));
  }
  auto odd = fraction_refusal(**conn, mst, tu_ngay, den_ngay, voucher.but_toan, result_account);
  if (!odd) return odd.err();
  if (*odd) return records::ApiReply<ClosingPosting>::failure(Err::invalid_input(std::move(**odd)));
  if (auto st = books::insert_voucher_lines(**conn, mst, **id, voucher.but_toan); !st) return st.err();
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(ClosingPosting{.created = 1, .so_but_toan = written});
}

}  // namespace sokara::book_reports
