// Records of the oversight commands, declared once: the argument records the reader checks calls against and the
// bodies read, and the result records the replies are written from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::oversight {

using records::date;
using records::field;

struct SaveTokenInput {
  std::optional<int64_t> id;
  std::string mst_cty;
  std::optional<std::string> ten_cty;
  std::string nha_cung_cap;
  std::string loai_chu_ky;
  std::optional<std::string> seri_token;
  std::optional<std::string> ngay_het_han;
  std::optional<int64_t> so_hd_tong;
  std::optional<int64_t> so_hd_da_dung;
  std::optional<std::string> ghi_chu;
  static constexpr const char* kRecordName = "SaveTokenInput";
  static auto fields() {
    return std::make_tuple(
        field("id", &SaveTokenInput::id), field("mst_cty", &SaveTokenInput::mst_cty),
        field("ten_cty", &SaveTokenInput::ten_cty), field("nha_cung_cap", &SaveTokenInput::nha_cung_cap),
        field("loai_chu_ky", &SaveTokenInput::loai_chu_ky), field("seri_token", &SaveTokenInput::seri_token),
        field("ngay_het_han", &SaveTokenInput::ngay_het_han), field("so_hd_tong", &SaveTokenInput::so_hd_tong),
        field("so_hd_da_dung", &SaveTokenInput::so_hd_da_dung), field("ghi_chu", &SaveTokenInput::ghi_chu));
  }
};

struct ZaloAlertRequest {
  std::string mst;
  std::string tieu_de;
  std::string noi_dung;
  std::string muc_do;
  std::optional<std::string> nguoi_nhan_id;
  std::optional<std::string> webhook_url;
  std::optional<std::string> secret_token;
  static constexpr const char* kRecordName = "ZaloAlertRequest";
  static constexpr size_t kOptionalTail = 3;
  static auto fields() {
    return std::make_tuple(field("mst", &ZaloAlertRequest::mst).also({"mstCty"}),
                           field("tieu_de", &ZaloAlertRequest::tieu_de).also({"tieuDe"}),
                           field("noi_dung", &ZaloAlertRequest::noi_dung).also({"noiDung"}),
                           field("muc_do", &ZaloAlertRequest::muc_do).also({"mucDo"}),
                           field("nguoi_nhan_id", &ZaloAlertRequest::nguoi_nhan_id).also({"nguoiNhanId"}),
                           field("webhook_url", &ZaloAlertRequest::webhook_url).also({"webhookUrl"}),
                           field("secret_token", &ZaloAlertRequest::secret_token).also({"secretToken"}));
  }
};

struct WatchdogZaloAlertRequest {
  std::string mst_cty;
  std::optional<std::string> webhook_url;
  std::optional<std::string> secret_token;
  int64_t tong_so_hd_nguy_hiem;
  double tong_thiet_hai;
  std::vector<std::string> danh_sach_so_hd;
  std::optional<std::string> ghi_chu;
  static constexpr const char* kRecordName = "WatchdogZaloAlertRequest";
  static constexpr size_t kOptionalTail = 2;
  static auto fields() {
    return std::make_tuple(
        field("mst_cty", &WatchdogZaloAlertRequest::mst_cty).also({"mst", "mstCty"}),
        field("webhook_url", &WatchdogZaloAlertRequest::webhook_url).also({"webhookUrl"}),
        field("secret_token", &WatchdogZaloAlertRequest::secret_token).also({"secretToken"}),
        field("tong_so_hd_nguy_hiem", &WatchdogZaloAlertRequest::tong_so_hd_nguy_hiem).also({"tongSoHdNguyHiem"}),
        field("tong_thiet_hai", &WatchdogZaloAlertRequest::tong_thiet_hai).also({"tongThietHai"}),
        field("danh_sach_so_hd", &WatchdogZaloAlertRequest::danh_sach_so_hd)
            .defaults(Json::array())
            .also({"danhSachSoHd"}),
        field("ghi_chu", &WatchdogZaloAlertRequest::ghi_chu).also({"ghiChu"}));
  }
};

struct BatchZaloAlertRequest {
  std::optional<std::string> webhook_url;
  std::optional<std::string> secret_token;
  int64_t tong_mst;
  int64_t tong_chung_tu;
  int64_t tong_phieu_kho;
  double tong_tien;
  std::optional<std::string> ghi_chu;
  static constexpr const char* kRecordName = "BatchZaloAlertRequest";
  static constexpr size_t kOptionalTail = 1;
  static auto fields() {
    return std::make_tuple(field("webhook_url", &BatchZaloAlertRequest::webhook_url).also({"webhookUrl"}),
                           field("secret_token", &BatchZaloAlertRequest::secret_token).also({"secretToken"}),
                           field("tong_mst", &BatchZaloAlertRequest::tong_mst).also({"tongMst"}),
                           field("tong_chung_tu", &BatchZaloAlertRequest::tong_chung_tu).also({"tongChungTu"}),
                           field("tong_phieu_kho", &BatchZaloAlertRequest::tong_phieu_kho).also({"tongPhieuKho"}),
                           field("tong_tien", &BatchZaloAlertRequest::tong_tien).also({"tongTien"}),
                           field("ghi_chu", &BatchZaloAlertRequest::ghi_chu).also({"ghiChu"}));
  }
};

