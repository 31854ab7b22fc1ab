// settings.json: created once at the first start, never read or changed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara {

// The built-in default text: 109 ASCII bytes, six CRLF-ended lines.
extern const std::string_view kDefaultSettingsText;

// Creates data_dir/settings.json when nothing exists at that path: a byte copy of resource_dir/default_settings.json
// when that is a regular file, else the built-in text. The error is the system's text (or the copy's text).
Status init_default_settings(const std::filesystem::path& resource_dir, const std::filesystem::path& data_dir);

// "Không thể sao chép default_settings.json: " and the system's text.
std::string settings_copy_error(const std::string& system_text);

}  // namespace sokara
