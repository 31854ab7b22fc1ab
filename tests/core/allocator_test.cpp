#include "core/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sokara {
namespace {

// The VmFlags line of the mapping of /proc/self/smaps that holds `at`, or "" when none does.
std::string vm_flags_at(const void* at) {
  const auto address = reinterpret_cast<std::uintptr_t>(at);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
      continue;
    }
    if (inside && line.starts_with("VmFlags:")) return line;
  }
  return "";
}

bool system_has_huge_pages() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(enabled, modes);
  return !modes.empty() && modes.find("[never]") == std::string::npos;
}

TEST(ReserveLarge, KeepsWhatTheContainerHeldAndAsksHugePagesOnlyForABlockOfItsOwn) {
  // False under a sanitizer, whose allocator places blocks its own way.
  const bool thresholds_fixed = fix_allocator_thresholds();
  std::string text = "đầu";
  reserve_large(text, kReturnedBlockBytes * 2);
  EXPECT_EQ(text, "đầu");
  EXPECT_GE(text.capacity(), kReturnedBlockBytes * 2);

  std::vector<std::int64_t> small{1, 2, 3};
  reserve_large(small, 1000);
  EXPECT_EQ(small, (std::vector<std::int64_t>{1, 2, 3}));

  if (!thresholds_fixed) GTEST_SKIP() << "the allocator is not the system's";
  if (!system_has_huge_pages()) GTEST_SKIP() << "this system has no huge pages";
  // The block's first whole 2 MiB stretch carries the hint; a small block's mapping (the heap) does not.
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t stretch = ((begin + (std::uintptr_t{2} << 20) - 1) >> 21) << 21;
  EXPECT_NE(vm_flags_at(reinterpret_cast<const void*>(stretch)).find(" hg"), std::string::npos);
  EXPECT_EQ(vm_flags_at(small.data()).find(" hg"), std::string::npos);
}

}  // namespace
}  // namespace sokara
