/*
 * Chooses the address and the secret of a Zalo webhook call by trying sources in a fixed order and
 * stopping at the first that isn't blank. Both resolvers look at the same requested_url, so a
 * caller must pass the same value to each or the address and secret may come from different
 * sources.
 */
#include "oversight/zalo_endpoint.h"

#include <cstdlib>

#include "core/service_endpoints.h"
#include "core/utf8.h"

namespace sokara::oversight {

namespace {

// An environment variable counts only when it is set, valid UTF-8 and not blank; read at each call so that a
// changed environment takes effect without a restart.
std::optional<std::string> env_setting(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw) return std::nullopt;
  std::string_view value(raw);
  if (!is_valid_utf8(value)) return std::nullopt;
  // The view still points into the environment's storage; only the std::string built on return
  // owns its text.
  value = trim_unicode_space(value);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> non_blank(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string resolve_zalo_webhook_url(const InstallSettings& settings, std::optional<std::string_view> requested_url) {
  if (auto url = non_blank(requested_url)) return *url;
  if (auto url = env_setting("ZALO_WEBHOOK_URL")) return *url;
  return service_backend_url(settings) + "/api/v1/webhooks/zalo";
}

std::string resolve_zalo_webhook_secret(const InstallSettings& settings, std::optional<std::string_view> requested_url,
                                        std::optional<std::string_view> requested_secret) {
  auto secret = non_blank(requested_secret);
  // This test comes before the fallbacks: with an address but no secret in the request the result
  // is "", even when ZALO_WEBHOOK_SECRET is set.
  if (non_blank(requested_url)) return secret.value_or("");
  if (secret) return *secret;
  if (auto env = env_setting("ZALO_WEBHOOK_SECRET")) return *env;
  return settings.zalo_default_secret;
}

bool requested_own_address(std::optional<std::string_view> requested_url) {
  return non_blank(requested_url).has_value();
}

}  // namespace sokara::oversight
