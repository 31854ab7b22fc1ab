#include "db/wal_checkpointer.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/thread.h"

namespace sokara::db {

struct WalCheckpointer::Shared {
  std::string path;
  int frames = 0;

  std::mutex mu;
  std::condition_variable cv;
  bool wanted = false;
  bool stopping = false;
  int64_t done = 0;
  std::thread thread;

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

  // A PASSIVE checkpoint never waits for readers or writers: it copies what it can and leaves the rest for the next.
  void copy_back() {
    auto conn = Connection::open(path);
    if (!conn) {
      log_line("DB", "Không mở được cơ sở dữ liệu để ghi nhật ký WAL vào tệp: " + conn.error());
      return;
    }
    // Reading the header first makes the new connection see the log at all.
    if (auto st = conn->exec_script("PRAGMA schema_version"); !st) {
      log_line("DB", "Không đọc được cơ sở dữ liệu để ghi nhật ký WAL vào tệp: " + st.error());
      return;
    }
    const int rc = sqlite3_wal_checkpoint_v2(conn->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      log_line("DB", std::string("Không ghi được nhật ký WAL vào tệp cơ sở dữ liệu: ") + sqlite3_errstr(rc));
    }
  }

  void run() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return wanted || stopping; });
      if (stopping) return;
      wanted = false;
      lock.unlock();
      copy_back();
      lock.lock();
      ++done;
    }
  }
};

namespace {

int after_commit(void* arg, sqlite3* db, const char* name, int frames) {
  auto* shared = static_cast<WalCheckpointer::Shared*>(arg);
  if (frames < shared->frames) return SQLITE_OK;
  if (frames < 4 * shared->frames && shared->ask()) return SQLITE_OK;
  (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

}  // namespace

WalCheckpointer::WalCheckpointer(std::string path, int frames) : shared_(std::make_shared<Shared>()) {
  shared_->path = std::move(path);
  shared_->frames = frames;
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
