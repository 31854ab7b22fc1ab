/*
 * Writes a company's books to a JSON snapshot and reads it back as plain content. A backup gathers
 * accounts, partners, items and voucher headers, joins them with the export time into one object
 * and replaces the company's file; a restore goes through size, encoding and parsing in that order
 * and returns what it parsed. Both take the path from snapshot_path, so a restore finds the file
 * the latest successful backup left.
 */
#include "books/backup.h"

#include <ctime>

#include "books/accounts.h"
#include "books/items.h"
#include "books/partners.h"
#include "books/tax_code.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/utf8.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

// Limits of reading a snapshot back: the file is in the user's data folder and may have been edited by hand.
constexpr std::uintmax_t kMaxSnapshotBytes = 256u << 20;
// Ample for a voucher in a snapshot, which sits 3 levels deep: the object, its list, the record.
constexpr std::size_t kMaxSnapshotDepth = 64;

// One voucher header as the snapshot keeps it; unreadable values read as "" and 0.
struct SnapshotVoucher {
  int64_t id = 0;
  std::string loai_ct;
  std::string ngay_ct;
  std::string so_ct;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "SnapshotVoucher";
  static auto fields() {
    return std::make_tuple(
        records::field("id", &SnapshotVoucher::id), records::field("loai_ct", &SnapshotVoucher::loai_ct),
        records::field("ngay_ct", &SnapshotVoucher::ngay_ct), records::field("so_ct", &SnapshotVoucher::so_ct),
        records::field("tong_tien", &SnapshotVoucher::tong_tien));
  }
};

Result<std::vector<SnapshotVoucher>> read_vouchers(const AppState& state, const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Ordering by `id` keeps the vouchers in the same sequence from one snapshot to the next.
  return db::query_all_tolerant<SnapshotVoucher>(
      **conn, "SELECT id, loai_ct, ngay_ct, so_ct, tong_tien FROM chung_tu WHERE mst_cty = ? ORDER BY id", mst);
}

// A list of records as free JSON values (keys in byte order).
template <class T>
Json to_free_json(const std::vector<T>& rows) {
  return Json(records::to_record_json(rows));
}

// RFC 3339 in UTC with the offset written "+00:00" and a fraction of a second only when it is not zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // floor rounds towards the past, so the fraction is never negative: 12.25 s gives 12 and
  // 250000000 ns, and -0.5 s gives -1 and 500000000 ns, where truncation would leave -500000000.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count();
  const time_t t = static_cast<time_t>(seconds.count());
  std::tm tm{};
  // gmtime_r fills the caller's own `tm`, so backups running at once do not share a buffer as with
  // gmtime.
  gmtime_r(&t, &tm);
  // `tm` counts years from 1900 and months from 0: December 2024 arrives as 124 and 11.
  return records::datetime_text(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                                static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec),
                                static_cast<unsigned>(nanos)) +
         "+00:00";
}

}  // namespace

std::string snapshot_path(const std::filesystem::path& data_dir, const std::string& mst) {
  return data_dir.string() + "/backups/sokara_" + ten_file_mst(mst) + ".json";
}

Result<records::ApiReply<BackupFile>> ke_toan_cloud_backup(const AppState& state, const std::string& mst,
                                                           std::chrono::system_clock::time_point now) {
  // All four lists are read before the file system is touched, so a failed read leaves the
  // previous snapshot as it was.
  auto accounts = lay_danh_sach_tai_khoan(state, mst);
  if (!accounts) return accounts.err();
  auto partners = lay_danh_sach_doi_tuong(state, mst, std::nullopt);
  if (!partners) return partners.err();
  auto items = lay_danh_sach_vat_tu(state, mst);
  if (!items) return items.err();
  auto vouchers = read_vouchers(state, mst);
  if (!vouchers) return vouchers.err();

  const Json snapshot{{"chung_tu", to_free_json(*vouchers)},  {"doi_tuong", to_free_json(*partners)},
                      {"exported_at", rfc3339_utc(now)},      {"mst", mst},
                      {"tai_khoan", to_free_json(*accounts)}, {"vat_tu", to_free_json(*items)}};

  const std::string folder = state.data_dir.string() + "/backups";
  // The folder has to exist before the write, which a company's first backup cannot count on.
  if (auto made = create_private_folders(folder); !made) return made.err();
  const std::string file = snapshot_path(state.data_dir, mst);
  // A unique temporary file per backup: two backups of one company never write into the same file.
  if (auto st = write_file_atomic(file, write_json_pretty(snapshot)); !st) return st.err();
  return records::api_ok_record(BackupFile{.file = file});
}

Result<records::ApiReply<BackupContent>> ke_toan_cloud_restore(const AppState& state, const std::string& mst) {
  const std::string file = snapshot_path(state.data_dir, mst);
  std::error_code ec;
  // With `ec` a missing file does not throw: the size test is passed over and the read below
  // answers that there is no backup. Testing the size first keeps an oversized file out of memory.
  const auto size = std::filesystem::file_size(file, ec);
  if (!ec && size > kMaxSnapshotBytes) {
    // The shift turns the limit back into MiB: 268435456 >> 20 is 256.
    return Err::invalid_input("Bản sao lưu quá lớn để đọc (hơn " + std::to_string(kMaxSnapshotBytes >> 20) +
                              " MiB): " + file);
  }
  auto text = read_file(file);
  // A missing file, an unreadable one and one that is not UTF-8 all get the same failure reply,
  // not an error.
  if (!text || !is_valid_utf8(*text)) return records::ApiReply<BackupContent>::failure(Err::not_found(kNoBackupText));
  Json content;
  std::string parse_error;
  // The byte limit applies again to the text actually read, because the file may have grown since
  // its size was taken or the size may have been unavailable.
  if (!parse_json(*text, content, &parse_error, {.max_depth = kMaxSnapshotDepth, .max_bytes = kMaxSnapshotBytes})) {
    return Err::invalid_input(parse_error);
  }
  return records::api_ok_record(BackupContent{.data = std::move(content), .file = file});
}

}  // namespace sokara::books
