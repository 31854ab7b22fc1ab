// A failing or full disk on demand: the n-th write, flush to disk or read of a file below a folder fails with the
// errno a real disk gives. This test support defines the C library's file calls itself (write, pwrite, fsync,
// fdatasync, read, pread and their 64-bit names), so SQLite's and our own file code alike pass through it; while
// disarmed it only forwards them.
#pragma once

#include <filesystem>

namespace sokara::testing {

enum class IoCall { write, sync, read };

// Counts the calls of kind `call` on regular files below `folder` from now on; the `nth` of them (1-based) fails
// with `error` (EIO, ENOSPC), and so does every later one when `sticky` (a disk that stays full). `nth` 0 only counts.
void arm_io_fault(const std::filesystem::path& folder, IoCall call, int nth, int error, bool sticky = false);
void disarm_io_fault();
// Calls of the armed kind counted since arm_io_fault.
int io_calls_counted();
// Whether the armed failure happened.
bool io_fault_fired();

}  // namespace sokara::testing
