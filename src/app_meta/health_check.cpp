#include "app_meta/health_check.h"

namespace sokara {

Result<records::ApiReply<HealthStatus>> health_check(const AppState& state) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Compiled once per connection: the check is called again and again.
  auto stmt = (*conn)->prepare_cached("SELECT 1");
  if (!stmt) return stmt.err();
  auto row = (*stmt)->step();
  (*stmt)->reset();
  if (!row) return row.err();
  return records::api_ok_record(HealthStatus{"sqlite_connected", "ok", SOKARA_VERSION});
}

}  // namespace sokara
