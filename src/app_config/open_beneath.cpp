/*
 * Turns a relative path into a descriptor below a root folder's descriptor, in one kernel call or
 * name by name. names_of refuses absolute and dotted paths first, then open_with chooses between
 * with_openat2 and by_walk, while the public functions differ mainly in the open flags they pass.
 * Failures travel as errno values, and the caller's root is borrowed, never closed here.
 */
#include "app_config/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace sokara::app_config {

namespace {

// O_NOFOLLOW guards only the last name; links earlier in the path are stopped by the resolve flags
// of openat2 or by the walk's own opens.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

OpenedBeneath failed(int error) { return {FileHandle(), error}; }

OpenedBeneath with_openat2(int root, const std::filesystem::path& relative, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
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
  // Opening a link with O_DIRECTORY and O_NOFOLLOW reports ENOTDIR, just as a plain file does, so
  // the name is looked at again. This only picks the error code; the open has already failed.
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return ENOTDIR;
}

// Needs at least one name, which open_with ensures. For "a/b/c" it opens a from root, b from a,
// then c from b with the caller's flags.
OpenedBeneath by_walk(int root, const std::vector<std::string>& names, int flags) {
  FileHandle dir;
  int at = root;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    int fd = ::openat(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failed(errno == ENOTDIR ? not_a_folder(at, names[i]) : errno);
    // The previous folder is closed only now, after the next one was opened through it; `at` must
    // then follow the new handle.
    dir = FileHandle(fd);
    at = dir.get();
  }
  int fd;
  do {
    fd = ::openat(at, names.back().c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(errno == ENOTDIR && (flags & O_DIRECTORY) ? not_a_folder(at, names.back()) : errno);
  return {FileHandle(fd), 0};
}

// The names of `relative`, or none (with `error` set) when it is absolute or holds "." or "..".
std::vector<std::string> names_of(const std::filesystem::path& relative, int& error) {
  std::vector<std::string> names;
  // EXDEV is also what openat2 reports for a path that escapes, so both methods agree.
  error = relative.is_absolute() ? EXDEV : 0;
  if (error) return names;
  for (const auto& part : relative) {
    std::string name = part.string();
    if (name.empty()) continue;  // a trailing separator
    if (name == "." || name == "..") {
      error = EXDEV;
      return {};
    }
    names.push_back(std::move(name));
  }
  return names;
}

OpenedBeneath open_with(int root, const std::filesystem::path& relative, BeneathMethod method, int flags) {
  int error = 0;
  std::vector<std::string> names = names_of(relative, error);
  if (error) return failed(error);
  if (names.empty()) return failed(EXDEV);
  // The names were checked before this choice, so "a/../b" is refused by both methods although it
  // stays below root.
  if (method == BeneathMethod::walk) return by_walk(root, names, flags);
  OpenedBeneath opened = with_openat2(root, relative, flags);
  if (method == BeneathMethod::automatic && (opened.error == ENOSYS || opened.error == EPERM)) {
    return by_walk(root, names, flags);
  }
  return opened;
}

}  // namespace

// Closes the held descriptor first, so `fd` must not be that same descriptor.
void FileHandle::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

OpenedBeneath open_beneath(int root, const std::filesystem::path& relative, BeneathMethod method) {
  return open_with(root, relative, method, kFileFlags);
}

OpenedBeneath look_beneath(int root, const std::filesystem::path& relative, BeneathMethod method) {
  return open_with(root, relative, method, O_PATH | O_CLOEXEC | O_NOFOLLOW);
}

OpenedBeneath reopen_for_reading(int looked, int extra_flags) {
  // The /proc entry is itself a link to the open file, so O_NOFOLLOW must stay out of these flags
  // or the open would fail with ELOOP.
  const std::string own_name = "/proc/self/fd/" + std::to_string(looked);
  int fd;
  do {
    fd = ::open(own_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra_flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(errno);
  return {FileHandle(fd), 0};
}

OpenedBeneath open_folder_beneath(int root, const std::filesystem::path& relative, BeneathMethod method) {
  int error = 0;
  if (names_of(relative, error).empty() && error == 0) {
    // The handle closes what it holds, so it gets a duplicate and root stays open for the caller.
    // A refused path also yields no names, but its error sends it on to open_with, which returns
    // it.
    int fd = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return failed(errno);
    return {FileHandle(fd), 0};
  }
  return open_with(root, relative, method, kFolderFlags);
}

int make_folder_beneath(int root, const std::filesystem::path& relative, bool parents) {
  int error = 0;
  std::vector<std::string> names = names_of(relative, error);
  if (error) return error;
  if (names.empty()) return parents ? 0 : EEXIST;
  FileHandle dir;
  int at = root;
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    if (last || parents) {
      // Without `parents`, earlier names are not created, so a missing one fails at the openat
      // below with ENOENT. With `parents`, EEXIST on an earlier name is fine because that openat
      // proves it is a folder.
      if (::mkdirat(at, names[i].c_str(), 0777) != 0 && (errno != EEXIST || (last && !parents))) return errno;
    }
    if (last) return 0;
    int fd = ::openat(at, names[i].c_str(), kFolderFlags);
    if (fd < 0) return errno == ENOTDIR ? not_a_folder(at, names[i]) : errno;
    dir = FileHandle(fd);
    at = dir.get();
  }
  return 0;
}

}  // namespace sokara::app_config
