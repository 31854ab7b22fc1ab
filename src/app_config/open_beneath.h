// Opening a file or folder below a folder without ever leaving it: no "..", no symbolic link, the folder's own
// descriptor as the start. Used by the asset protocol and the file-system service, which then act only on the
// descriptor it opened.
#pragma once

#include <filesystem>
#include <utility>

namespace sokara::app_config {

// An open file descriptor, closed with this object.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_;
};

// How the path is resolved: the kernel's openat2 with RESOLVE_BENEATH, a walk name by name with O_NOFOLLOW, or the
// first where the kernel has it and the second where it does not (ENOSYS, or EPERM from a system-call filter).
enum class BeneathMethod { automatic, openat2, walk };

// The file, or the errno that stopped it: ENOENT or ENOTDIR when a name is missing or no folder, ELOOP when a
// symbolic link lies on the way, EXDEV for a path that would leave the folder (or names none), other values as the
// system gives them.
struct OpenedBeneath {
  FileHandle file;
  int error = 0;
};

// Opens `relative` (names without "." or "..") below the folder `root` for reading: close-on-exec and
// non-blocking, so a FIFO cannot hold the caller. No symbolic link is followed, the last name's included, so the
// file found is the one the names spell.
OpenedBeneath open_beneath(int root, const std::filesystem::path& relative,
                           BeneathMethod method = BeneathMethod::automatic);

// Opens `relative` below `root` the same way, but as a descriptor that reads nothing (O_PATH): for looking at a
// file (fstat) before it is opened for reading with reopen_for_reading. A last name that is a symbolic link gives a
// descriptor of the link itself. Closing it leaves every lock on the file alone, which closing a descriptor that
// reads does not: POSIX locks end when the process closes any descriptor of the file.
OpenedBeneath look_beneath(int root, const std::filesystem::path& relative,
                           BeneathMethod method = BeneathMethod::automatic);

// Opens for reading the very file behind `looked` (an O_PATH descriptor), whatever its path names now:
// close-on-exec, non-blocking, never a controlling terminal; `extra_flags` adds to that (O_DIRECTORY).
OpenedBeneath reopen_for_reading(int looked, int extra_flags = 0);

// Opens the folder `relative` below `root` the same way, as a handle for the calls that act at a folder's
// descriptor (fstatat, mkdirat); an empty `relative` gives a handle of `root` itself.
OpenedBeneath open_folder_beneath(int root, const std::filesystem::path& relative,
                                  BeneathMethod method = BeneathMethod::automatic);

// Creates the folder `relative` below `root`, and its missing parents when `parents`, one name at a time from
// `root`'s descriptor; no symbolic link is followed, so a link swapped in on the way fails (ELOOP or ENOTDIR)
// instead of leading out. 0 or the errno that stopped it (EEXIST for an existing last folder without `parents`).
int make_folder_beneath(int root, const std::filesystem::path& relative, bool parents);

}  // namespace sokara::app_config
