#include "banking/debt_letter.h"

#include <optional>
#include <tuple>
#include <vector>

#include "banking/amount_in_words.h"
#include "banking/debt_settlement.h"
#include "db/tolerant_rows.h"
#include "records/fields.h"

namespace sokara::banking {

namespace {

using records::field;

// Values of the wrong kind read as empty text or 0 (tolerant reading), never failing the letter.
struct CongTy {
  std::string ten_cty;
  std::string mst;
  static constexpr const char* kRecordName = "CongTy";
  static auto fields() { return std::make_tuple(field("ten_cty", &CongTy::ten_cty), field("mst", &CongTy::mst)); }
};

struct CacBenHoaDon {
  std::optional<std::string> mst_nguoi_ban;
  std::optional<std::string> ten_nguoi_ban;
  std::optional<std::string> dia_chi_nguoi_ban;
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  std::optional<std::string> dia_chi_nguoi_mua;
  static constexpr const char* kRecordName = "CacBenHoaDon";
  static auto fields() {
    using C = CacBenHoaDon;
    return std::make_tuple(field("mst_nguoi_ban", &C::mst_nguoi_ban), field("ten_nguoi_ban", &C::ten_nguoi_ban),
                           field("dia_chi_nguoi_ban", &C::dia_chi_nguoi_ban), field("mst_nguoi_mua", &C::mst_nguoi_mua),
                           field("ten_nguoi_mua", &C::ten_nguoi_mua),
                           field("dia_chi_nguoi_mua", &C::dia_chi_nguoi_mua));
  }
};

// Below 0 becomes 0; not-a-number stays, and is written as null.
double not_below_zero(double value) { return value < 0 ? 0.0 : value; }

}  // namespace

Result<ThuXacNhanCongNo> ke_toan_thu_xac_nhan_cong_no(db::Pool& pool, const std::string& mst,
                                                      const std::string& mst_doi_tac, const std::string& tai_khoan,
                                                      const std::string& ngay_chot) {
  const std::string chieu = chieu_cua_tai_khoan(tai_khoan);
  const bool sales = chieu == "ban_ra";
  ThuXacNhanCongNo letter;
  letter.tieu_de = sales ? kTieuDePhaiThu : kTieuDePhaiTra;
  letter.tai_khoan = tai_khoan;
  letter.ngay_chot = ngay_chot;
  letter.can_cu_phap_ly = kCanCuPhapLy;

  auto conn = pool.acquire();
  if (!conn) return Err{conn.error()};

  auto company = db::query_all_tolerant<CongTy>(**conn, "SELECT ten_cty, mst FROM cau_hinh_cong_ty WHERE mst = ?", mst);
  if (!company) return Err{company.error()};
  if (company->empty()) {
    letter.ben_a_ten = "Doanh nghiệp";
    letter.ben_a_mst = mst;
    letter.ben_a_dia_chi = "Việt Nam";
  } else {
    letter.ben_a_ten = company->front().ten_cty;
    letter.ben_a_mst = company->front().mst;
    letter.ben_a_dia_chi = "Trụ sở chính";
  }

  // The partner as the first stored invoice of the letter's direction names it: the buyer of a sale, the seller of a
  // purchase.
  auto parties = db::query_all_tolerant<CacBenHoaDon>(
      **conn,
      "SELECT mst_nguoi_ban, ten_nguoi_ban, dia_chi_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, dia_chi_nguoi_mua"
      " FROM hoa_don WHERE mst_cty = ?1 AND chieu = ?2 AND (mst_nguoi_ban = ?3 OR mst_nguoi_mua = ?3)"
      " ORDER BY id LIMIT 1",
      mst, chieu, mst_doi_tac);
  if (!parties) return Err{parties.error()};
  if (parties->empty()) {
    letter.ben_b_ten = "Đối tác";
    letter.ben_b_mst = mst_doi_tac;
  } else {
    const CacBenHoaDon& p = parties->front();
    letter.ben_b_ten = (sales ? p.ten_nguoi_mua : p.ten_nguoi_ban).value_or("");
    letter.ben_b_mst = (sales ? p.mst_nguoi_mua : p.mst_nguoi_ban).value_or(mst_doi_tac);
    letter.ben_b_dia_chi = (sales ? p.dia_chi_nguoi_mua : p.dia_chi_nguoi_ban).value_or("");
  }

  auto hoa_don = db::query_all_tolerant<HoaDonDoiSoat>(
      **conn,
      "SELECT id, chieu, so_hd, ky_hieu_hd, ngay_hd, tong_tien, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua,"
      " ten_nguoi_mua FROM hoa_don WHERE mst_cty = ?1 AND chieu = ?2 AND (mst_nguoi_ban = ?3 OR mst_nguoi_mua = ?3)"
      " AND ngay_hd <= ?4 ORDER BY ngay_hd ASC, id ASC",
      mst, chieu, mst_doi_tac, ngay_chot);
  if (!hoa_don) return Err{hoa_don.error()};
  auto settled = SettledAmounts::prepare(**conn, mst, tai_khoan);
  if (!settled) return Err{settled.error()};

  for (const HoaDonDoiSoat& h : *hoa_don) {
    auto da_thanh_toan = settled->of(h.id);
    if (!da_thanh_toan) return Err{da_thanh_toan.error()};
    letter.tong_phat_sinh_tang += h.tong_tien;
    letter.tong_phat_sinh_giam += *da_thanh_toan;
    letter.hoa_don_chi_tiet.push_back(DongThuXacNhanCongNo{.con_lai = not_below_zero(h.tong_tien - *da_thanh_toan),
                                                           .da_thanh_toan = *da_thanh_toan,
                                                           .ky_hieu_hd = h.ky_hieu_hd,
                                                           .ngay_hd = h.ngay_hd,
                                                           .so_hd = h.so_hd,
                                                           .tong_tien = h.tong_tien});
  }
  // Floored on its own: an over-settled invoice lowers what the others leave open.
  letter.so_du_cuoi_ky = not_below_zero(letter.tong_phat_sinh_tang - letter.tong_phat_sinh_giam);
  letter.so_du_bang_chu = so_tien_bang_chu(so_dong_lam_tron(letter.so_du_cuoi_ky));
  return letter;
}

}  // namespace sokara::banking
