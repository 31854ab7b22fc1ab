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

// Asks the system to back the whole 2 MiB stretches of [data, data + bytes) with huge pages, for a block of at least
// kReturnedBlockBytes (a mapping of its own) that is about to be written for the first time: written page by page
// it would fault once per 4 KiB, and a reply of a few megabytes made on several threads spent an eighth of its
// processor time in those faults. A hint only: smaller blocks, and systems without huge pages, are left as they are.
void advise_huge_pages(void* data, std::size_t bytes);

// Reserves room for `count` elements in `c` (a vector or a string) and, when that room is a block of its own, asks
// for huge pages under it (advise_huge_pages); what `c` held is kept.
template <class Container>
void reserve_large(Container& c, std::size_t count) {
  c.reserve(count);
  advise_huge_pages(c.data(), c.capacity() * sizeof(*c.data()));
}

}  // namespace sokara
