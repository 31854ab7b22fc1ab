// Start-up of the local store: builds the AppState of the process.
#pragma once

#include <memory>

#include "core/app_handle.h"
#include "core/result.h"
#include "db/app_state.h"

namespace sokara {

// Opens and migrates the database in the data folder, loads or creates the app key, and returns the AppState.
// The error is the full stop text ("Không thể khởi tạo database: ..." or "Không thể tạo encryption key: ...").
Result<std::shared_ptr<AppState>> init_database(AppHandle& app);

}  // namespace sokara
