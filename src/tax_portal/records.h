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

// What `lay_trang_thai_dong_bo` answers (keys in byte order): with a state row every key, the date-times in the
// stored form "YYYY-MM-DD HH:MM:SS…" and null for a NULL column; without one only `initial_sync_done` false and
// `sync_status` "idle".
struct SyncStateReply {
  bool initial_sync_done = false;
  std::optional<std::optional<std::string>> last_full_sync_at{};
  std::optional<std::optional<std::string>> last_incremental_sync_at{};
  std::optional<std::optional<std::string>> last_sync_from{};
  std::optional<std::optional<std::string>> last_sync_to{};
  std::optional<std::optional<std::string>> session_expires_at{};
  std::string sync_status{};
  static constexpr const char* kRecordName = "SyncStateReply";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using S = SyncStateReply;
    return std::make_tuple(
        field("initial_sync_done", &S::initial_sync_done),
        field("last_full_sync_at", &S::last_full_sync_at, records::datetime()).omitted_when_none(),
        field("last_incremental_sync_at", &S::last_incremental_sync_at, records::datetime()).omitted_when_none(),
        field("last_sync_from", &S::last_sync_from, records::date()).omitted_when_none(),
        field("last_sync_to", &S::last_sync_to, records::date()).omitted_when_none(),
        field("session_expires_at", &S::session_expires_at, records::datetime()).omitted_when_none(),
        field("sync_status", &S::sync_status));
  }
};

// What `dong_bo_gdt` answers (keys in byte order). A download: `fetched`, `imported`, `status` "success" (or
// "partial" with `skipped`, when the store did not take every invoice the portal listed) and `total`, the portal's
// own count or null when no page gave one. A login that went to another tax code: `company_created`, `from_mst`,
// `imported` 0, `redirected_mst`, `status` "redirected" and `ten_cty`, and no `total`.
struct PortalSyncResult {
  std::optional<bool> company_created;
  std::optional<int64_t> fetched;
  std::optional<std::string> from_mst;
  int64_t imported = 0;
  std::optional<std::string> redirected_mst;
  std::optional<std::string> reversal_note;  // bookings of cancelled or replaced invoices: what to look at
  std::optional<int64_t> reversed;           // vouchers and stock notes reversed, when any (books/invoice_reversal.h)
  std::optional<int64_t> skipped;
  std::string status;
  std::optional<std::string> ten_cty;
  std::optional<std::optional<int64_t>> total;  // null when no page gave a count; left out of a redirect
  static constexpr const char* kRecordName = "PortalSyncResult";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using K = PortalSyncResult;
    return std::make_tuple(
        field("company_created", &K::company_created).omitted_when_none(),
        field("fetched", &K::fetched).omitted_when_none(), field("from_mst", &K::from_mst).omitted_when_none(),
        field("imported", &K::imported), field("redirected_mst", &K::redirected_mst).omitted_when_none(),
        field("reversal_note", &K::reversal_note).omitted_when_none(),
        field("reversed", &K::reversed).omitted_when_none(), field("skipped", &K::skipped).omitted_when_none(),
        field("status", &K::status), field("ten_cty", &K::ten_cty).omitted_when_none(),
        field("total", &K::total).omitted_when_none());
  }
};

