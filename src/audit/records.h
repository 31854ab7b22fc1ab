// Records of the audit trail and the invoice hash chain, declared once: the reader checks calls against the argument
// record, rows are read into the others by column name, and replies write them in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::audit {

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
    return std::make_tuple(field("mst_cty", &AuditLogParams::mst_cty, records::tax_code()),
                           field("hanh_dong", &AuditLogParams::hanh_dong, records::number_text()),
                           field("bang_du_lieu", &AuditLogParams::bang_du_lieu, records::number_text()),
                           field("ban_ghi_id", &AuditLogParams::ban_ghi_id, records::number_text()),
                           field("du_lieu_cu", &AuditLogParams::du_lieu_cu, records::data_text()),
                           field("du_lieu_moi", &AuditLogParams::du_lieu_moi, records::data_text()),
                           field("nguoi_thuc_hien", &AuditLogParams::nguoi_thuc_hien, records::name_text()));
  }
};

// One row of audit_logs, as the list command answers it and as the upload worker sends it. Never read from JSON.
struct AuditLog {
  int64_t id = 0;
  std::string mst_cty;
  std::string hanh_dong;
  std::string bang_du_lieu;
  std::string ban_ghi_id;
  std::optional<std::string> du_lieu_cu;
  std::optional<std::string> du_lieu_moi;
  std::optional<std::string> nguoi_thuc_hien;
  std::optional<std::string> dia_chi_ip;
  std::string chu_ky_bao_mat;
  int64_t synced_to_cloud = 0;
  // Exactly as the database stored it: "YYYY-MM-DD HH:MM:SS" in UTC, a blank between date and time.
  std::string created_at;
  static constexpr const char* kRecordName = "AuditLog";
  static auto fields() {
    return std::make_tuple(
        field("id", &AuditLog::id), field("mst_cty", &AuditLog::mst_cty, records::tax_code()),
        field("hanh_dong", &AuditLog::hanh_dong), field("bang_du_lieu", &AuditLog::bang_du_lieu),
        field("ban_ghi_id", &AuditLog::ban_ghi_id), field("du_lieu_cu", &AuditLog::du_lieu_cu),
        field("du_lieu_moi", &AuditLog::du_lieu_moi), field("nguoi_thuc_hien", &AuditLog::nguoi_thuc_hien),
        field("dia_chi_ip", &AuditLog::dia_chi_ip), field("chu_ky_bao_mat", &AuditLog::chu_ky_bao_mat),
        field("synced_to_cloud", &AuditLog::synced_to_cloud), field("created_at", &AuditLog::created_at));
  }
};

// The outcome of one hash-chain check of one company. Never read from JSON.
struct KetQuaKiemTraToanVen {
  // Invoice rows the check read at its start.
  int64_t tong_so_hoa_don = 0;
  // False exactly when at least one discrepancy was found.
  bool hop_le = true;
  // The number of entries of chi_tiet_loi (one invoice may give two).
  int64_t so_hoa_don_bi_can_thiep = 0;
  // One message per discrepancy, in chain order.
  std::vector<std::string> chi_tiet_loi;
  std::string ghi_chu;
  static constexpr const char* kRecordName = "KetQuaKiemTraToanVen";
  static auto fields() {
    return std::make_tuple(field("tong_so_hoa_don", &KetQuaKiemTraToanVen::tong_so_hoa_don),
                           field("hop_le", &KetQuaKiemTraToanVen::hop_le),
                           field("so_hoa_don_bi_can_thiep", &KetQuaKiemTraToanVen::so_hoa_don_bi_can_thiep),
                           field("chi_tiet_loi", &KetQuaKiemTraToanVen::chi_tiet_loi),
                           field("ghi_chu", &KetQuaKiemTraToanVen::ghi_chu));
  }
};

}  // namespace sokara::audit
