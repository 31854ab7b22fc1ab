// Argument records of audit commands, declared once: the reader checks calls against them and the bodies read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::audit {

using records::date;
using records::field;

struct AuditLogParams {
  std::string mst_cty;
  std::string hanh_dong;
  std::string bang_du_lieu;
  std::string ban_ghi_id;
  std::optional<std::string> du_lieu_cu;
  std::optional<std::string> du_lieu_moi;
  std::optional<std::string> nguoi_thuc_hien;
  static constexpr const char* kRecordName = "AuditLogParams";
  static auto fields() {
    return std::make_tuple(
        field("mst_cty", &AuditLogParams::mst_cty), field("hanh_dong", &AuditLogParams::hanh_dong),
        field("bang_du_lieu", &AuditLogParams::bang_du_lieu), field("ban_ghi_id", &AuditLogParams::ban_ghi_id),
        field("du_lieu_cu", &AuditLogParams::du_lieu_cu), field("du_lieu_moi", &AuditLogParams::du_lieu_moi),
        field("nguoi_thuc_hien", &AuditLogParams::nguoi_thuc_hien));
  }
};

}  // namespace sokara::audit
