#include "core/service_endpoints.h"

#include <gtest/gtest.h>

#include <string>

namespace sokara {
namespace {

TEST(ServiceBackendUrl, HasNoTrailingSlash) {
  InstallSettings settings;
  settings.service_backend_url = "https://be.example//";
  EXPECT_EQ(service_backend_url(settings), "https://be.example");
}

}  // namespace
}  // namespace sokara
