// Threads the process starts itself are started here and only here, so that each one carries a name and an
// alternate signal stack: a fatal-signal handler installed with SA_ONSTACK (the crash hook) still runs after a stack
// overflow on any of them.
#pragma once

#include <signal.h>

#include <algorithm>
#include <atomic>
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

// Runs `body(unit, first, last)` over `count` items cut into `units` consecutive ranges ([count * u / units,
// count * (u + 1) / units) for unit u), on `threads` threads side by side: the calling thread takes unit 0, each
// other thread (named `name`) the next unit left, and so on until none is left, so that a thread the machine holds
// back leaves its units to the others. The units may run in any order and on any of the threads. Returns once every
// unit has ended; an exception of a unit is thrown here, the lowest unit's.
template <class Body>
void run_in_units(std::string_view name, std::size_t count, std::size_t threads, std::size_t units, const Body& body) {
  if (units == 0) units = 1;
  threads = std::clamp<std::size_t>(threads, 1, units);
  std::vector<std::exception_ptr> failures(units);
  std::atomic<std::size_t> next{1};  // unit 0 is the calling thread's
  const auto run = [&](std::size_t unit) {
    try {
      body(unit, count * unit / units, count * (unit + 1) / units);
    } catch (...) {
      failures[unit] = std::current_exception();
    }
  };
  const auto take_the_rest = [&] {
    for (std::size_t unit; (unit = next.fetch_add(1)) < units;) run(unit);
  };
  std::vector<std::thread> started;
  started.reserve(threads - 1);
  const auto join = [&started] {
    for (std::thread& thread : started) thread.join();
  };
  try {
    // Not waited for one by one as start_thread does: each sets itself up before it takes a unit, and none is
    // signalled before it is joined here, so the calling thread gets on with its own unit at once.
    for (std::size_t k = 1; k < threads; ++k) {
      started.emplace_back([&take_the_rest, name = std::string(name)] {
        ThreadSetup setup(name);
        take_the_rest();
      });
    }
  } catch (...) {
    join();
    throw;
  }
  run(0);
  take_the_rest();
  join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// run_in_units with one unit per thread: `pieces` ranges side by side, piece 0 on the calling thread.
template <class Body>
void run_in_pieces(std::string_view name, std::size_t count, std::size_t pieces, const Body& body) {
  run_in_units(name, count, pieces, pieces, body);
}

}  // namespace sokara
