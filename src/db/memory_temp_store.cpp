/*
 * Switches one connection's temp_store for the object's lifetime; a moved-from object holds null
 * and resets nothing.
 */
#include "db/memory_temp_store.h"

namespace sokara::db {

Result<MemoryTempStore> MemoryTempStore::begin(Connection& conn) {
  auto st = conn.exec_script("PRAGMA temp_store=MEMORY");
  if (!st) return st.err();
  return MemoryTempStore(conn);
}

MemoryTempStore::~MemoryTempStore() {
  if (conn_) (void)conn_->exec_script("PRAGMA temp_store=DEFAULT");
}

}  // namespace sokara::db
