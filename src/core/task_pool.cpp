#include "core/task_pool.h"

#include <algorithm>

namespace sokara {

TaskPool::TaskPool(size_t threads) {
  threads = std::max<size_t>(1, threads);
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

static size_t default_threads(size_t wanted, size_t floor) {
  if (wanted) return wanted;
  return std::max<size_t>(floor, std::thread::hardware_concurrency());
}

Runtime::Runtime(size_t task_threads, size_t blocking_threads)
    : tasks(default_threads(task_threads, 4)), blocking(default_threads(blocking_threads, 2)) {}

}  // namespace sokara
