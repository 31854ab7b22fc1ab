// Disks in the states a user's can be in, made by a test inside its own temporary folder: a file made immutable
// (the file system's "i" attribute, as chattr +i sets it), a small disk of its own (tmpfs of a given size) that can
// fill up, and a folder made read-only under a running program (a read-only bind mount over it). Each says why it
// cannot be made here (the file system has no such attribute, the test does not run as root) instead of failing.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace sokara::testing {

// Sets or clears the immutable attribute of `file`; the error text when the file system or the user cannot.
inline std::string set_immutable(const std::filesystem::path& file, bool immutable) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  int flags = 0;
  std::string error;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    error = std::string("FS_IOC_GETFLAGS: ") + std::strerror(errno);
  } else {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = std::string("FS_IOC_SETFLAGS: ") + std::strerror(errno);
  }
  ::close(fd);
  return error;
}

// `file` immutable while this lives (cleared again when it ends, so the test's folder can be removed).
class ImmutableFile {
 public:
  explicit ImmutableFile(std::filesystem::path file) : file_(std::move(file)), error_(set_immutable(file_, true)) {}
  ~ImmutableFile() { clear(); }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  // Why it could not be made immutable; empty when it is.
  const std::string& error() const { return error_; }
  void clear() {
    if (error_.empty() && !cleared_) cleared_ = set_immutable(file_, false).empty();
  }

 private:
  std::filesystem::path file_;
  std::string error_;
  bool cleared_ = false;
};

// Why files in `folder` cannot be made immutable here, or empty when they can (tried on a file of its own).
inline std::string immutable_unsupported(const std::filesystem::path& folder) {
  const auto probe = folder / ".probe-immutable";
  {
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  std::string why = set_immutable(probe, true);
  if (why.empty()) why = set_immutable(probe, false);
  std::filesystem::remove(probe);
  return why.empty() ? std::string()
                     : "the file system of " + folder.string() + " has no immutable attribute (" + why + ")";
}

// A tmpfs of `size` ("24m") mounted on `folder` (made when missing); the error text when it cannot be.
inline std::string mount_small_disk(const std::filesystem::path& folder, const std::string& size) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + size + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) + "; the test needs root)";
  }
  return {};
}

// `folder` made read-only from now on by a read-only bind mount over it: what is opened from now on through its path
// cannot be written; the error text when it cannot be.
inline std::string make_read_only(const std::filesystem::path& folder) {
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return "cannot bind-mount here (" + std::string(std::strerror(errno)) + "; the test needs root)";
  }
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    const std::string why = std::strerror(errno);
    ::umount2(folder.c_str(), MNT_DETACH);
    return "cannot make the bind mount read-only (" + why + ")";
  }
  return {};
}

// Undoes mount_small_disk or make_read_only.
inline void unmount(const std::filesystem::path& folder) { ::umount2(folder.c_str(), MNT_DETACH); }

}  // namespace sokara::testing
