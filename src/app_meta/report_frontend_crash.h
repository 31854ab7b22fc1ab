// The front end's own crash reports.
#pragma once

#include <optional>
#include <string_view>

#include "core/result.h"
#include "db/app_state.h"

namespace sokara {

// Writes a crash report of kind `source` into the data folder: `message`, then an empty line and `stack` when a
// stack is given (even an empty one). The error is the system's text.
Status report_frontend_crash(const AppState& state, std::string_view source, std::string_view message,
                             std::optional<std::string_view> stack);

}  // namespace sokara
