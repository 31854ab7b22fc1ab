// Book snapshots: one pretty-printed JSON file per company in the `backups` folder of the data folder, holding its
// active accounts, partners and items and its voucher headers; read back as it is, never applied to the database.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"

namespace sokara::books {

inline constexpr const char* kNoBackupText = "Chưa có bản sao lưu cho công ty này";

// "{data_dir}/backups/sokara_{ten_file_mst(mst)}.json", joined as text with "/".
std::string snapshot_path(const std::filesystem::path& data_dir, const std::string& mst);

// Writes the company's snapshot {chung_tu, doi_tuong, exported_at (`now`, RFC 3339 UTC), mst, tai_khoan, vat_tu}
// through a unique temporary file renamed over the previous one, so a failed or concurrent backup never leaves a
// partial file. Answers {file}. Database and file-system failures are the error; the previous snapshot then stays.
Result<records::ApiReply<BackupFile>> ke_toan_cloud_backup(const AppState& state, const std::string& mst,
                                                           std::chrono::system_clock::time_point now);

// Reads the company's snapshot back: {data: the parsed content, any JSON value, file}. kNoBackupText when there is no
// readable UTF-8 file; a file that is not JSON, too large or nested too deep is the error.
Result<records::ApiReply<BackupContent>> ke_toan_cloud_restore(const AppState& state, const std::string& mst);

}  // namespace sokara::books
