// The service backend's address shared by several subsystems. Nothing here fails.
#pragma once

#include <string>

#include "core/install_settings.h"

namespace sokara {

// The service backend's base address without trailing "/"; callers append "/api/v1/...".
std::string service_backend_url(const InstallSettings& settings);

}  // namespace sokara
