// A request to stop work under way, raised once (the caller went away, the user asked, the program is closing) with
// the reason the work reports, and never lowered. Work checks it between steps, waits on it instead of sleeping,
// and polls its descriptor beside its own, so a raised flag ends a wait at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/result.h"

namespace sokara {

// The reasons the program itself gives.
inline constexpr const char* kCallerGoneText = "Lời gọi đã dừng vì trang gọi nó không còn chờ kết quả.";
inline constexpr const char* kClosingText = "Sokara đang đóng nên công việc đang chạy đã dừng.";

class StopFlag {
 public:
  StopFlag() = default;
  ~StopFlag();
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  // Raises the flag; the first reason stays. Safe from any thread.
  void raise(std::string reason);
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  // The reason as a failure of kind Cancelled (meaningful once raised).
  Err failure() const;
  // Ok while the flag is down; the failure once it is raised.
  Status check() const;

  // Waits up to `duration`; true when the flag is raised (already, or during the wait).
  bool wait_for(std::chrono::milliseconds duration) const;

  // A descriptor that polls readable once the flag is raised, made on first use; -1 when none could be made (then
  // a caller looks at raised() at least every kPollPeriod).
  int fd() const;
  static constexpr std::chrono::milliseconds kPollPeriod{200};

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::atomic<bool> raised_{false};
  std::string reason_;
  mutable int fd_ = -1;
};

// Ok when `flag` is absent or down; its failure once raised.
inline Status check_stop(const StopFlag* flag) { return flag ? flag->check() : Status{}; }

}  // namespace sokara
