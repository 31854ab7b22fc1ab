// Standard base64 (RFC 4648, "+" and "/", "=" fill): the one codec of the key file, the column cipher, signatures
// and the files the portals hand over as text.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara {

// Encodes bytes with the "=" fill the standard requires.
std::string base64_encode(std::string_view bytes);

// Decodes canonical base64 only: whole groups of four, "=" fill exactly where required, no white space, unused
// low bits zero. The error names what is wrong and where.
Result<std::string> base64_decode(std::string_view text);

}  // namespace sokara
