#include "core/service_endpoints.h"

#include <string_view>

namespace sokara {

std::string service_backend_url(const InstallSettings& settings) {
  std::string_view base = settings.service_backend_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

}  // namespace sokara
