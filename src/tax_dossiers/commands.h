// Tax e-portal dossiers: captcha, login, search, list, detail, download and showing a saved file.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::tax_dossiers {

// The declarations of the seven e-portal commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::tax_dossiers
