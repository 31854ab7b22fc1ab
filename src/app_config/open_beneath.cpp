#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app_config/open_beneath.h"

namespace sokara::app_config {

namespace {

constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

OpenedBeneath failed(int error) { return {FileHandle(), error}; }

OpenedBeneath with_openat2(int root, const std::filesystem::path& relative) {
  open_how how{};
  how.flags = kFileFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  // EAGAIN: a rename elsewhere raced the lookup, which the kernel then refuses to trust; a few tries settle it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  if (fd < 0) return failed(errno);
  return {FileHandle(static_cast<int>(fd)), 0};
}

// A name that opened as no folder: a symbolic link is refused as such, anything else is simply no folder.
int not_a_folder(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return ENOTDIR;
}

OpenedBeneath by_walk(int root, const std::vector<std::string>& names) {
  FileHandle dir;
  int at = root;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    int fd = ::openat(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failed(errno == ENOTDIR ? not_a_folder(at, names[i]) : errno);
    dir = FileHandle(fd);
    at = dir.get();
  }
  int fd;
  do {
    fd = ::openat(at, names.back().c_str(), kFileFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(errno);
  return {FileHandle(fd), 0};
}

}  // namespace

void FileHandle::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

OpenedBeneath open_beneath(int root, const std::filesystem::path& relative, BeneathMethod method) {
  if (relative.is_absolute()) return failed(EXDEV);
  std::vector<std::string> names;
  for (const auto& part : relative) {
    std::string name = part.string();
    if (name.empty()) continue;  // a trailing separator
    if (name == "." || name == "..") return failed(EXDEV);
    names.push_back(std::move(name));
  }
  if (names.empty()) return failed(EXDEV);
  if (method == BeneathMethod::walk) return by_walk(root, names);
  OpenedBeneath opened = with_openat2(root, relative);
  if (method == BeneathMethod::automatic && (opened.error == ENOSYS || opened.error == EPERM)) {
    return by_walk(root, names);
  }
  return opened;
}

}  // namespace sokara::app_config
