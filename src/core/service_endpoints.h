// Outside addresses and secrets shared by several subsystems, and two small text helpers. Nothing here fails.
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

// Where a Zalo message goes: the request's address when it is not blank, else $ZALO_WEBHOOK_URL when set and not
// blank, else the service backend's relay "{base}/api/v1/webhooks/zalo". Returned without surrounding white space.
std::string resolve_zalo_webhook_url(const InstallSettings& settings, std::optional<std::string_view> requested_url);

// The secret sent with a Zalo message. When the request names its own (non-blank) webhook address, only the
// request's own secret is used (empty when it gave none), so a configured secret never reaches an address chosen by
// a caller. Otherwise: the request's secret when not blank, else $ZALO_WEBHOOK_SECRET when set and not blank, else
// the installation's default secret. Returned without surrounding white space.
std::string resolve_zalo_webhook_secret(const InstallSettings& settings, std::optional<std::string_view> requested_url,
                                        std::optional<std::string_view> requested_secret);

// Each byte as two lower-case hexadecimal digits, high half first; no separators.
std::string to_hex(std::span<const std::uint8_t> bytes);

// The characters of UTF-8 `text` from last to first, each a whole UTF-8 sequence (never a lone byte of a
// multi-byte character); a byte of invalid UTF-8 counts as one character.
std::vector<std::string> chars_reversed(std::string_view text);

}  // namespace sokara
