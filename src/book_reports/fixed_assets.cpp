#include "book_reports/fixed_assets.h"

#include <algorithm>

#include "book_reports/voucher_numbers.h"
#include "books/period_lock.h"
#include "books/voucher_writer.h"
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

struct Exists {
  int64_t found = 0;
  static auto fields() { return std::make_tuple(field("found", &Exists::found)); }
};

// Straight line: cost over the life in months, never more than what remains.
double monthly_amount(const AssetToDepreciate& asset) {
  const double months = asset.so_thang_kh < 2 ? 1.0 : static_cast<double>(asset.so_thang_kh);
  return std::min(asset.nguyen_gia / months, asset.gia_tri_con_lai);
}

}  // namespace

std::string already_depreciated_text(const std::string& ky, const std::string& so_ct) {
  return "Kỳ " + ky + " đã được trích khấu hao trước đó (Số chứng từ: " + so_ct + ")";
}

Status upsert_tscd(db::Pool& pool, const TscdInput& input) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return (*conn)->execute(
      "INSERT INTO tai_san_co_dinh (mst_cty, ma_ts, ten, nguyen_gia, gia_tri_con_lai, so_thang_kh, ngay_su_dung, tk_ts,"
      " tk_kh, tk_chi_phi, active) VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?9, 1)"
      " ON CONFLICT(mst_cty, ma_ts) DO UPDATE SET ten = excluded.ten, nguyen_gia = excluded.nguyen_gia,"
      " so_thang_kh = excluded.so_thang_kh, ngay_su_dung = excluded.ngay_su_dung, tk_ts = excluded.tk_ts,"
      " tk_kh = excluded.tk_kh, tk_chi_phi = excluded.tk_chi_phi, active = 1",
      input.mst_cty, input.ma_ts, input.ten, input.nguyen_gia, input.so_thang_kh, input.ngay_su_dung,
      input.tk_ts.value_or("211"), input.tk_kh.value_or("214"), input.tk_chi_phi.value_or("642"));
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
  voucher.dien_giai = "Khấu hao TSCĐ kỳ " + ky;
  voucher.nguon = "khau_hao";

  auto locked = books::kiem_tra_ky_khoa_so(pool, mst, voucher.ngay_ct);
  if (!locked) return locked.err();
  if (*locked) return records::ApiReply<DepreciationRun>::failure(kDepreciationLockedText);

  std::vector<AssetToDepreciate> assets;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    // A month already booked says so, even when its depreciation left no asset with a remaining value.
    auto done =
        db::query_one<Exists>(**conn, "SELECT 1 AS found FROM chung_tu WHERE mst_cty = ? AND loai_ct = ? AND so_ct = ?",
                              mst, voucher.loai_ct, voucher.so_ct);
    if (!done) return done.err();
    if (*done) return records::ApiReply<DepreciationRun>::failure(already_depreciated_text(ky, voucher.so_ct));
    auto rows = db::query_all_tolerant<AssetToDepreciate>(
        **conn,
        "SELECT id, nguyen_gia, gia_tri_con_lai, so_thang_kh, tk_kh, tk_chi_phi FROM tai_san_co_dinh"
        " WHERE mst_cty = ? AND active = 1 AND gia_tri_con_lai > 0 ORDER BY id",
        mst);
    if (!rows) return rows.err();
    assets = std::move(*rows);
  }
  if (assets.empty()) return records::ApiReply<DepreciationRun>::failure(kNothingToDepreciateText);

  std::vector<double> amounts;
  amounts.reserve(assets.size());
  double total = 0;
  for (const auto& asset : assets) {
    amounts.push_back(monthly_amount(asset));
    if (amounts.back() > 0) total += amounts.back();
  }

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  auto id = books::insert_voucher_header(**conn, voucher, total, books::DuplicateNumber::Skip);
  if (!id) return id.err();
  if (!*id) {
    tx->rollback();
    return records::ApiReply<DepreciationRun>::failure(already_depreciated_text(ky, voucher.so_ct));
  }
  const std::string line_text = "Khấu hao kỳ " + ky;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    if (!(amounts[i] > 0)) continue;  // nothing to book (a cost of 0): no line
    if (auto st = books::ghi_but_toan(**conn, mst, **id, assets[i].tk_chi_phi, assets[i].tk_kh, amounts[i], line_text);
        !st) {
      return st.err();
    }
    // Relative, so two months depreciated at the same time both lower the value.
    if (auto st = (*conn)->execute("UPDATE tai_san_co_dinh SET gia_tri_con_lai = gia_tri_con_lai - ? WHERE id = ?",
                                   amounts[i], assets[i].id);
        !st) {
      return st.err();
    }
  }
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(DepreciationRun{.created = 1, .tong_khau_hao = total});
}

}  // namespace sokara::book_reports
