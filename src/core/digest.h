// Bytes as hexadecimal text and SHA-256 digests: the one place both are written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sokara {

// Each byte as two lower-case hexadecimal digits, high half first; no separators.
std::string to_hex(std::span<const std::uint8_t> bytes);

// The bytes of `bytes` (any content, not only text) as to_hex writes them.
std::string to_hex(std::string_view bytes);

// The SHA-256 digest of `bytes`.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace sokara
