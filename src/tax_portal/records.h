// Records of the tax-portal synchronisation: the download state of one company as read from `sync_state`.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "records/fields.h"

namespace sokara::tax_portal {

// One company's row of `sync_state`: the date-times in record form (with a "T"), the dates as stored (text; the
// state's reader puts them in the form "YYYY-MM-DD", so a date stored as "2026-12-1" still reads).
struct TrangThaiDongBo {
  bool initial_sync_done = false;
  std::optional<std::string> last_full_sync_at;
  std::optional<std::string> last_incremental_sync_at;
  std::optional<std::string> last_sync_from;
  std::optional<std::string> last_sync_to;
  std::optional<std::string> session_expires_at;
  std::string sync_status;
  static constexpr const char* kRecordName = "TrangThaiDongBo";
  static auto fields() {
    using records::field;
    return std::make_tuple(
        field("initial_sync_done", &TrangThaiDongBo::initial_sync_done),
        field("last_full_sync_at", &TrangThaiDongBo::last_full_sync_at, records::datetime()),
        field("last_incremental_sync_at", &TrangThaiDongBo::last_incremental_sync_at, records::datetime()),
        field("last_sync_from", &TrangThaiDongBo::last_sync_from),
        field("last_sync_to", &TrangThaiDongBo::last_sync_to),
        field("session_expires_at", &TrangThaiDongBo::session_expires_at, records::datetime()),
        field("sync_status", &TrangThaiDongBo::sync_status));
  }
};

}  // namespace sokara::tax_portal
