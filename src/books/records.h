// Argument records of books commands, declared once: the reader checks calls against them and the bodies read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::books {

using records::date;
using records::field;

struct TaiKhoanInput {
  std::string mst;
  std::string so_tk;
  std::string ten_tk;
  std::optional<int64_t> cap;
  std::optional<std::string> tk_cha;
  std::optional<std::string> loai_tk;
  std::optional<std::string> che_do;
  static constexpr const char* kRecordName = "TaiKhoanInput";
  static auto fields() {
    return std::make_tuple(field("mst", &TaiKhoanInput::mst), field("so_tk", &TaiKhoanInput::so_tk),
                           field("ten_tk", &TaiKhoanInput::ten_tk), field("cap", &TaiKhoanInput::cap),
                           field("tk_cha", &TaiKhoanInput::tk_cha), field("loai_tk", &TaiKhoanInput::loai_tk),
                           field("che_do", &TaiKhoanInput::che_do));
  }
};

struct DoiTuongInput {
  std::string mst_cty;
  std::string ma_dt;
  std::string ten;
  std::optional<std::string> mst;
  std::optional<std::string> dia_chi;
  std::optional<std::string> loai;
  std::optional<std::string> dien_thoai;
  static constexpr const char* kRecordName = "DoiTuongInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &DoiTuongInput::mst_cty), field("ma_dt", &DoiTuongInput::ma_dt),
                           field("ten", &DoiTuongInput::ten), field("mst", &DoiTuongInput::mst),
                           field("dia_chi", &DoiTuongInput::dia_chi), field("loai", &DoiTuongInput::loai),
                           field("dien_thoai", &DoiTuongInput::dien_thoai));
  }
};

struct VatTuInput {
  std::string mst_cty;
  std::string ma_vt;
  std::string ten;
  std::optional<std::string> dvt;
  std::optional<std::string> tk_kho;
  std::optional<std::string> pp_gia_von;
  static constexpr const char* kRecordName = "VatTuInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &VatTuInput::mst_cty), field("ma_vt", &VatTuInput::ma_vt),
                           field("ten", &VatTuInput::ten), field("dvt", &VatTuInput::dvt),
                           field("tk_kho", &VatTuInput::tk_kho), field("pp_gia_von", &VatTuInput::pp_gia_von));
  }
};

// `id` may be left out (it reads as 0) but null is refused: the lines are replaced, so the id is never used.
struct ButToan {
  int64_t id = 0;
  std::optional<std::string> tk_no;
  std::optional<std::string> tk_co;
  double so_tien;
  std::optional<std::string> dien_giai;
  std::optional<int64_t> doi_tuong_id;
  std::optional<int64_t> vat_tu_id;
  std::optional<double> so_luong;
  std::optional<double> don_gia;
  static constexpr const char* kRecordName = "ButToan";
  static auto fields() {
    return std::make_tuple(field("id", &ButToan::id).defaults(0), field("tk_no", &ButToan::tk_no),
                           field("tk_co", &ButToan::tk_co), field("so_tien", &ButToan::so_tien),
                           field("dien_giai", &ButToan::dien_giai), field("doi_tuong_id", &ButToan::doi_tuong_id),
                           field("vat_tu_id", &ButToan::vat_tu_id), field("so_luong", &ButToan::so_luong),
                           field("don_gia", &ButToan::don_gia));
  }
};

struct ChungTuInput {
  std::string mst_cty;
  std::optional<int64_t> id;
  std::string so_ct;
  std::string ngay_ct;
  std::string loai_ct;
  std::optional<std::string> dien_giai;
  std::optional<double> tong_tien;
  std::vector<ButToan> but_toan;
  static constexpr const char* kRecordName = "ChungTuInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &ChungTuInput::mst_cty), field("id", &ChungTuInput::id),
                           field("so_ct", &ChungTuInput::so_ct), field("ngay_ct", &ChungTuInput::ngay_ct),
                           field("loai_ct", &ChungTuInput::loai_ct), field("dien_giai", &ChungTuInput::dien_giai),
                           field("tong_tien", &ChungTuInput::tong_tien), field("but_toan", &ChungTuInput::but_toan));
  }
};

}  // namespace sokara::books
