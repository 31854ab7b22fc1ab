#include "app_meta/health_check.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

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
  } else {
    space.available_bytes = kMinFreeBytes;  // unknown: not said to be full
  }
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno == EROFS || errno == EACCES || errno == EPERM) {
    space.read_only = true;
  } else if (errno == ENOSPC || errno == EDQUOT) {
    space.available_bytes = 0;
  }
  return space;
}

Result<records::ApiReply<HealthStatus>> health_check(const AppState& state) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Compiled once per connection: the check is called again and again.
  auto stmt = (*conn)->prepare_cached("SELECT 1");
  if (!stmt) return stmt.err();
  auto row = (*stmt)->step();
  (*stmt)->reset();
  if (!row) return row.err();
  if (auto problem = data_folder_problem(state.data_dir, folder_space(state.data_dir))) {
    return records::ApiReply<HealthStatus>::failure(*problem);
  }
  return records::api_ok_record(HealthStatus{"sqlite_connected", "ok", SOKARA_VERSION});
}

}  // namespace sokara
