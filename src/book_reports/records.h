// Argument records of book reports commands, declared once: the reader checks calls against them and the bodies read
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::book_reports {

using records::date;
using records::field;

struct TscdInput {
  std::string mst_cty;
  std::string ma_ts;
  std::string ten;
  double nguyen_gia;
  int64_t so_thang_kh;
  std::optional<std::string> ngay_su_dung;
  std::optional<std::string> tk_ts;
  std::optional<std::string> tk_kh;
  std::optional<std::string> tk_chi_phi;
  static constexpr const char* kRecordName = "TscdInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &TscdInput::mst_cty), field("ma_ts", &TscdInput::ma_ts),
                           field("ten", &TscdInput::ten), field("nguyen_gia", &TscdInput::nguyen_gia),
                           field("so_thang_kh", &TscdInput::so_thang_kh),
                           field("ngay_su_dung", &TscdInput::ngay_su_dung), field("tk_ts", &TscdInput::tk_ts),
                           field("tk_kh", &TscdInput::tk_kh), field("tk_chi_phi", &TscdInput::tk_chi_phi));
  }
};

}  // namespace sokara::book_reports
