// Threads the process starts itself are started here and only here, so that each one carries a name and an
// alternate signal stack: a fatal-signal handler installed with SA_ONSTACK (the crash hook) still runs after a stack
// overflow on any of them.
#pragma once

#include <signal.h>

#include <cstddef>
#include <exception>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

// Starts a thread that runs `body` under a ThreadSetup named `name`. Returns once the new thread has its name and
// its alternate signal stack, so that no thread of ours is ever seen (or signalled) without them.
template <class Body>
std::thread start_thread(std::string_view name, Body body) {
  std::promise<void> set_up;
  std::future<void> ready = set_up.get_future();
  std::thread thread([name = std::string(name), body = std::move(body), set_up = std::move(set_up)]() mutable {
    ThreadSetup setup(name);
    set_up.set_value();
    body();
  });
  ready.wait();
  return thread;
}

// Starts a stoppable thread: `body` receives the thread's stop token. Returns once the thread is set up, as above.
template <class Body>
std::jthread start_jthread(std::string_view name, Body body) {
  std::promise<void> set_up;
  std::future<void> ready = set_up.get_future();
  std::jthread thread(
      [name = std::string(name), body = std::move(body), set_up = std::move(set_up)](std::stop_token stop) mutable {
        ThreadSetup setup(name);
        set_up.set_value();
        body(std::move(stop));
      });
  ready.wait();
  return thread;
}

// Runs `body(piece, first, last)` over `count` items cut into `pieces` consecutive ranges ([count * k / pieces,
// count * (k + 1) / pieces) for piece k), side by side: piece 0 on the calling thread, each other on a thread of its
// own named `name`. Returns once every piece has ended; an exception of a piece is thrown here, the lowest piece's.
template <class Body>
void run_in_pieces(std::string_view name, std::size_t count, std::size_t pieces, const Body& body) {
  if (pieces == 0) pieces = 1;
  std::vector<std::exception_ptr> failures(pieces);
  const auto run = [&](std::size_t k) {
    try {
      body(k, count * k / pieces, count * (k + 1) / pieces);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(pieces - 1);
  const auto join = [&threads] {
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (std::size_t k = 1; k < pieces; ++k) threads.push_back(start_thread(name, [&run, k] { run(k); }));
  } catch (...) {
    join();
    throw;
  }
  run(0);
  join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace sokara
