/*
 * Keeps one stop request visible in three ways: an atomic for quick checks, a condition variable
 * for timed waits and an eventfd for polling. The mutex orders raise against fd, so whichever
 * comes second writes the eventfd.
 */
#include "core/stop_flag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace sokara {

StopFlag::~StopFlag() {
  if (fd_ >= 0) ::close(fd_);
}

void StopFlag::raise(std::string reason) {
  {
    std::lock_guard lock(mu_);
    if (raised_.load(std::memory_order_relaxed)) return;
    reason_ = std::move(reason);
    raised_.store(true, std::memory_order_release);
    if (fd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }
  }
  cv_.notify_all();
}

Err StopFlag::failure() const {
  std::lock_guard lock(mu_);
  return Err::cancelled(reason_);
}

Status StopFlag::check() const {
  if (!raised()) return {};
  return failure();
}

bool StopFlag::wait_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mu_);
  // The predicate is tested before sleeping, so a flag raised earlier returns true at once.
  return cv_.wait_for(lock, duration, [this] { return raised_.load(std::memory_order_relaxed); });
}

int StopFlag::fd() const {
  std::lock_guard lock(mu_);
  if (fd_ < 0) {
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // raise found no descriptor to write, so the signal is made up here.
    if (fd_ >= 0 && raised_.load(std::memory_order_relaxed)) {
      const uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }
  }
  return fd_;
}

}  // namespace sokara
