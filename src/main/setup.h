// Process start-up: the setup step that runs before any command is served.
#pragma once

#include <string>
#include <string_view>

#include "core/app_handle.h"

namespace sokara {

// Ends the process: "{message}: {detail}" (or the message alone) as a fatal error. Once the crash hook is installed
// the text also goes into a crash report.
[[noreturn]] void stop(std::string_view message, std::string_view detail = {});

// Resolves the data folder, installs the crash hook, creates settings.json, starts the local store and registers
// AppState in `app`, then starts the audit upload worker. Every failure stops the process with its fixed text.
void setup_app(AppHandle& app);

}  // namespace sokara
