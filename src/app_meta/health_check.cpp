#include "app_meta/health_check.h"

namespace sokara {

Result<records::ApiReply<HealthStatus>> health_check(const AppState& state) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto stmt = (*conn)->prepare("SELECT 1");
  if (!stmt) return stmt.err();
  if (auto row = stmt->step(); !row) return row.err();
  return records::api_ok_record(HealthStatus{"sqlite_connected", "ok", SOKARA_VERSION});
}

}  // namespace sokara
