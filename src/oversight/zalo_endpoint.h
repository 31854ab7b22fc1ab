// Where a Zalo bot message goes and the secret it carries: the request's own values, else the environment, else the
// installation's settings. Read at each call, so a changed environment takes effect without a restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/install_settings.h"

namespace sokara::oversight {

// The request's address when it is not blank, else $ZALO_WEBHOOK_URL when set and not blank, else the service
// backend's relay "{base}/api/v1/webhooks/zalo". Returned without surrounding white space.
std::string resolve_zalo_webhook_url(const InstallSettings& settings, std::optional<std::string_view> requested_url);

// The secret sent with a Zalo message. When the request names its own (non-blank) webhook address, only the
// request's own secret is used (empty when it gave none), so a configured secret never reaches an address chosen by
// a caller. Otherwise: the request's secret when not blank, else $ZALO_WEBHOOK_SECRET when set and not blank, else
// the installation's default secret. Returned without surrounding white space.
std::string resolve_zalo_webhook_secret(const InstallSettings& settings, std::optional<std::string_view> requested_url,
                                        std::optional<std::string_view> requested_secret);

// Whether the request named an address of its own (not blank after trimming).
bool requested_own_address(std::optional<std::string_view> requested_url);

}  // namespace sokara::oversight
