// SHA-256 of a text as 64 lower-case hexadecimal digits: the digest of audit signatures and invoice chain hashes.
#pragma once

#include <openssl/sha.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/service_endpoints.h"

namespace sokara::audit::detail {

inline std::string sha256_hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return to_hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

}  // namespace sokara::audit::detail
