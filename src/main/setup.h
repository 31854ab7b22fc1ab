// Process start-up: the setup step that runs before any command is served.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/source_location.h"

namespace sokara {

// Ends the process with exit code 1: "{message}: {detail}" (or the message alone) as a fatal error. Once the crash hook
// is installed the text goes into a crash report "panic at {file}:{line}:{col}" of the caller; before, to standard
// error alone. Then it is said where the user looks (set_stop_notice), once.
[[noreturn]] void stop(std::string_view message, std::string_view detail = {},
                       SourceLocation where = SourceLocation::current());

// Where the text of a stop is also said to the user, besides standard error and the crash report: the process entry
// sets it once it knows its front door (a line on the bridge's standard output, where a launcher reads the address;
// the window's page). It runs on the thread that stops, at most once.
void set_stop_notice(std::function<void(const std::string& text)> notice);

// Resolves the data folder, installs the crash hook, creates settings.json, starts the local store and registers
// AppState in `app`, then starts the audit upload worker. Every failure stops the process with its fixed text.
void setup_app(AppHandle& app);

// The last step of a clean stop, once the front door has answered every call it took: the store's write-ahead log
// is copied into the database and emptied (waiting at most 2 s for work still running), so that the database file
// alone holds every saved row, as a user who copies only that file expects. A failure is logged; the log stays
// whole and the next start reads it.
void finish_store(AppHandle& app);

}  // namespace sokara
