#include "core/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>

namespace sokara {

namespace {

// The failures a user can do something about, said in Vietnamese.
const char* plain_words(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return "Ổ đĩa đã đầy, không ghi thêm được";
    case EIO:
      return "Lỗi đọc/ghi của ổ đĩa";
    case EROFS:
      return "Ổ đĩa chỉ cho phép đọc";
    case EACCES:
    case EPERM:
      return "Không có quyền truy cập";
    case ENOENT:
    case ENOTDIR:
      return "Không tìm thấy tệp hoặc thư mục";
    case ENAMETOOLONG:
      return "Tên file hoặc đường dẫn quá dài, hãy đặt tên ngắn hơn";
    case EMFILE:
    case ENFILE:
      return "Quá nhiều tệp và kết nối đang mở cùng lúc, hệ thống không cấp thêm được";
    default:
      return nullptr;
  }
}

}  // namespace

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* s = strerror_r(err, buf, sizeof buf);
  if (const char* words = plain_words(err)) {
    return std::string(words) + " (" + s + ", os error " + std::to_string(err) + ")";
  }
  return std::string(s) + " (os error " + std::to_string(err) + ")";
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

// Flushes a file or folder to disk; the error is errno.
int flush_to_disk(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// The process id in a temporary's name after its path's own name; none when the name is not one of them.
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(target_name)) return std::nullopt;
  name.remove_prefix(target_name.size());
  if (!name.starts_with(kTemporaryMark)) return std::nullopt;
  name.remove_prefix(kTemporaryMark.size());
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc{} || end == name.data() || end == name.data() + name.size() || *end != '-') return std::nullopt;
  return pid;
}

// When process `pid` started, in seconds since the epoch; none when it is not running (or cannot be read).
std::optional<double> process_start(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name, in parentheses, may hold blanks: fields are counted after its closing one.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Field 22 of the line is the start time; the fields after the name begin with field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  double ticks = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc{}) return std::nullopt;
  std::ifstream proc_stat("/proc/stat");
  for (std::string entry; std::getline(proc_stat, entry);) {
    if (entry.starts_with("btime "))
      return std::stod(entry.substr(6)) + ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

// Whether the writer of a temporary last changed at `changed` (seconds since the epoch) is gone: this process
// (which calls only while it writes none), a process that no longer runs, or one whose number was given anew to a
// process started since.
bool writer_gone(pid_t owner, double changed) {
  if (owner == ::getpid()) return true;
  if (::kill(owner, 0) != 0) return errno == ESRCH;
  auto started = process_start(owner);
  return started && *started > changed + 2.0;
}

void remove_if_stale(const std::filesystem::directory_entry& entry, pid_t owner) {
  struct stat st {};
  if (::lstat(entry.path().c_str(), &st) != 0) return;
  const double changed = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  std::error_code ec;
  if (writer_gone(owner, changed)) std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
  std::random_device rd;
  auto tmp = path;
  tmp += std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(rd());
  return tmp;
}

Status commit_temporary_file(const std::filesystem::path& temporary, const std::filesystem::path& path, bool replace) {
  if (int err = flush_to_disk(temporary, O_RDONLY); err != 0) return Err::failed(errno_text(err));
  // Only a regular file is ever given way: a link, folder, FIFO or device put at the name stays.
  if (struct stat st{}; replace && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Err::invalid_input("Không ghi đè " + path.string() + ": đây không phải file thường");
  }
  int rc = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), replace ? 0 : RENAME_NOREPLACE);
  if (rc != 0 && errno == EINVAL && !replace) {
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name just as atomically.
    rc = ::link(temporary.c_str(), path.c_str());
    if (rc == 0) ::unlink(temporary.c_str());
  }
  if (rc != 0) return Err::failed(errno_text(errno));
  // The new name is in place; a folder that cannot be flushed only loses it to a power cut, as before this call.
  (void)flush_to_disk(path.parent_path().empty() ? "." : path.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::string target_name = path.filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (auto owner = temporary_owner(entry.path().filename().string(), target_name)) remove_if_stale(entry, *owner);
  }
}

void remove_stale_temporaries_in(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // The name of the file it was to become ends before the first mark that a process number follows.
    for (size_t at = name.find(kTemporaryMark); at != std::string::npos && at > 0;
         at = name.find(kTemporaryMark, at + 1)) {
      if (auto owner = temporary_owner(name, std::string_view(name).substr(0, at))) {
        remove_if_stale(entry, *owner);
        break;
      }
    }
  }
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  auto tmp = temporary_path_beside(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Err::failed(errno_text(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return Err::failed(errno_text(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return Err::failed(errno_text(e));
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return Err::failed(errno_text(e));
  }
  return {};
}

Status create_private_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder.lexically_normal()) {
    made /= part;
    if (part.empty() || part == "/" || part == ".") continue;
    if (::mkdir(made.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    // What is there already counts when it is a folder (through a link, as the data folder may be).
    if (err == EEXIST && ::stat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return Err::failed(errno_text(err == EEXIST ? ENOTDIR : err));
  }
  return {};
}

Status make_private_folder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return Err::failed(errno_text(errno));
  struct stat own {};
  // Only what others may do is taken away: a folder or file its owner made read-only stays so.
  if (::fstat(dir, &own) != 0 || ::fchmod(dir, own.st_mode & 0700) != 0) {
    const int err = errno;
    ::close(dir);
    return Err::failed(errno_text(err));
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Looked at and changed by name beneath the folder, never opened: closing any descriptor of a file ends every
    // lock this process holds on it, and the store's locks on its database are what tell other processes that it is
    // in use. A link put in place of an entry is neither followed nor changed.
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && (st.st_mode & 07077) != 0) {
      (void)::fchmodat(dir, name.c_str(), st.st_mode & 0600, AT_SYMLINK_NOFOLLOW);
    }
    if (S_ISDIR(st.st_mode) && (st.st_mode & 07077) != 0) {
      (void)::fchmodat(dir, name.c_str(), st.st_mode & 0700, AT_SYMLINK_NOFOLLOW);
    }
  }
  ::close(dir);
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err::failed(errno_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Err::failed(errno_text(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace sokara