// What the full and background runs answer (keys in byte order). A run: `ban_ra`, `imported`, `mua_vao`, `status`
// "success" and `sync_kind`, with "partial" also `fetched`, `skipped` and `total` (what the portal listed), and
// `reversed` and `reversal_note` when it reversed bookings of invoices that stopped counting (invoice_store.h); a
// background run also `den_ngay`, `session_expired` and `tu_ngay`. A background run that did not start: `imported`
// 0, `reason`, `status` "skipped" and, for a refused password or an expired login, `message`. A redirected login:
// the redirect as PortalSyncResult carries it.
struct SyncRunResult {
  std::optional<int64_t> ban_ra{};
  std::optional<bool> company_created{};
  std::optional<std::string> den_ngay{};
  std::optional<int64_t> fetched{};
  std::optional<std::string> from_mst{};
  int64_t imported = 0;
  std::optional<std::string> message{};
  std::optional<int64_t> mua_vao{};
  std::optional<std::string> reason{};
  std::optional<std::string> redirected_mst{};
  std::optional<std::string> reversal_note{};
  std::optional<int64_t> reversed{};
  std::optional<bool> session_expired{};
  std::optional<int64_t> skipped{};
  std::string status{};
  std::optional<std::string> sync_kind{};
  std::optional<std::string> ten_cty{};
  std::optional<int64_t> total{};
  std::optional<std::string> tu_ngay{};
  static constexpr const char* kRecordName = "SyncRunResult";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using K = SyncRunResult;
    return std::make_tuple(
        field("ban_ra", &K::ban_ra).omitted_when_none(),
        field("company_created", &K::company_created).omitted_when_none(),
        field("den_ngay", &K::den_ngay, records::date()).omitted_when_none(),
        field("fetched", &K::fetched).omitted_when_none(), field("from_mst", &K::from_mst).omitted_when_none(),
        field("imported", &K::imported), field("message", &K::message).omitted_when_none(),
        field("mua_vao", &K::mua_vao).omitted_when_none(), field("reason", &K::reason).omitted_when_none(),
        field("redirected_mst", &K::redirected_mst).omitted_when_none(),
        field("reversal_note", &K::reversal_note).omitted_when_none(),
        field("reversed", &K::reversed).omitted_when_none(),
        field("session_expired", &K::session_expired).omitted_when_none(),
        field("skipped", &K::skipped).omitted_when_none(), field("status", &K::status),
        field("sync_kind", &K::sync_kind).omitted_when_none(), field("ten_cty", &K::ten_cty).omitted_when_none(),
        field("total", &K::total).omitted_when_none(),
        field("tu_ngay", &K::tu_ngay, records::date()).omitted_when_none());
  }
};

// The portal's own profile of the logged-in company, relayed as it came (records::read_relayed): its `name` and
// `mst` when they are texts, every other key unchanged.
struct GdtProfile {
  std::optional<std::string> mst{};
  std::optional<std::string> name{};
  records::OtherKeys other_keys{};
  static constexpr const char* kRecordName = "GdtProfile";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &GdtProfile::other_keys;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("mst", &GdtProfile::mst, records::tax_code()).omitted_when_none(),
                           field("name", &GdtProfile::name).omitted_when_none());
  }
};

// What `kiem_tra_ket_noi` answers (keys in byte order): the login's tax code and the company it led to, the portal's
// own profile object as it came (null when it sent none or sent no object), and the message the settings page
// shows.
struct LoginTestResult {
  bool company_created = false;
  std::string message{};
  std::string mst{};
  bool mst_redirected = false;
  bool offline = false;
  std::optional<GdtProfile> profile{};
  std::string profile_mst{};
  std::optional<std::string> redirected_mst{};
  bool reused = false;
  std::optional<std::string> ten_cty{};
  static constexpr const char* kRecordName = "LoginTestResult";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using K = LoginTestResult;
    return std::make_tuple(field("company_created", &K::company_created), field("message", &K::message),
                           field("mst", &K::mst, records::tax_code()), field("mst_redirected", &K::mst_redirected),
                           field("offline", &K::offline), field("profile", &K::profile),
                           field("profile_mst", &K::profile_mst), field("redirected_mst", &K::redirected_mst),
                           field("reused", &K::reused), field("ten_cty", &K::ten_cty));
  }
};

// `dung_dong_bo_gdt`: how many running downloads of the company were asked to stop.
struct SyncStopReply {
  int64_t stopped = 0;
  static constexpr const char* kRecordName = "SyncStopReply";
  static auto fields() { return std::make_tuple(records::field("stopped", &SyncStopReply::stopped)); }
};

// A file the portal's content was written to.
struct SavedFilePath {
  std::string file_path{};
  static constexpr const char* kRecordName = "SavedFilePath";
  static auto fields() { return std::make_tuple(records::field("file_path", &SavedFilePath::file_path)); }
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
    return std::make_tuple(
        field("failed", &B::failed), field("fetched", &B::fetched), field("last_error", &B::last_error),
        field("missing_in_db", &B::missing_in_db).omitted_when_none(), field("mst", &B::mst, records::tax_code()),
        field("pending", &B::pending), field("priority_len", &B::priority_len), field("running", &B::running),
        field("total", &B::total));
  }
};

// What `lay_chi_tiet_hoa_don_gdt` answers: `source` "cache" when the detail came from the local store, "gdt" when
// it was fetched from the portal; `detail` the portal's invoice object as it was stored (free JSON).
struct PortalInvoiceDetail {
  Json detail;
  std::string source;
  static constexpr const char* kRecordName = "PortalInvoiceDetail";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("detail", &PortalInvoiceDetail::detail),
                           field("source", &PortalInvoiceDetail::source));
  }
};

}  // namespace sokara::tax_portal
