#include "book_reports/fixed_assets.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "book_reports/voucher_numbers.h"
#include "books/closed_periods.h"
#include "books/company_registry.h"
#include "books/period_lock.h"
#include "books/voucher_checks.h"
#include "books/voucher_writer.h"
#include "books/vouchers.h"
#include "core/dates.h"
#include "core/rounding.h"
#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::book_reports {

namespace {

// An asset as the depreciation reads it; a stored value of another kind reads as the initial value.
struct AssetToDepreciate {
  int64_t id = 0;
  double nguyen_gia = 0;
  double gia_tri_con_lai = 0;
  int64_t so_thang_kh = 1;
  std::string tk_kh = "214";
  std::string tk_chi_phi = "642";
  static auto fields() {
    return std::make_tuple(field("id", &AssetToDepreciate::id), field("nguyen_gia", &AssetToDepreciate::nguyen_gia),
                           field("gia_tri_con_lai", &AssetToDepreciate::gia_tri_con_lai),
                           field("so_thang_kh", &AssetToDepreciate::so_thang_kh),
                           field("tk_kh", &AssetToDepreciate::tk_kh),
                           field("tk_chi_phi", &AssetToDepreciate::tk_chi_phi));
  }
};

// One asset's depreciation of a month: what is booked, in whole đồng, and how much the remaining value falls.
struct MonthOfAsset {
  double booked = 0;
  double lowered = 0;
};

// Straight line in whole đồng. The asset's schedule is the cost booked evenly over its life in months (a life below
// 2 months counts as 1), each month's point rounded to the đồng: after k months round(cost × k / life). A month books
// whole đồng from what is already booked (cost less the remaining value) up to the schedule's next point at least a
// đồng above it, so the fractions are carried into later months; the month that reaches the last point takes what is
// left (rounded), and the remaining value falls to exactly 0, so an asset's months add up to its cost to the đồng.
MonthOfAsset month_of(const AssetToDepreciate& asset) {
  const int64_t months = asset.so_thang_kh < 2 ? 1 : asset.so_thang_kh;
  if (!(asset.nguyen_gia > 0) || !(asset.gia_tri_con_lai > 0)) return {};  // no cost to spread: no line
  const double booked_before = std::max(0.0, asset.nguyen_gia - asset.gia_tri_con_lai);
  double booked = asset.gia_tri_con_lai;
  // The search starts a month before the point the straight line reaches, however long the life.
  const double reached = std::floor(booked_before / asset.nguyen_gia * static_cast<double>(months));
  const int64_t first = std::clamp<int64_t>(static_cast<int64_t>(std::min(reached, 1e15)) - 1, 1, months);
  for (int64_t k = first; k < months; ++k) {
    const double point = round_half_even(asset.nguyen_gia * static_cast<double>(k) / static_cast<double>(months));
    if (const double step = round_half_even(point - booked_before); step > 0) {
      booked = step;
      break;
    }
  }
  if (!(booked < asset.gia_tri_con_lai)) return {round_half_even(asset.gia_tri_con_lai), asset.gia_tri_con_lai};
  return {booked, booked};
}

}  // namespace

std::string already_depreciated_text(const std::string& ky, const std::string& so_ct) {
  return "Kỳ " + shown_month(ky) + " đã được trích khấu hao trước đó (Số chứng từ: " + so_ct + ")";
}

Status upsert_tscd(db::Pool& pool, const TscdInput& input) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto regime = books::company_regime(**conn, input.mst_cty);
  if (!regime) return regime.err();
  const auto account = [&](books::Posting posting) { return std::string(books::posting_account(*regime, posting)); };
  return (*conn)->execute(
      "INSERT INTO tai_san_co_dinh (mst_cty, ma_ts, ten, nguyen_gia, gia_tri_con_lai, so_thang_kh, ngay_su_dung, tk_ts,"
      " tk_kh, tk_chi_phi, active) VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?9, 1)"
      " ON CONFLICT(mst_cty, ma_ts) DO UPDATE SET ten = excluded.ten, nguyen_gia = excluded.nguyen_gia,"
      " so_thang_kh = excluded.so_thang_kh, ngay_su_dung = excluded.ngay_su_dung, tk_ts = excluded.tk_ts,"
      " tk_kh = excluded.tk_kh, tk_chi_phi = excluded.tk_chi_phi, active = 1",
      input.mst_cty, input.ma_ts, input.ten, input.nguyen_gia, input.so_thang_kh, input.ngay_su_dung,
      input.tk_ts.value_or(account(books::Posting::FixedAsset)),
      input.tk_kh.value_or(account(books::Posting::Depreciation)),
      input.tk_chi_phi.value_or(account(books::Posting::ManagementCost)));
}

Result<std::vector<TaiSanCoDinh>> list_tscd(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<TaiSanCoDinh>(
      **conn,
      "SELECT gia_tri_con_lai, id, ma_ts, nguyen_gia, ngay_su_dung, so_thang_kh, ten, tk_chi_phi, tk_kh, tk_ts"
      " FROM tai_san_co_dinh"
      " WHERE mst_cty = ? AND active = 1 ORDER BY ma_ts",
      mst);
}

