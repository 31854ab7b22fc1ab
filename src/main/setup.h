// Process start-up: the setup step that runs before any command is served.
#pragma once

#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/source_location.h"

namespace sokara {

// Ends the process: "{message}: {detail}" (or the message alone) as a fatal error. Once the crash hook is installed
// the text goes into a crash report "panic at {file}:{line}:{col}" of the caller; before, to standard error alone.
[[noreturn]] void stop(std::string_view message, std::string_view detail = {},
                       SourceLocation where = SourceLocation::current());

// Resolves the data folder, installs the crash hook, creates settings.json, starts the local store and registers
// AppState in `app`, then starts the audit upload worker. Every failure stops the process with its fixed text.
void setup_app(AppHandle& app);

}  // namespace sokara
