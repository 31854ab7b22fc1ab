// While a MemoryTempStore lives, its connection keeps temporary storage in memory, so a transaction begun under it
// keeps the undo records of its savepoints in memory: for a long run with a savepoint per item, where on disk every
// savepoint costs two writes per page it touches.
#pragma once

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::db {

// Begin it before the transaction and drop it after it (SQLite refuses the change inside one); dropping it gives the
// connection back its default temporary storage.
class MemoryTempStore {
 public:
  // Sends "PRAGMA temp_store=MEMORY".
  static Result<MemoryTempStore> begin(Connection& conn);

  MemoryTempStore(MemoryTempStore&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  MemoryTempStore& operator=(MemoryTempStore&&) = delete;
  ~MemoryTempStore();

 private:
  explicit MemoryTempStore(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
};

}  // namespace sokara::db
