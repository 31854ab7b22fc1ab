/*
 * Checks that the database answers by running a trivial query, then reports status and version, or
 * rejects with the first error met.
 */
#include "commands/app_meta/health_check.h"

namespace sokara {

Result<records::ApiResponse> health_check(const AppState& state) {
  auto conn = state.db->acquire();
  if (!conn) return Err{conn.error()};
  auto stmt = (*conn)->prepare("SELECT 1");
  if (!stmt) return Err{stmt.error()};
  // Preparing only compiles the statement; stepping runs it, so execution errors show up here.
  if (auto row = stmt->step(); !row) return Err{row.error()};
  return records::api_ok_free(Json{{"db", "sqlite_connected"}, {"status", "ok"}, {"version", SOKARA_VERSION}});
}

Reply health_check_glue(CommandContext& ctx, const CallArgs&) {
  auto reply = health_check(*ctx.state);
  if (!reply) return Reply::reject(reply.error());
  return Reply::resolve_json(records::write_api_response_json(*reply));
}

}  // namespace sokara
