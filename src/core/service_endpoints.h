// The service backend's address shared by several subsystems, and two small text helpers. Nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/install_settings.h"

namespace sokara {

// The service backend's base address without trailing "/"; callers append "/api/v1/...".
std::string service_backend_url(const InstallSettings& settings);

// Each byte as two lower-case hexadecimal digits, high half first; no separators.
std::string to_hex(std::span<const std::uint8_t> bytes);

// The characters of UTF-8 `text` from last to first, each a whole UTF-8 sequence (never a lone byte of a
// multi-byte character); a byte of invalid UTF-8 counts as one character.
std::vector<std::string> chars_reversed(std::string_view text);

}  // namespace sokara
