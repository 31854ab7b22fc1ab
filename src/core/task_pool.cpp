#include "core/task_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "core/log.h"
#include "core/thread.h"

namespace sokara {

namespace {
// The pool whose worker the calling thread is, if any.
thread_local const TaskPool* t_current_pool = nullptr;

std::atomic<TaskFailureHandler> g_failure_handler{nullptr};

void log_task_failure(std::exception_ptr error, const std::string& pool_name) {
  std::string what = "unknown panic payload";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  log_line("runtime", "Một công việc nền của " + pool_name + " đã dừng vì lỗi: " + what);
}

// Runs one task; what it throws ends only this task.
void run_contained(std::function<void()>& task, const std::string& pool_name) {
  try {
    task();
  } catch (...) {
    TaskFailureHandler handler = g_failure_handler.load();
    (handler ? handler : log_task_failure)(std::current_exception(), pool_name);
  }
}
}  // namespace

void set_task_failure_handler(TaskFailureHandler handler) { g_failure_handler.store(handler); }

TaskPool::TaskPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout, std::string name)
    : max_threads_(std::max<std::size_t>(1, max_threads)), idle_timeout_(idle_timeout), name_(std::move(name)) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  work_cv_.notify_all();
  // Running tasks may still submit; a worker ends only once the queue is empty.
  ended_cv_.wait(lock, [this] { return threads_ == 0; });
  std::map<std::uint64_t, std::thread> workers = std::move(workers_);
  lock.unlock();
  for (auto& entry : workers) entry.second.join();
}

void TaskPool::submit(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
    // Every idle worker already woken will take one queued task; a task beyond those gets a worker of its own.
    if (queue_.size() > idle_ && threads_ < max_threads_) spawn_locked();
    wake = idle_ > 0;
  }
  // Woken after the lock is let go: a worker woken under it would find it taken and sleep again at once.
  if (wake) work_cv_.notify_one();
}

std::size_t TaskPool::size() const {
  std::lock_guard lock(mu_);
  return threads_;
}

bool TaskPool::on_this_pool() const { return t_current_pool == this; }

void TaskPool::spawn_locked() {
  const std::uint64_t id = next_id_++;
  try {
    workers_.emplace(id, start_thread(name_, [this, id] { work(id); }));
    ++threads_;
  } catch (const std::system_error& e) {
    // Out of threads: the task stays queued for a worker that is already running.
    log_line("runtime", "Không tạo được luồng mới, công việc chờ luồng đang chạy: " + std::string(e.what()));
  }
}

void TaskPool::work(std::uint64_t id) {
  t_current_pool = this;
  std::unique_lock lock(mu_);
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_contained(task, name_);
      task = nullptr;  // what the task captured is released outside the lock
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const bool woken = work_cv_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woken) break;  // idle for the whole period
  }
  --threads_;
  if (!stopping_) {
    // Nobody will join this worker: it leaves on its own. Its entry exists, since spawn_locked held the lock.
    auto entry = workers_.find(id);
    entry->second.detach();
    workers_.erase(entry);
  }
  ended_cv_.notify_all();
}

Runtime::Runtime(std::size_t task_threads, std::size_t blocking_threads, std::size_t read_threads)
    : tasks(task_threads ? task_threads : kMaxTaskThreads),
      blocking(blocking_threads ? blocking_threads : std::max<std::size_t>(2, std::thread::hardware_concurrency()),
               TaskPool::kDefaultIdleTimeout, "sokara-blocking"),
      reads(read_threads ? read_threads
                         : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, kMaxReadThreads),
            TaskPool::kDefaultIdleTimeout, "sokara-read") {}

}  // namespace sokara
