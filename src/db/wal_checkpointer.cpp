#include "db/wal_checkpointer.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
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

// The write-ahead log's file format: a header, then frames of a page each behind a frame header.
constexpr int64_t kWalHeaderBytes = 32;
constexpr int64_t kFrameHeaderBytes = 24;
// The write-ahead index (SQLite's documented "wal-index" format): its first region begins with two copies of a
// header of 48 bytes, in the machine's byte order, that agree whenever no writer is changing them.
constexpr int kIndexRegionBytes = 32768;
constexpr uint32_t kIndexVersion = 3007000;
struct IndexHeader {
  uint32_t version;
  uint32_t unused;
  uint32_t change;
  uint8_t is_init;
  uint8_t big_endian_checksums;
  uint16_t page_size;  // 1 stands for 65536
  uint32_t max_frame;  // the last committed frame
  uint32_t pages;
  uint32_t frame_checksum[2];
  uint32_t salt[2];
  uint32_t checksum[2];
};
static_assert(sizeof(IndexHeader) == 48);

int64_t log_file_bytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path + "-wal", ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// How long the log file of `db` must stay to hold every committed frame, read from the write-ahead index that SQLite
// maps for that connection (which holds a transaction, so the index is there); none when the index cannot be read
// or its two header copies disagree.
std::optional<int64_t> committed_log_bytes(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->iVersion < 2) {
    return std::nullopt;
  }
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kIndexRegionBytes, 0, &region) != SQLITE_OK || !region) return std::nullopt;
  IndexHeader copies[2];
  std::memcpy(copies, const_cast<const void*>(region), sizeof copies);
  if (std::memcmp(&copies[0], &copies[1], sizeof(IndexHeader)) != 0 || !copies[0].is_init ||
      copies[0].version != kIndexVersion) {
    return std::nullopt;
  }
  if (copies[0].max_frame == 0) return 0;
  const int64_t page = (copies[0].page_size & 0xfe00) + ((copies[0].page_size & 0x0001) << 16);
  return kWalHeaderBytes + int64_t{copies[0].max_frame} * (page + kFrameHeaderBytes);
}

}  // namespace

Status cut_wal_to_commits(const std::string& path, std::chrono::milliseconds wait) {
  auto conn = Connection::open(path);
  if (!conn) return conn.err();
  conn->set_busy_timeout(static_cast<int>(wait.count()));
  if (auto st = conn->exec_script("BEGIN IMMEDIATE"); !st) return st;
  Status cut;
  sqlite3_file* log = nullptr;
  const std::optional<int64_t> keep = committed_log_bytes(conn->handle());
  if (keep && sqlite3_file_control(conn->handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
      log->pMethods) {
    sqlite3_int64 size = 0;
    if (log->pMethods->xFileSize(log, &size) == SQLITE_OK && size > *keep) {
      if (const int rc = log->pMethods->xTruncate(log, *keep); rc != SQLITE_OK) {
        cut = Err::database(std::string("Không cắt được nhật ký WAL về các lần ghi đã xong: ") + sqlite3_errstr(rc));
      }
    }
  }
  (void)conn->exec_script("ROLLBACK");
  return cut;
}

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
  // Set by a rollback on any connection; the thread then gives back what the rolled-back transaction wrote.
  std::atomic<bool> rolled_back{false};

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

  void note_rollback() {
    if (!rolled_back.exchange(true)) {
      std::lock_guard lock(mu);
      cv.notify_one();
    }
  }

  // What a rolled-back transaction left in a long log goes back to the disk now, and the log is folded as soon as
  // nobody is in the way: a disk filled by a failed import is free again without waiting for the next commit.
  void give_back_rolled_back() {
    if (log_file_bytes(path) <= kCutAfterRollbackBytes) return;
    if (auto cut = cut_wal_to_commits(path, std::chrono::seconds(1)); !cut) log_line("DB", cut.error());
    if (fold_after_idle.count() <= 0) return;
    last_commit.store((SteadyClock::now() - fold_after_idle).time_since_epoch().count(), std::memory_order_relaxed);
    unfolded.store(true);
  }

  // The fold of a quiet log; one that a rolled-back transaction made long (a disk still too full to copy the
  // committed frames) is cut back first.
  Status fold() {
    if (log_file_bytes(path) > kCutAfterRollbackBytes) (void)cut_wal_to_commits(path, std::chrono::milliseconds(0));
    return fold_wal(path, std::chrono::milliseconds(0));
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
        cv.wait_until(lock, fold_due(), [&] { return wanted || stopping || rolled_back.load(); });
      } else {
        cv.wait(lock, [&] { return wanted || stopping || unfolded.load() || rolled_back.load(); });
      }
      if (stopping) return;
      if (rolled_back.exchange(false)) {
        lock.unlock();
        give_back_rolled_back();
        lock.lock();
        continue;
      }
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
      const Status folded = fold();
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

void after_rollback(void* arg) { static_cast<WalCheckpointer::Shared*>(arg)->note_rollback(); }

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

void WalCheckpointer::attach(Connection& conn) {
  sqlite3_wal_hook(conn.handle(), after_commit, shared_.get());
  sqlite3_rollback_hook(conn.handle(), after_rollback, shared_.get());
}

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
