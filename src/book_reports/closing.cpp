#include "book_reports/closing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "book_reports/turnover.h"
#include "book_reports/voucher_numbers.h"
#include "books/period_lock.h"
#include "books/voucher_writer.h"

namespace sokara::book_reports {

namespace {

constexpr std::array<std::string_view, 3> kRevenueAccounts{"511", "515", "711"};
constexpr std::array<std::string_view, 6> kExpenseAccounts{"632", "635", "641", "642", "811", "821"};

// Whether `tk` is one of `accounts` or a sub-account of one (its number begins with the listed one's).
template <std::size_t N>
bool at_or_below(const std::array<std::string_view, N>& accounts, const std::string& tk) {
  return std::any_of(accounts.begin(), accounts.end(),
                     [&](std::string_view listed) { return std::string_view(tk).starts_with(listed); });
}

}  // namespace

Result<records::ApiReply<ClosingPosting>> ke_toan_ket_chuyen(db::Pool& pool, const std::string& mst,
                                                             const std::string& tu_ngay, const std::string& den_ngay) {
  auto locked = books::kiem_tra_ky_khoa_so(pool, mst, den_ngay);
  if (!locked) return locked.err();
  if (*locked) return records::ApiReply<ClosingPosting>::failure(kClosingLockedText);
  // Taken before anything is written: an earlier closing inside the range is part of the sums.
  auto turnover = tong_hop_phat_sinh_tai_khoan(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return turnover.err();

  books::NewVoucher voucher;
  voucher.mst_cty = mst;
  voucher.so_ct = period_voucher_number("KC", den_ngay);
  voucher.ngay_ct = den_ngay;
  voucher.loai_ct = "PKT";
  voucher.dien_giai = "Kết chuyển xác định KQKD";
  voucher.nguon = "ket_chuyen";
  // One line per posted account at or below a listed one, in ascending order of the account.
  for (const auto& row : *turnover) {
    const bool revenue = at_or_below(kRevenueAccounts, row.tk);
    if (!revenue && !at_or_below(kExpenseAccounts, row.tk)) continue;
    // Signed and unrounded: a balance on the unusual side gives a negative amount on the same two accounts.
    const double amount = revenue ? row.tong_co - row.tong_no : row.tong_no - row.tong_co;
    if (!(std::abs(amount) > 0.001)) continue;
    books::ButToan line;
    line.tk_no = revenue ? row.tk : "911";
    line.tk_co = revenue ? "911" : row.tk;
    line.so_tien = amount;
    line.dien_giai = revenue ? "Kết chuyển doanh thu" : "Kết chuyển chi phí";
    voucher.but_toan.push_back(std::move(line));
  }

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // The voucher's total is the sum of its lines, as for every other voucher.
  auto id = books::insert_voucher_header(**conn, voucher, books::voucher_total(voucher), books::DuplicateNumber::Skip);
  if (!id) return id.err();
  if (!*id) {
    tx->rollback();
    return records::ApiReply<ClosingPosting>::failure(kAlreadyClosedText);
  }
  if (auto st = books::insert_voucher_lines(**conn, mst, **id, voucher.but_toan); !st) return st.err();
  const auto written = static_cast<int64_t>(voucher.but_toan.size());
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(ClosingPosting{.created = 1, .so_but_toan = written});
}

}  // namespace sokara::book_reports
