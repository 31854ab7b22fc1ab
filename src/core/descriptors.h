// The process's limit on open descriptors: a desktop session starts programs with a soft limit of 1,024, far below
// what the bridge's clients, outside calls and child processes may need at once, while the hard limit allows more.
#pragma once

#include <cstdint>

namespace sokara {

// Raises the soft limit on open descriptors to the hard limit. Returns the soft limit in force afterwards (the old
// one when it may not be raised). Children inherit it; every program we start copes with a high limit.
std::uint64_t raise_open_file_limit();

}  // namespace sokara
