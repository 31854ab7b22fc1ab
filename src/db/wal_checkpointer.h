// Copies a database's write-ahead log back into the database on a thread of its own, so that a commit never waits
// for that copy (and its flushes to disk): a download that commits page after page keeps writing meanwhile. When
// commits stop for a while, the same thread copies the whole log and empties it, so that the database file alone
// holds what was committed. A transaction that is rolled back (a write that failed on a full disk) gives back what it
// wrote into the log at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::db {

class WalCheckpointer {
 public:
  // The log is copied back once it holds `frames` pages after a commit. A committing connection copies it itself,
  // as SQLite's own automatic checkpoint would, only when the log has grown to four times that (the thread lags
  // behind, or has stopped). Once `fold_after_idle` has passed without a commit (zero: never), the log is folded
  // (fold_wal without waiting); a reader or writer in the way puts that off by `fold_after_idle` again.
  WalCheckpointer(std::string path, int frames, std::chrono::milliseconds fold_after_idle = {});
  ~WalCheckpointer();  // stop()
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Has `conn` ask this checkpointer after each commit, in place of SQLite's automatic checkpoint, and tell it of
  // each transaction rolled back. The checkpointer must outlive the connection (after stop() the connection
  // checkpoints for itself).
  void attach(Connection& conn);

  // A log file longer than this after a rollback is cut back to its commits (cut_wal_to_commits) and then folded
  // as soon as no reader or writer is in the way (fold_wal without waiting; again after `fold_after_idle` while one
  // is, or while the disk is still too full for the fold); a shorter one waits for the next fold.
  static constexpr int64_t kCutAfterRollbackBytes = int64_t{1} << 20;

  // Ends the thread, after the copy it may be running. Commits then copy the log back themselves.
  void stop();

  // How many copies the thread has made (each one as far as readers allowed), folds included.
  int64_t checkpoints() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Cuts the write-ahead log file of the database at `path` back to the end of its last committed frame, as SQLite
// itself cuts a log at its size limit: the frames a rolled-back transaction wrote past it, which no reader ever reads,
// go back to the disk, even a disk too full for a fold (which must first copy the committed frames into the
// database). Done under the write lock, taken on a connection of its own within `wait`, so no writer appends
// meanwhile; the committed frames are read from the header of SQLite's write-ahead index. The error is SQLite's text;
// the log is then left as it was.
Status cut_wal_to_commits(const std::string& path, std::chrono::milliseconds wait);

// Copies the whole write-ahead log of the database at `path` into it and empties the log file (a TRUNCATE
// checkpoint on a connection of its own), trying again for up to `wait` while readers, writers or another copy are
// in the way. The error is SQLite's text; the log then stays as it was, whole.
Status fold_wal(const std::string& path, std::chrono::milliseconds wait);

}  // namespace sokara::db
