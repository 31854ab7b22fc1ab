// A fixed set of worker threads running submitted tasks in order of submission.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sokara {

class TaskPool {
 public:
  // Starts `threads` workers (at least one).
  explicit TaskPool(size_t threads);
  // Runs every task already submitted, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues a task; it runs on one of the workers. A task that throws is the task's own business: wrap it.
  void submit(std::function<void()> task);

  size_t size() const { return workers_.size(); }

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The two pools of the process: command calls and background work run as tasks; blocking or CPU-heavy work
// (extraction, OCR, workbooks, embeddings) goes to the blocking pool so tasks never wait on it.
struct Runtime {
  explicit Runtime(size_t task_threads = 0, size_t blocking_threads = 0);
  TaskPool tasks;
  TaskPool blocking;
};

}  // namespace sokara
