// Pools of threads that run submitted tasks: a worker is started whenever a task would otherwise wait, up to the
// pool's cap, and ends after sitting idle; a task waits in the queue only while the cap is reached.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace sokara {

// Called on the worker with what a task threw and the pool's name; the crash report installs one that writes a
// report. Without one, the failure is logged on standard error. Set once at start-up, before tasks run.
using TaskFailureHandler = void (*)(std::exception_ptr error, const std::string& pool_name);
void set_task_failure_handler(TaskFailureHandler handler);

class TaskPool {
 public:
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout{10'000};

  // At most `max_threads` workers (at least one), none until the first task. A worker that finds no task for
  // `idle_timeout` ends. Workers are named `name` and started with core/thread.h.
  explicit TaskPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout = kDefaultIdleTimeout,
                    std::string name = "sokara-task");
  // Runs every task already submitted (and those they submit), then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues a task: an idle worker takes it, or a new one is started for it while fewer than the cap run. A task that
  // throws ends there: what it threw goes to the task failure handler (set_task_failure_handler) and the worker, the
  // pool and every other task go on.
  void submit(std::function<void()> task);

  // Workers running now, busy or idle.
  std::size_t size() const;
  std::size_t max_threads() const { return max_threads_; }
  // True on a worker of this pool.
  bool on_this_pool() const;

 private:
  void spawn_locked();
  void work(std::uint64_t id);

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  const std::string name_;

  mutable std::mutex mu_;
  std::condition_variable work_cv_;   // a task was queued, or the pool is stopping
  std::condition_variable ended_cv_;  // a worker ended
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;  // workers started and not yet ended
  std::size_t idle_ = 0;     // workers waiting for a task
  bool stopping_ = false;
  std::uint64_t next_id_ = 0;
  // Workers the destructor joins; one that retires while the pool lives detaches itself and leaves.
  std::map<std::uint64_t, std::thread> workers_;
};

// The pools of the process. Command calls and background tasks run on `tasks`, whose cap is high enough that a call
// waiting on the network, a child process, a lock or the user never holds up another; CPU-heavy work (extraction,
// OCR, workbooks, embeddings) goes to `blocking`, bounded by the processor count. Calls of commands that only read
// the store run on `reads`, as many at once as the store has reading connections for them: a read waiting for its
// turn is a queued task, never a thread.
struct Runtime {
  static constexpr std::size_t kMaxTaskThreads = 1024;
  static constexpr std::size_t kMaxReadThreads = 8;

  // `task_threads`: the task pool's cap (0: kMaxTaskThreads); `blocking_threads`: the blocking pool's (0: the
  // processor count, at least 2); `read_threads`: the read pool's (0: the processor count, from 2 to
  // kMaxReadThreads).
  explicit Runtime(std::size_t task_threads = 0, std::size_t blocking_threads = 0, std::size_t read_threads = 0);
  TaskPool tasks;
  TaskPool blocking;
  TaskPool reads;
};

// Runs `fn` on the blocking pool and waits for its result; what `fn` throws is thrown here. On a blocking thread it
// runs `fn` in place, so blocking work never waits for a slot of its own pool.
template <class Fn>
std::invoke_result_t<Fn&> run_blocking(Runtime& runtime, Fn fn) {
  using T = std::invoke_result_t<Fn&>;
  if (runtime.blocking.on_this_pool()) return fn();
  auto job = std::make_shared<std::packaged_task<T()>>(std::move(fn));
  std::future<T> result = job->get_future();
  runtime.blocking.submit([job] { (*job)(); });
  return result.get();
}

}  // namespace sokara
