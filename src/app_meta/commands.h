// The shell's own commands: the database check, the connectivity probe, the backend's notices and the front end's
// crash reports.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::app_meta {

// health_check, kiem_tra_internet, lay_thong_bao_app, report_frontend_crash.
std::vector<CommandEntry> commands();

}  // namespace sokara::app_meta