struct CeoDigestZaloRequest {
  std::string mst_cty;
  std::optional<std::string> webhook_url;
  std::optional<std::string> secret_token;
  std::optional<std::string> sdt_nguoi_nhan;
  static constexpr const char* kRecordName = "CeoDigestZaloRequest";
  static constexpr size_t kOptionalTail = 3;
  static auto fields() {
    return std::make_tuple(field("mst_cty", &CeoDigestZaloRequest::mst_cty).also({"mst", "mstCty"}),
                           field("webhook_url", &CeoDigestZaloRequest::webhook_url).also({"webhookUrl"}),
                           field("secret_token", &CeoDigestZaloRequest::secret_token).also({"secretToken"}),
                           field("sdt_nguoi_nhan", &CeoDigestZaloRequest::sdt_nguoi_nhan).also({"sdtNguoiNhan"}));
  }
};

// One finding of the simulated tax inspection.
struct LoiThanhTra {
  std::string id;
  std::string nhom;
  std::string tieu_de;
  std::string mo_ta;
  std::string muc_do;
  double so_tien_anh_huong = 0;
  uint64_t so_luong_vi_pham = 0;
  std::vector<std::string> danh_sach_hoa_don;
  std::string can_cu_phap_ly;
  std::string huong_dan_khac_phuc;
  static constexpr const char* kRecordName = "LoiThanhTra";
  static auto fields() {
    using L = LoiThanhTra;
    return std::make_tuple(field("id", &L::id), field("nhom", &L::nhom), field("tieu_de", &L::tieu_de),
                           field("mo_ta", &L::mo_ta), field("muc_do", &L::muc_do),
                           field("so_tien_anh_huong", &L::so_tien_anh_huong),
                           field("so_luong_vi_pham", &L::so_luong_vi_pham),
                           field("danh_sach_hoa_don", &L::danh_sach_hoa_don),
                           field("can_cu_phap_ly", &L::can_cu_phap_ly),
                           field("huong_dan_khac_phuc", &L::huong_dan_khac_phuc));
  }
};

// The result of one simulated tax inspection of a company.
struct KetQuaThanhTra {
  uint32_t diem_suc_khoe = 100;
  std::string muc_do_rui_ro;
  uint32_t tong_so_loi = 0;
  double tong_tien_rui_ro = 0;
  uint64_t tong_hoa_don_quet = 0;
  std::string thoi_gian_quet;
  std::vector<LoiThanhTra> chi_tiet_loi;
  static constexpr const char* kRecordName = "KetQuaThanhTra";
  static auto fields() {
    using K = KetQuaThanhTra;
    return std::make_tuple(field("diem_suc_khoe", &K::diem_suc_khoe), field("muc_do_rui_ro", &K::muc_do_rui_ro),
                           field("tong_so_loi", &K::tong_so_loi), field("tong_tien_rui_ro", &K::tong_tien_rui_ro),
                           field("tong_hoa_don_quet", &K::tong_hoa_don_quet),
                           field("thoi_gian_quet", &K::thoi_gian_quet), field("chi_tiet_loi", &K::chi_tiet_loi));
  }
};

// One purchase invoice that the invoice-status watchdog flags.
struct HoaDonRuiRo {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  double tong_tien = 0;
  double tien_thue = 0;
  std::string trang_thai_gdt;
  std::string muc_do_rui_ro;
  std::string loai_vi_pham;
  std::string mo_ta_chi_tiet;
  double tien_phat_du_kien = 0;
  static constexpr const char* kRecordName = "HoaDonRuiRo";
  static auto fields() {
    using H = HoaDonRuiRo;
    return std::make_tuple(field("id", &H::id), field("so_hd", &H::so_hd), field("ky_hieu", &H::ky_hieu),
                           field("ngay_hd", &H::ngay_hd), field("mst_nguoi_ban", &H::mst_nguoi_ban),
                           field("ten_nguoi_ban", &H::ten_nguoi_ban), field("tong_tien", &H::tong_tien),
                           field("tien_thue", &H::tien_thue), field("trang_thai_gdt", &H::trang_thai_gdt),
                           field("muc_do_rui_ro", &H::muc_do_rui_ro), field("loai_vi_pham", &H::loai_vi_pham),
                           field("mo_ta_chi_tiet", &H::mo_ta_chi_tiet),
                           field("tien_phat_du_kien", &H::tien_phat_du_kien));
  }
};

// The result of one watchdog scan of a company's purchase invoices.
struct KetQuaQuetHoaDon {
  std::string mst_cty;
  std::string thoi_diem_quet;
  int64_t tong_so_hoa_don_mua = 0;
  int64_t so_hd_an_toan = 0;
  int64_t so_hd_nguy_hiem = 0;
  int64_t so_hd_canh_bao = 0;
  double tong_tien_thue_rui_ro = 0;
  double tong_thiet_hai_du_kien = 0;
  std::vector<HoaDonRuiRo> danh_sach_rui_ro;
  static constexpr const char* kRecordName = "KetQuaQuetHoaDon";
  static auto fields() {
    using K = KetQuaQuetHoaDon;
    return std::make_tuple(field("mst_cty", &K::mst_cty), field("thoi_diem_quet", &K::thoi_diem_quet),
                           field("tong_so_hoa_don_mua", &K::tong_so_hoa_don_mua),
                           field("so_hd_an_toan", &K::so_hd_an_toan), field("so_hd_nguy_hiem", &K::so_hd_nguy_hiem),
                           field("so_hd_canh_bao", &K::so_hd_canh_bao),
                           field("tong_tien_thue_rui_ro", &K::tong_tien_thue_rui_ro),
                           field("tong_thiet_hai_du_kien", &K::tong_thiet_hai_du_kien),
                           field("danh_sach_rui_ro", &K::danh_sach_rui_ro));
  }
};

}  // namespace sokara::oversight