Result<bool> delete_tscd(db::Pool& pool, const std::string& mst, const std::string& ma_ts) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto st = (*conn)->execute("UPDATE tai_san_co_dinh SET active = 0 WHERE mst_cty = ? AND ma_ts = ? AND active = 1",
                             mst, ma_ts);
  if (!st) return st.err();
  return (*conn)->changes() > 0;
}

Result<records::ApiReply<DepreciationRun>> ke_toan_tinh_khau_hao(db::Pool& pool, const std::string& mst,
                                                                 const std::string& ky) {
  books::NewVoucher voucher;
  voucher.mst_cty = mst;
  voucher.so_ct = period_voucher_number("KH", ky);
  voucher.ngay_ct = ky + "-28";
  voucher.loai_ct = "PKT";
  voucher.dien_giai = "Khấu hao TSCĐ kỳ " + shown_month(ky);
  voucher.nguon = "khau_hao";

  // A month that names no day is refused before anything is read.
  if (auto st = books::check_voucher_date(voucher.ngay_ct); !st) {
    return records::ApiReply<DepreciationRun>::failure(st.err());
  }
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // Everything is read under the write lock: the lock of the month, whether it was booked, and the remaining values
  // that the month lowers.
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  auto locked = books::kiem_tra_ky_khoa_so(**conn, mst, voucher.ngay_ct);
  if (!locked) return locked.err();
  if (*locked) return records::ApiReply<DepreciationRun>::failure(Err::locked(kDepreciationLockedText));
  // A month already booked says so, even when its depreciation left no asset with a remaining value.
  auto done = books::has_voucher_numbered(**conn, mst, voucher.loai_ct, voucher.so_ct);
  if (!done) return done.err();
  if (*done)
    return records::ApiReply<DepreciationRun>::failure(
        Err::already_exists(already_depreciated_text(ky, voucher.so_ct)));
  auto assets = db::query_all_tolerant<AssetToDepreciate>(
      **conn,
      "SELECT id, nguyen_gia, gia_tri_con_lai, so_thang_kh, tk_kh, tk_chi_phi FROM tai_san_co_dinh"
      " WHERE mst_cty = ? AND active = 1 AND gia_tri_con_lai > 0 ORDER BY id",
      mst);
  if (!assets) return assets.err();
  if (assets->empty()) return records::ApiReply<DepreciationRun>::failure(Err::not_found(kNothingToDepreciateText));

  std::vector<MonthOfAsset> months;
  months.reserve(assets->size());
  double total = 0;
  for (const auto& asset : *assets) {
    months.push_back(month_of(asset));
    if (months.back().booked > 0) total += months.back().booked;
  }

  auto id = books::insert_voucher_header(**conn, voucher, total, books::DuplicateNumber::Skip);
  if (!id) return id.err();
  if (!*id)
    return records::ApiReply<DepreciationRun>::failure(
        Err::already_exists(already_depreciated_text(ky, voucher.so_ct)));
  // Each asset's accounts as the company's chart and regime have them, asked once per account.
  auto postable = books::PostableAccounts::of(**conn, mst);
  if (!postable) return postable.err();
  std::map<std::string, std::string, std::less<>> fitted;
  const auto fit = [&](const std::string& tk) -> Result<std::string> {
    if (auto known = fitted.find(tk); known != fitted.end()) return known->second;
    auto account = postable->fit(tk);
    if (!account) return account.err();
    return fitted.emplace(tk, std::move(*account)).first->second;
  };
  const std::string line_text = "Khấu hao kỳ " + shown_month(ky);
  for (std::size_t i = 0; i < assets->size(); ++i) {
    // Nothing to book (a cost of 0) makes no line; a fraction of a đồng still leaves the remaining value.
    if (months[i].booked > 0) {
      auto tk_chi_phi = fit((*assets)[i].tk_chi_phi);
      if (!tk_chi_phi) return tk_chi_phi.err();
      auto tk_kh = fit((*assets)[i].tk_kh);
      if (!tk_kh) return tk_kh.err();
      if (auto st = books::ghi_but_toan(**conn, mst, **id, *tk_chi_phi, *tk_kh, months[i].booked, line_text); !st) {
        return st.err();
      }
    }
    if (!(months[i].lowered > 0)) continue;
    // Relative, so two months depreciated at the same time both lower the value.
    if (auto st = (*conn)->execute("UPDATE tai_san_co_dinh SET gia_tri_con_lai = gia_tri_con_lai - ? WHERE id = ?",
                                   months[i].lowered, (*assets)[i].id);
        !st) {
      return st.err();
    }
  }
  // Depreciation is a cost: written behind a closing of its year, that closing must be run again.
  books::ClosedPeriodWrites closed;
  closed.add(voucher.ngay_ct, total > 0);
  auto closing = closed.note(**conn, mst);
  if (!closing) return closing.err();
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(DepreciationRun{.created = 1, .tong_khau_hao = total}, std::move(*closing));
}

}  // namespace sokara::book_reports
