// Crash reports: text files in `crash_logs` of the data folder, with password-like values masked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::crash_report {

// The kind word of reports written for a back-end crash.
inline constexpr const char* kBackendKind = "backend-panic";

// Longest report text written or printed, after masking; what is cut off gives way to kReportCutMark (with the
// number of bytes left out).
inline constexpr std::size_t kMaxReportTextBytes = std::size_t{1} << 20;
inline constexpr const char* kReportCutMark = "\n[… báo cáo quá dài, đã bỏ {} byte cuối]";

// The reports crash_logs keeps, at every moment: at most kMaxReports files ("crash-*.log") of at most
// kMaxReportsBytes together, the file of one kind and one second at most kMaxReportFileBytes. Before a report is
// written the oldest other report files (by time of last change) are removed until it fits; a report that its
// second's file has no room for is not written.
inline constexpr std::size_t kMaxReports = 200;
inline constexpr std::uintmax_t kMaxReportsBytes = std::uintmax_t{16} << 20;
inline constexpr std::uintmax_t kMaxReportFileBytes = std::uintmax_t{4} << 20;

// Appends one report ("=== {kind} @ {time} ===", the masked text, "\n") to
// crash_logs/crash-{kind with unsafe characters as _}-{UTC %Y%m%d-%H%M%S}.log (mode 0600, in a folder of mode
// 0700), after making room for it within the bounds above, writers of this and other processes taking turns (a
// lock on the folder); returns the file's path. The header carries the kind with its line breaks as blanks;
// the text is cut to kMaxReportTextBytes after masking. Fails with the system's text, or with a Vietnamese one
// when that second's file is full or no turn came within two seconds.
Result<std::filesystem::path> write_crash_report(const std::filesystem::path& data_dir, std::string_view kind,
                                                 std::string_view text);

// A masked copy of `text`, every value below becoming "[REDACTED]":
// - the string or object value of a JSON key whose name, lower-cased and without "_", "-" and ".", holds
//   "password", "passwd", "matkhau", "rawjson", "secret", "token", "apikey", "accesskey", "privatekey",
//   "authorization" or "cookie" ("mat_khau", "raw_json", "access_token", "accessToken", "x-api-key", ...);
// - a query or form value (up to white space, a double quote or "&") whose name holds one of those words
//   ("password=", "api_key=", "access_token="), and "k=" and "key=" in a query ("?k=", "&key="): the loopback
//   bridge's link token and a service's key;
// - the value of an "Authorization:", "Cookie:" (and "Set-Cookie:"), "X-Sokara-Token:" or "X-Api-Key:" header, to
//   the end of its line, and the credential after "Bearer ".
// Names compare without regard to ASCII case. Time and memory linear in the text.
std::string redact_secrets(std::string_view text);

// Records a back-end crash: writes a report of kind kBackendKind with "panic at {location}\n{message}" and
// prints "[crash_report] " and the masked (and cut) text on standard error. `location` is "file:line:col" where
// known (location_text of core/panic.h), else what is known ("command `x`", "signal SIGSEGV"). Never fails; an
// unwritable report is ignored.
void report_panic(const std::filesystem::path& data_dir, std::string_view message, std::string_view location);

// Records a caught exception with report_panic: its what() (or "unknown panic payload"), at the place a Panic
// carries, else at `location`.
void report_exception(const std::filesystem::path& data_dir, std::exception_ptr error, std::string_view location);

// report_panic into the data folder of the installed hook; false, with nothing written or printed, before
// install_crash_panic_hook.
bool report_panic_to_hook(std::string_view message, std::string_view location);

// Installs the process-wide hook once: uncaught exceptions (std::terminate, through report_exception) and fatal
// signals are reported with report_panic before the process ends; an exception that escapes a task of a pool
// (core/task_pool.h) is reported the same way and ends only that task. The handlers run on the thread's alternate
// signal stack: the installing thread gets one here, threads started with core/thread.h have their own, so a stack
// overflow on any of them is reported too. Later calls are ignored.
void install_crash_panic_hook(const std::filesystem::path& data_dir);

}  // namespace sokara::crash_report
