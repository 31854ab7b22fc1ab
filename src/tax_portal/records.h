// Records of the tax-portal synchronisation: the download state of one company as read from `sync_state`, and the
// replies of the one-direction sync, the detail backfill and one invoice's detail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/json.h"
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

// What `dong_bo_gdt` answers (keys in byte order). A download: `fetched`, `imported`, `status` "success" (or
// "partial" with `skipped`, when the store did not take every invoice the portal listed) and `total`, the portal's
// own count or null when no page gave one. A login that went to another tax code: `company_created`, `from_mst`,
// `imported` 0, `redirected_mst`, `status` "redirected" and `ten_cty`, and no `total`.
struct KetQuaDongBoGdt {
  std::optional<bool> company_created;
  std::optional<int64_t> fetched;
  std::optional<std::string> from_mst;
  int64_t imported = 0;
  std::optional<std::string> redirected_mst;
  std::optional<int64_t> skipped;
  std::string status;
  std::optional<std::string> ten_cty;
  std::optional<Json> total;  // a count, or null; left out of a redirect
  static constexpr const char* kRecordName = "KetQuaDongBoGdt";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using K = KetQuaDongBoGdt;
    return std::make_tuple(
        field("company_created", &K::company_created).omitted_when_none(),
        field("fetched", &K::fetched).omitted_when_none(), field("from_mst", &K::from_mst).omitted_when_none(),
        field("imported", &K::imported), field("redirected_mst", &K::redirected_mst).omitted_when_none(),
        field("skipped", &K::skipped).omitted_when_none(), field("status", &K::status),
        field("ten_cty", &K::ten_cty).omitted_when_none(), field("total", &K::total).omitted_when_none());
  }
};

// The detail backfill's progress as its three commands and its progress event carry it (keys in byte order):
// `pending` never below 0; `priority_len` the invoices waiting at the front of the queue; `missing_in_db` only in
// the status command's reply for a company, the count of that company's recent invoices still without detail.
struct BackfillStatusReply {
  int64_t failed = 0;
  int64_t fetched = 0;
  std::optional<std::string> last_error;
  std::optional<int64_t> missing_in_db;
  std::optional<std::string> mst;
  int64_t pending = 0;
  int64_t priority_len = 0;
  bool running = false;
  int64_t total = 0;
  static constexpr const char* kRecordName = "BackfillStatus";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using B = BackfillStatusReply;
    return std::make_tuple(field("failed", &B::failed), field("fetched", &B::fetched),
                           field("last_error", &B::last_error),
                           field("missing_in_db", &B::missing_in_db).omitted_when_none(), field("mst", &B::mst),
                           field("pending", &B::pending), field("priority_len", &B::priority_len),
                           field("running", &B::running), field("total", &B::total));
  }
};

// What `lay_chi_tiet_hoa_don_gdt` answers: `source` "cache" when the detail came from the local store, "gdt" when
// it was fetched from the portal; `detail` the portal's invoice object as it was stored (free JSON).
struct ChiTietHoaDonGdt {
  Json detail;
  std::string source;
  static constexpr const char* kRecordName = "ChiTietHoaDonGdt";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("detail", &ChiTietHoaDonGdt::detail), field("source", &ChiTietHoaDonGdt::source));
  }
};

}  // namespace sokara::tax_portal
