#include "core/allocator.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace sokara {

bool fix_allocator_thresholds() {
  static const bool fixed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeAtopBytes)) == 1 &&
                            mallopt(M_MMAP_THRESHOLD, static_cast<int>(kReturnedBlockBytes)) == 1;
  return fixed;
}

void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < kReturnedBlockBytes) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  // Refused where the system has no huge pages: the block is then written page by page, as without the hint.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace sokara
