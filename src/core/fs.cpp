#include "core/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>

namespace sokara {

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* s = strerror_r(err, buf, sizeof buf);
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

}  // namespace

std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
  std::random_device rd;
  auto tmp = path;
  tmp += std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(rd());
  return tmp;
}

Status commit_temporary_file(const std::filesystem::path& temporary, const std::filesystem::path& path, bool replace) {
  if (int err = flush_to_disk(temporary, O_RDONLY); err != 0) return Err{errno_text(err)};
  int rc = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), replace ? 0 : RENAME_NOREPLACE);
  if (rc != 0 && errno == EINVAL && !replace) {
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name just as atomically.
    rc = ::link(temporary.c_str(), path.c_str());
    if (rc == 0) ::unlink(temporary.c_str());
  }
  if (rc != 0) return Err{errno_text(errno)};
  // The new name is in place; a folder that cannot be flushed only loses it to a power cut, as before this call.
  (void)flush_to_disk(path.parent_path().empty() ? "." : path.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::string target_name = path.filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    auto owner = temporary_owner(entry.path().filename().string(), target_name);
    if (!owner) continue;
    bool gone = *owner == ::getpid() || (::kill(*owner, 0) != 0 && errno == ESRCH);
    if (gone) std::filesystem::remove_all(entry.path(), ec);
  }
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  auto tmp = temporary_path_beside(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Err{errno_text(errno)};
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return Err{errno_text(e)};
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return Err{errno_text(e)};
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return Err{errno_text(e)};
  }
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err{errno_text(errno)};
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Err{errno_text(e)};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace sokara
