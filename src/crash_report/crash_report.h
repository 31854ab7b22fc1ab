// Crash reports: text files in `crash_logs` of the data folder, with password-like values masked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::crash_report {

// The kind word of reports written for a back-end crash.
inline constexpr const char* kBackendKind = "backend-panic";

// Appends one report ("=== {kind} @ {time} ===", the masked text, "\n") to
// crash_logs/crash-{kind with unsafe characters as _}-{UTC %Y%m%d-%H%M%S}.log; returns the file's path.
Result<std::filesystem::path> write_crash_report(const std::filesystem::path& data_dir, std::string_view kind,
                                                 std::string_view text);

// A masked copy of `text`: string or object values of the keys "mat_khau", "password", "raw_json", "matKhau",
// "secret_token" and the value of every "password=" become "[REDACTED]".
std::string redact_secrets(std::string_view text);

// Records a back-end crash: writes a report of kind kBackendKind with "panic at {location}\n{message}" and
// prints "[crash_report] " and the masked text on standard error. `location` is "file:line:col" where known, else
// what is known ("command `x`", "signal SIGSEGV"). Never fails; an unwritable report is ignored.
void report_panic(const std::filesystem::path& data_dir, std::string_view message, std::string_view location);

// Installs the process-wide hook once: uncaught exceptions (std::terminate) and fatal signals are reported with
// report_panic before the process ends. Later calls are ignored.
void install_crash_panic_hook(const std::filesystem::path& data_dir);

}  // namespace sokara::crash_report
