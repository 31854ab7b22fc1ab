// The shell's health check: whether the local store answers a query and its data folder can still take writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app_meta/records.h"
#include "core/result.h"
#include "db/app_state.h"

namespace sokara {

// What the data folder's disk allows: read-only (a read-only disk or folder), and how much room is left.
struct FolderSpace {
  bool read_only = false;
  std::uint64_t available_bytes = 0;
};

// Less room than this, and the next save may fail.
inline constexpr std::uint64_t kMinFreeBytes = std::uint64_t{16} << 20;

// The Vietnamese sentence that says why `folder` cannot take the books' writes, or none when it can.
std::optional<std::string> data_folder_problem(const std::filesystem::path& folder, const FolderSpace& space);

// The data folder's disk as the system reports it (no free inode counts as full), and whether this process may make
// files in it, asked of the kernel without writing anything; a folder that does not exist is neither.
FolderSpace folder_space(const std::filesystem::path& folder);

// The Vietnamese sentence that says why the store's own files cannot take writes though its folder can: the write-ahead
// index of `database_path` failed under the running app (db/wal_index_guard.h), or the first of the database file,
// its log ("-wal") and its index ("-shm") that this process may not write (read-only, immutable), asked of the
// kernel without writing anything; none when they all can (a file not made yet can).
std::optional<std::string> store_files_problem(const std::string& database_path);

// Runs "SELECT 1" on the pool; answers {"db":"sqlite_connected","status":"ok","version":<application version>}, or
// fails with the database layer's error text. A data folder that is read-only or full, or a store file that cannot be
// written, is the failure envelope with data_folder_problem's or store_files_problem's sentence.
Result<records::ApiReply<HealthStatus>> health_check(const AppState& state);

// The same check without ever waiting, for the caller's own thread: on an idle connection that is ready now
// (db::Pool::try_acquire_idle), with the same reply as health_check; none when no connection is idle.
std::optional<Result<records::ApiReply<HealthStatus>>> health_check_in_place(const AppState& state);

}  // namespace sokara
