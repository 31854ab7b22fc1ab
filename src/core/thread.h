// Threads the process starts itself are started here and only here, so that each one carries a name and an
// alternate signal stack: a fatal-signal handler installed with SA_ONSTACK (the crash hook) still runs after a stack
// overflow on any of them.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace sokara {

// Size of each alternate signal stack: room for the crash hook to format and write a report. Reserved, not
// committed: only the pages a handler touches cost memory.
inline constexpr std::size_t kAltSignalStackBytes = std::size_t{256} << 10;

// An alternate signal stack for the calling thread, with a guard page below it; the thread's previous one comes
// back when this ends. Must end on the thread that made it. A failed allocation leaves the thread without one.
class AltSignalStack {
 public:
  AltSignalStack();
  ~AltSignalStack();
  AltSignalStack(const AltSignalStack&) = delete;
  AltSignalStack& operator=(const AltSignalStack&) = delete;

  bool installed() const { return base_ != nullptr; }

 private:
  void* base_ = nullptr;
  std::size_t mapped_ = 0;
  stack_t previous_{};
};

// What every thread of ours does first (and undoes last): takes `name` (cut to the 15 bytes the system keeps) and
// an AltSignalStack. For threads a library starts with a body of ours, construct one at the top of that body.
class ThreadSetup {
 public:
  explicit ThreadSetup(std::string_view name);

 private:
  AltSignalStack alt_stack_;
};

// Starts a thread that runs `body` under a ThreadSetup named `name`.
template <class Body>
std::thread start_thread(std::string_view name, Body body) {
  return std::thread([name = std::string(name), body = std::move(body)]() mutable {
    ThreadSetup setup(name);
    body();
  });
}

// Starts a stoppable thread: `body` receives the thread's stop token.
template <class Body>
std::jthread start_jthread(std::string_view name, Body body) {
  return std::jthread([name = std::string(name), body = std::move(body)](std::stop_token stop) mutable {
    ThreadSetup setup(name);
    body(std::move(stop));
  });
}

}  // namespace sokara
