// The real executable's loopback bridge serves the embedded front end, as the window does.
#include <gtest/gtest.h>
#include <httplib.h>

#include "app_config/embedded_frontend.h"
#include "bridge/serve_process.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::app_config {
namespace {

using namespace std::chrono_literals;

TEST(BridgeSite, ServesTheEntryPageForEveryRouteWithItsPolicy) {
  if (embedded_frontend().assets.empty()) GTEST_SKIP() << "front end not built: run scripts/build-frontend.sh";
  testing::TempDir home;
  auto sokara = testing::ServeProcess::start(SOKARA_BINARY, home.path(), 30s, true);
  ASSERT_OK(sokara);

  httplib::Client c("127.0.0.1", sokara.value()->port());
  auto entry = c.Get("/");
  // No file is named ke_toan, so this request shows the fallback for the front end's own routes.
  // It has to return the same page as the root.
  auto route = c.Get("/ke_toan");
  ASSERT_TRUE(entry && route);
  for (const auto* res : {&*entry, &*route}) {
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
    EXPECT_TRUE(res->get_header_value("Content-Security-Policy").starts_with("default-src 'self'"));
    // The stored page equals the sent one only while it holds no nonce token, because tokens are
    // replaced on each response.
    EXPECT_EQ(res->body, *lookup_asset(embedded_frontend(), "/index.html"));
  }
  auto image = c.Get("/invoice-assets/sign-check.jpg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/jpeg");
  // Only HTML pages carry the policy, so an image has to arrive without that header.
  EXPECT_FALSE(image->has_header("Content-Security-Policy"));
}

}  // namespace
}  // namespace sokara::app_config
