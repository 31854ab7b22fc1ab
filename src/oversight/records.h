// Argument records of oversight commands, declared once: the reader checks calls against them and the bodies read them.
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

}  // namespace sokara::oversight
