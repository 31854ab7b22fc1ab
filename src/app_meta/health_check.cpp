#include "app_meta/health_check.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "db/wal_index_guard.h"

namespace sokara {

std::optional<std::string> data_folder_problem(const std::filesystem::path& folder, const FolderSpace& space) {
  if (space.read_only) {
    return fmt::format(
        "Thư mục dữ liệu {} chỉ cho phép đọc: không lưu được thay đổi nào. Hãy kiểm tra ổ đĩa hoặc quyền ghi của "
        "thư mục.",
        folder.string());
  }
  if (space.available_bytes < kMinFreeBytes) {
    return fmt::format(
        "Ổ đĩa chứa thư mục dữ liệu {} đã đầy (còn {} MB trống): hãy giải phóng dung lượng để tiếp tục lưu dữ liệu.",
        folder.string(), space.available_bytes >> 20);
  }
  return std::nullopt;
}

FolderSpace folder_space(const std::filesystem::path& folder) {
  FolderSpace space;
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    space.read_only = (fs.f_flag & ST_RDONLY) != 0;
    space.available_bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    // No inode left: no file can be made however many blocks are free.
    if (fs.f_files != 0 && fs.f_favail == 0) space.available_bytes = 0;
  } else {
    space.available_bytes = kMinFreeBytes;  // unknown: not said to be full
  }
  // The kernel's own answer to "may this process make a file here" (a read-only mount, the folder's modes and access
  // lists for our effective user, an immutable folder), without making one: nothing is written per check.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      (errno == EROFS || errno == EACCES || errno == EPERM)) {
    space.read_only = true;
  }
  return space;
}

std::optional<std::string> store_files_problem(const std::string& database_path) {
  if (db::wal_index_failed(database_path)) {
    return fmt::format(
        "Tệp chỉ mục nhật ký {}-shm của cơ sở dữ liệu không ghi được nữa: Sokara đã ngừng đọc ghi sổ sách để không "
        "hỏng dữ liệu. Hãy kiểm tra tệp đó (quyền ghi, thuộc tính không cho sửa) hoặc ổ đĩa rồi mở lại Sokara.",
        database_path);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = database_path + suffix;
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EROFS || errno == EACCES || errno == EPERM)) {
      return fmt::format(
          "Tệp {} của cơ sở dữ liệu không cho ghi (chỉ cho phép đọc hoặc bị khóa không cho sửa): không lưu được thay "
          "đổi nào. Hãy kiểm tra quyền ghi và thuộc tính của tệp.",
          file);
    }
  }
  return std::nullopt;
}

namespace {

// The check on a connection already lent.
Result<records::ApiReply<HealthStatus>> check_with(db::Connection& conn, const AppState& state) {
  // Compiled once per connection: the check is called again and again.
  auto stmt = conn.prepare_cached("SELECT 1");
  if (!stmt) return stmt.err();
  auto row = (*stmt)->step();
  (*stmt)->reset();
  if (!row) return row.err();
  auto problem = data_folder_problem(state.data_dir, folder_space(state.data_dir));
  if (!problem) problem = store_files_problem(state.db->path());
  if (problem) return records::ApiReply<HealthStatus>::failure(Err::failed(*problem));
  return records::api_ok_record(HealthStatus{"sqlite_connected", "ok", SOKARA_VERSION});
}

}  // namespace

Result<records::ApiReply<HealthStatus>> health_check(const AppState& state) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  return check_with(**conn, state);
}

std::optional<Result<records::ApiReply<HealthStatus>>> health_check_in_place(const AppState& state) {
  auto conn = state.db->try_acquire_idle();
  if (!conn) return std::nullopt;
  return check_with(**conn, state);
}

}  // namespace sokara
