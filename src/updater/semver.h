// Semantic version texts ("1.2.3", "1.2.3-beta.1+build.5") and their order, as Semantic Versioning 2.0.0 defines it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
  std::string build;                     // after "+"; plays no part in the order
};

// Reads a version; a leading "v" is allowed. None for anything else (leading zeros, empty identifiers, signs).
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` comes before, with or after `b`: numbers first, then a pre-release before its
// release, pre-release identifiers compared one by one (numeric ones as numbers and before alphanumeric ones).
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace sokara::updater
