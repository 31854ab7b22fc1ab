// Copies a database's write-ahead log back into the database on a thread of its own, so that a commit never waits
// for that copy (and its flushes to disk): a download that commits page after page keeps writing meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/sqlite.h"

namespace sokara::db {

class WalCheckpointer {
 public:
  // The log is copied back once it holds `frames` pages after a commit. A committing connection copies it itself,
  // as SQLite's own automatic checkpoint would, only when the log has grown to four times that (the thread lags
  // behind, or has stopped).
  WalCheckpointer(std::string path, int frames);
  ~WalCheckpointer();  // stop()
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Has `conn` ask this checkpointer after each commit, in place of SQLite's automatic checkpoint. The checkpointer
  // must outlive the connection (after stop() the connection checkpoints for itself).
  void attach(Connection& conn);

  // Ends the thread, after the copy it may be running. Commits then copy the log back themselves.
  void stop();

  // How many copies the thread has made (each one as far as readers allowed).
  int64_t checkpoints() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace sokara::db
