// The shell's database check: whether the local store answers a query.
#pragma once

#include "app_meta/records.h"
#include "core/result.h"
#include "db/app_state.h"

namespace sokara {

// Runs "SELECT 1" on the pool; answers {"db":"sqlite_connected","status":"ok","version":<application version>}, or
// fails with the database layer's error text.
Result<records::ApiReply<HealthStatus>> health_check(const AppState& state);

}  // namespace sokara
