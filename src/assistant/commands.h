// The document assistant: questions with citations, chats, research and OCR jobs, and the local document index.
#pragma once

#include <vector>

#include "dispatch/command.h"

namespace sokara::assistant {

// The declarations of the 29 document-assistant commands, in the order of the command table.
std::vector<CommandEntry> commands();

}  // namespace sokara::assistant
