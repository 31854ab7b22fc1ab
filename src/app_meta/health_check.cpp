#include "app_meta/health_check.h"

namespace sokara {

Result<records::ApiReply<HealthStatus>> health_check(const AppState& state) {
  auto conn = state.db->acquire();
  if (!conn) return Err{conn.error()};
  auto stmt = (*conn)->prepare("SELECT 1");
  if (!stmt) return Err{stmt.error()};
  if (auto row = stmt->step(); !row) return Err{row.error()};
  return records::api_ok_record(HealthStatus{"sqlite_connected", "ok", SOKARA_VERSION});
}

}  // namespace sokara
