/*
 * Takes the place of the C library's file calls and asks fails() before each one whether to return
 * -1 or go on to the kernel. arm_io_fault fills the shared state below, and the wrappers read it
 * from whatever thread makes the call. The real work goes through syscall(), since calling the
 * library's name from here would come back to the same wrapper.
 */
#include "io_faults.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace sokara::testing {
namespace {

// Stored last when arming and read first in fails(), so a thread that sees true also sees the
// folder, kind and number set before it.
std::atomic<bool> g_armed{false};
std::atomic<int> g_kind{0};
std::atomic<int> g_nth{0};
std::atomic<int> g_error{0};
std::atomic<bool> g_sticky{false};
std::atomic<int> g_counted{0};
std::atomic<bool> g_fired{false};
std::mutex g_folder_mu;
// The slash keeps a sibling out: "/t/data/" matches /t/data/x but not /t/database/x.
std::string g_folder;  // with a trailing "/"

// Finds the file's path through its link in /proc/self/fd. Pipes, sockets and terminals are turned
// away first. readlink adds no terminator, so the length it returns bounds the comparison.
bool below_folder(int fd) {
  struct stat st {};
  if (::syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = ::syscall(SYS_readlink, link, target, sizeof target - 1);
  if (n <= 0) return false;
  std::lock_guard lock(g_folder_mu);
  return std::string_view(target, static_cast<size_t>(n)).starts_with(g_folder);
}

// Whether this call of kind `call` on `fd` is to fail; sets errno when it is.
bool fails(IoCall call, int fd) {
  if (!g_armed.load(std::memory_order_acquire) || g_kind.load() != static_cast<int>(call)) return false;
  // The lookup may change errno, and a call that is let through must not show its caller that
  // change.
  const int saved = errno;
  const bool counted = below_folder(fd);
  errno = saved;
  if (!counted) return false;
  const int number = ++g_counted;
  const int nth = g_nth.load();
  // With nth 3, only the third call fails; when sticky, the fourth and later ones fail too. With
  // nth 0 none does, but the count above still rises.
  if (nth == 0 || (number != nth && !(g_sticky && number > nth))) return false;
  g_fired = true;
  if (std::getenv("SOKARA_IO_FAULT_TRACE")) {
    char link[64], target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ::syscall(SYS_readlink, link, target, sizeof target - 1);
    std::fprintf(stderr, "io fault %d on %s\n", number, target);
  }
  // Set last, because the trace's own calls may change errno.
  errno = g_error.load();
  return true;
}

}  // namespace

// Starts a new count and replaces any earlier arming. The folder is resolved first because /proc
// reports paths with symbolic links resolved.
void arm_io_fault(const std::filesystem::path& folder, IoCall call, int nth, int error, bool sticky) {
  {
    std::lock_guard lock(g_folder_mu);
    g_folder = std::filesystem::weakly_canonical(folder).string() + "/";
  }
  g_kind = static_cast<int>(call);
  g_nth = nth;
  g_error = error;
  g_sticky = sticky;
  g_counted = 0;
  g_fired = false;
  g_armed.store(true, std::memory_order_release);
}

// Leaves the count and the fired flag as they are, so a test can read them after disarming.
void disarm_io_fault() { g_armed.store(false, std::memory_order_release); }
int io_calls_counted() { return g_counted.load(); }
bool io_fault_fired() { return g_fired.load(); }

}  // namespace sokara::testing

// The C library's entry points, defined by the test program so that every caller in the process reaches them: each
// either fails as armed or makes the system call itself.
using sokara::testing::fails;
using sokara::testing::IoCall;

extern "C" {

// An injected failure returns before the system call, so none of the bytes reach the file.
ssize_t write(int fd, const void* buf, size_t count) {
  if (fails(IoCall::write, fd)) return -1;
  return ::syscall(SYS_write, fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (fails(IoCall::write, fd)) return -1;
  return ::syscall(SYS_pwrite64, fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  if (fails(IoCall::write, fd)) return -1;
  return ::syscall(SYS_pwrite64, fd, buf, count, offset);
}

// Counts as one call, however many buffers it carries.
ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (fails(IoCall::write, fd)) return -1;
  return ::syscall(SYS_writev, fd, iov, count);
}

// Shares one count with fdatasync, so the nth flush may be either of them.
int fsync(int fd) {
  if (fails(IoCall::sync, fd)) return -1;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
  if (fails(IoCall::sync, fd)) return -1;
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

ssize_t read(int fd, void* buf, size_t count) {
  if (fails(IoCall::read, fd)) return -1;
  return ::syscall(SYS_read, fd, buf, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  if (fails(IoCall::read, fd)) return -1;
  return ::syscall(SYS_pread64, fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
  if (fails(IoCall::read, fd)) return -1;
  return ::syscall(SYS_pread64, fd, buf, count, offset);
}

}  // extern "C"
