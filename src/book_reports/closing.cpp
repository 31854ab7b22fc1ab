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

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& accounts, const std::string& tk) {
  return std::find(accounts.begin(), accounts.end(), tk) != accounts.end();
}

}  // namespace

Result<records::ApiReply<ClosingPosting>> ke_toan_ket_chuyen(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                                const std::string& den_ngay) {
  auto locked = books::kiem_tra_ky_khoa_so(pool, mst, den_ngay);
  if (!locked) return Err{locked.error()};
  if (*locked) return records::ApiReply<ClosingPosting>::failure(kClosingLockedText);
  // Taken before anything is written: an earlier closing inside the range is part of the sums.
  auto turnover = tong_hop_phat_sinh_tai_khoan(pool, mst, tu_ngay, den_ngay);
  if (!turnover) return Err{turnover.error()};

  books::NewVoucher voucher;
  voucher.mst_cty = mst;
  voucher.so_ct = period_voucher_number("KC", den_ngay);
  voucher.ngay_ct = den_ngay;
  voucher.loai_ct = "PKT";
  voucher.dien_giai = "Kết chuyển xác định KQKD";
  voucher.nguon = "ket_chuyen";

  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return Err{tx.error()};
  auto id = books::insert_voucher_header(**conn, voucher, 0, books::DuplicateNumber::Skip);
  if (!id) return Err{id.error()};
  if (!*id) {
    tx->rollback();
    return records::ApiReply<ClosingPosting>::failure(kAlreadyClosedText);
  }
  int64_t written = 0;
  for (const auto& row : *turnover) {
    const bool revenue = listed(kRevenueAccounts, row.tk);
    if (!revenue && !listed(kExpenseAccounts, row.tk)) continue;
    // Signed and unrounded: a balance on the unusual side gives a negative amount on the same two accounts.
    const double amount = revenue ? row.tong_co - row.tong_no : row.tong_no - row.tong_co;
    if (!(std::abs(amount) > 0.001)) continue;
    auto st = revenue ? books::ghi_but_toan(**conn, mst, **id, row.tk, "911", amount, "Kết chuyển doanh thu")
                      : books::ghi_but_toan(**conn, mst, **id, "911", row.tk, amount, "Kết chuyển chi phí");
    if (!st) return Err{st.error()};
    ++written;
  }
  if (auto st = tx->commit(); !st) return Err{st.error()};
  return records::api_ok_record(ClosingPosting{.created = 1, .so_but_toan = written});
}

}  // namespace sokara::book_reports
