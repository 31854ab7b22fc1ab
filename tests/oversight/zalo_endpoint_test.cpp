/*
 * Checks how the webhook address and its secret are picked from the request, the environment and
 * the install settings, in that order, with blank values counting as missing. The two are resolved
 * by separate calls, yet the secret call also takes the request's address: once the request names
 * an address, neither the environment's secret nor the default one may go there.
 */
#include "oversight/zalo_endpoint.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/env_guard.h"

namespace sokara::oversight {
namespace {

struct WebhookCase {
  const char* name;
  std::optional<std::string_view> request_url;
  std::optional<std::string_view> request_secret;
  std::optional<std::string> env_url;
  std::optional<std::string> env_secret;
  std::string expected_url;
  std::string expected_secret;
};

class ZaloWebhookAddress : public ::testing::TestWithParam<WebhookCase> {};

TEST_P(ZaloWebhookAddress, ResolvesAddressAndSecret) {
  const WebhookCase& c = GetParam();
  testing::EnvGuard url("ZALO_WEBHOOK_URL", c.env_url);
  testing::EnvGuard secret("ZALO_WEBHOOK_SECRET", c.env_secret);
  InstallSettings settings;
  // Both closing slashes must go before the path is joined, as kRelay has a single one there.
  settings.service_backend_url = "https://be.example//";
  settings.zalo_default_secret = "default-secret";
  EXPECT_EQ(resolve_zalo_webhook_url(settings, c.request_url), c.expected_url);
  EXPECT_EQ(resolve_zalo_webhook_secret(settings, c.request_url, c.request_secret), c.expected_secret);
}

constexpr const char* kRelay = "https://be.example/api/v1/webhooks/zalo";

// Trimming covers Unicode spaces such as U+3000 and U+00A0 but keeps inner ones. Environment bytes
// that are not valid UTF-8 count as unset. The rule on secrets works one way only: a request's own
// secret "mine" does go to the address from the environment, ahead of env-secret.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZaloWebhookAddress,
    ::testing::Values(
        WebhookCase{"NothingGivenUsesRelayAndDefault", std::nullopt, std::nullopt, std::nullopt, std::nullopt, kRelay,
                    "default-secret"},
        WebhookCase{"BlankRequestFallsToEnvironment", " \t\n", "  ", " https://hook.example/a ", "\u3000env-secret ",
                    "https://hook.example/a", "env-secret"},
        WebhookCase{"BlankEnvironmentIgnored", std::nullopt, std::nullopt, " \t ", "   ", kRelay, "default-secret"},
        WebhookCase{"InvalidUtf8EnvironmentIgnored", std::nullopt, std::nullopt, "\xFF", "\xC3", kRelay,
                    "default-secret"},
        WebhookCase{"RequestValuesTrimmedInnerSpaceKept", "\u00A0 https://mine.example/h \r\n", " my secret ",
                    "https://hook.example/a", "env-secret", "https://mine.example/h", "my secret"},
        WebhookCase{"RequestAddressNeverGetsConfiguredSecret", "https://other.example/h", std::nullopt,
                    "https://hook.example/a", "env-secret", "https://other.example/h", ""},
        WebhookCase{"RequestAddressNeverGetsDefaultSecret", "https://other.example/h", " ", std::nullopt, std::nullopt,
                    "https://other.example/h", ""},
        WebhookCase{"RequestSecretGoesToConfiguredAddress", std::nullopt, "mine", "https://hook.example/a",
                    "env-secret", "https://hook.example/a", "mine"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::oversight
