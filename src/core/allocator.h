// The allocator's thresholds fixed for the whole process, so that large blocks freed on any thread go back to the
// system instead of staying resident atop that thread's arena.
#pragma once

#include <cstddef>

namespace sokara {

// Blocks of at least this many bytes get a mapping of their own.
inline constexpr std::size_t kReturnedBlockBytes = std::size_t{4} << 20;
// An arena keeps at most this much free atop. Every thread that allocates gets an arena of its own, up to eight per
// processor, and a large export runs a few dozen threads: at 4 MiB each, what their arenas kept free atop made the
// next export in the same process start some 20 MiB larger.
inline constexpr std::size_t kKeptFreeAtopBytes = std::size_t{1} << 20;

// Fixes glibc's M_MMAP_THRESHOLD at kReturnedBlockBytes and M_TRIM_THRESHOLD at kKeptFreeAtopBytes, once for the
// process (later calls do nothing). Without it glibc raises both with every large block freed (up to 32 and 64 MiB)
// and keeps that much free memory atop each thread's arena, which malloc_trim does not give back: each thread that
// once held a 15 MiB call or a sheet of a large workbook would keep some 35 MiB resident. True when both were set.
bool fix_allocator_thresholds();

}  // namespace sokara
