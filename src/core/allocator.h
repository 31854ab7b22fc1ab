// The allocator's thresholds fixed for the whole process, so that large blocks freed on any thread go back to the
// system instead of staying resident atop that thread's arena.
#pragma once

#include <cstddef>

namespace sokara {

// Blocks of at least this many bytes get a mapping of their own, and an arena keeps at most this much free atop.
inline constexpr std::size_t kReturnedBlockBytes = std::size_t{4} << 20;

// Fixes glibc's M_TRIM_THRESHOLD and M_MMAP_THRESHOLD at kReturnedBlockBytes, once for the process (later calls do
// nothing). Without it glibc raises both with every large block freed (up to 32 and 64 MiB) and keeps that much free
// memory atop each thread's arena, which malloc_trim does not give back: each thread that once held a 15 MiB call
// or a sheet of a large workbook would keep some 35 MiB resident. True when both were set.
bool fix_allocator_thresholds();

}  // namespace sokara
