// Random version-4 UUIDs from the operating system's secure random source, in their 36-character lower-case form.
#pragma once

#include <string>

#include "core/result.h"

namespace sokara {

// A new random UUID (version 4, RFC 4122 variant) as "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"; fails only when the
// system's random source cannot be read.
Result<std::string> random_uuid();

}  // namespace sokara
