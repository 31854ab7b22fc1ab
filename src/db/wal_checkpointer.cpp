#include "db/wal_checkpointer.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/thread.h"

namespace sokara::db {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A connection of its own that sees the log: reading the header first makes a new connection see it at all.
Result<Connection> log_connection(const std::string& path, const char* purpose) {
  auto conn = Connection::open(path);
  if (!conn) {
    log_line("DB", std::string("Không mở được cơ sở dữ liệu để ") + purpose + ": " + conn.error());
    return conn;
  }
  if (auto st = conn->exec_script("PRAGMA schema_version"); !st) {
    log_line("DB", std::string("Không đọc được cơ sở dữ liệu để ") + purpose + ": " + st.error());
    return st.err();
  }
  return conn;
}

}  // namespace

Status fold_wal(const std::string& path, std::chrono::milliseconds wait) {
  auto conn = Connection::open(path);
  if (!conn) return conn.err();
  if (auto st = conn->exec_script("PRAGMA schema_version"); !st) return st;
  // SQLite waits for readers and writers through the busy handler, but a copy already running elsewhere answers
  // SQLITE_BUSY at once: the deadline covers both.
  const auto deadline = SteadyClock::now() + wait;
  conn->set_busy_timeout(static_cast<int>(std::min<int64_t>(wait.count(), 200)));
  for (;;) {
    const int rc = sqlite3_wal_checkpoint_v2(conn->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK) return {};
    if (rc != SQLITE_BUSY || SteadyClock::now() >= deadline) {
      return Err::database(std::string("Không gộp được nhật ký WAL vào tệp cơ sở dữ liệu: ") + sqlite3_errstr(rc));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct WalCheckpointer::Shared {
  std::string path;
  int frames = 0;
  std::chrono::milliseconds fold_after_idle{};

  std::mutex mu;
  std::condition_variable cv;
  bool wanted = false;
  bool stopping = false;
  int64_t done = 0;
  std::thread thread;
  // Written by committing connections without the mutex: a commit only notes the time and, the first time after a
  // fold, wakes the thread.
  std::atomic<bool> unfolded{false};
  std::atomic<SteadyClock::rep> last_commit{0};

  // False once stopping: the caller then copies the log itself.
  bool ask() {
    std::lock_guard lock(mu);
    if (stopping) return false;
    if (!wanted) {
      wanted = true;
      cv.notify_one();
    }
    return true;
  }

  void note_commit() {
    if (fold_after_idle.count() <= 0) return;
    last_commit.store(SteadyClock::now().time_since_epoch().count(), std::memory_order_relaxed);
    if (!unfolded.exchange(true)) {
      std::lock_guard lock(mu);
      cv.notify_one();
    }
  }

  // A PASSIVE checkpoint never waits for readers or writers: it copies what it can and leaves the rest for the next.
  void copy_back() {
    auto conn = log_connection(path, "ghi nhật ký WAL vào tệp");
    if (!conn) return;
    const int rc = sqlite3_wal_checkpoint_v2(conn->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      log_line("DB", std::string("Không ghi được nhật ký WAL vào tệp cơ sở dữ liệu: ") + sqlite3_errstr(rc));
    }
  }

  SteadyClock::time_point fold_due() const {
    return SteadyClock::time_point(SteadyClock::duration(last_commit.load(std::memory_order_relaxed))) +
           fold_after_idle;
  }

  void run() {
    std::unique_lock lock(mu);
    for (;;) {
      if (unfolded.load()) {
        cv.wait_until(lock, fold_due(), [&] { return wanted || stopping; });
      } else {
        cv.wait(lock, [&] { return wanted || stopping || unfolded.load(); });
      }
      if (stopping) return;
      if (wanted) {
        wanted = false;
        lock.unlock();
        copy_back();
        lock.lock();
        ++done;
        continue;
      }
      if (!unfolded.load() || SteadyClock::now() < fold_due()) continue;
      // Quiet for long enough: a commit from here on marks the log unfolded again.
      unfolded.store(false);
      lock.unlock();
      const Status folded = fold_wal(path, std::chrono::milliseconds(0));
      lock.lock();
      ++done;
      if (!folded) {
        // Someone reads or writes: try again once it has been quiet as long again.
        last_commit.store(SteadyClock::now().time_since_epoch().count(), std::memory_order_relaxed);
        unfolded.store(true);
      }
    }
  }
};

namespace {

int after_commit(void* arg, sqlite3* db, const char* name, int frames) {
  auto* shared = static_cast<WalCheckpointer::Shared*>(arg);
  shared->note_commit();
  if (frames < shared->frames) return SQLITE_OK;
  if (frames < 4 * shared->frames && shared->ask()) return SQLITE_OK;
  (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

}  // namespace

WalCheckpointer::WalCheckpointer(std::string path, int frames, std::chrono::milliseconds fold_after_idle)
    : shared_(std::make_shared<Shared>()) {
  shared_->path = std::move(path);
  shared_->frames = frames;
  shared_->fold_after_idle = fold_after_idle;
  shared_->thread = start_thread("sokara-db-wal", [s = shared_.get()] { s->run(); });
}

WalCheckpointer::~WalCheckpointer() { stop(); }

void WalCheckpointer::attach(Connection& conn) { sqlite3_wal_hook(conn.handle(), after_commit, shared_.get()); }

void WalCheckpointer::stop() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->stopping = true;
  }
  shared_->cv.notify_all();
  if (shared_->thread.joinable()) shared_->thread.join();
}

int64_t WalCheckpointer::checkpoints() const {
  std::lock_guard lock(shared_->mu);
  return shared_->done;
}

}  // namespace sokara::db
