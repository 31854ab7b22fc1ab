#include "core/allocator.h"

#include <malloc.h>

namespace sokara {

bool fix_allocator_thresholds() {
  static const bool fixed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeAtopBytes)) == 1 &&
                            mallopt(M_MMAP_THRESHOLD, static_cast<int>(kReturnedBlockBytes)) == 1;
  return fixed;
}

}  // namespace sokara
