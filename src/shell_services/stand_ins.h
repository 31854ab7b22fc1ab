// How a front door gets its shell services: the configuration from the installation (folders, updater), and the
// test stand-ins that an end-to-end test selects with $SOKARA_TEST_SHELL. Never selected otherwise.
#pragma once

#include <filesystem>
#include <optional>

#include "core/app_handle.h"
#include "core/result.h"
#include "shell_services/services.h"

namespace sokara::shell_services {

// Names a folder; when set and not empty, the services use stand-ins in place of the desktop: dialogs answer from
// the JSON array in "dialog-answers.json" there (read when needed, then removed) and log each request to
// "dialogs.jsonl"; links are recorded, one JSON text a line, in "opened-urls.jsonl"; exit and restart are recorded
// in "process.log" instead of happening.
inline constexpr const char* kStandInsVariable = "SOKARA_TEST_SHELL";

// The stand-ins of $SOKARA_TEST_SHELL, or none when it is unset or empty. The folder is created when missing.
std::optional<ServiceKit> stand_in_kit_from_environment();

// The services' configuration: the data folder and the state folder as the file-system scope, the window's title,
// and the updater with the installation's feed and key, this build's platform keys and `executable` as the file
// an update replaces.
ShellServicesConfig services_config(const AppHandle& app, const std::filesystem::path& executable);

}  // namespace sokara::shell_services
