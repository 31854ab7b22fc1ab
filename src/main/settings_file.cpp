/*
 * Gives the data folder its first settings file, copied from the installed defaults or written
 * from a built-in text. The target is checked first, so later starts return before touching
 * anything.
 */
#include "main/settings_file.h"

#include <system_error>

#include "core/fs.h"

namespace sokara {

namespace fs = std::filesystem;

const std::string_view kDefaultSettingsText =
    "{\r\n"
    "  \"theme\": \"system\",\r\n"
    "  \"page_size\": 50,\r\n"
    "  \"default_sync_months\": 3,\r\n"
    "  \"crash_report_opt_in\": false\r\n"
    "}\r\n";

std::string settings_copy_error(const std::string& system_text) {
  return "Không thể sao chép default_settings.json: " + system_text;
}

Status init_default_settings(const fs::path& resource_dir, const fs::path& data_dir) {
  const fs::path target = data_dir / "settings.json";
  std::error_code ec;
  // Whatever is there (a file, a folder, a link) belongs to the user and is left alone.
  if (fs::exists(fs::symlink_status(target, ec))) return {};

  if (auto made = create_private_folders(data_dir); !made) return made.err();

  const fs::path installed = resource_dir / "default_settings.json";
  // A missing file or a folder of that name leads to the built-in text; a regular file that cannot
  // be read is an error, not a reason to fall back.
  if (fs::is_regular_file(installed, ec)) {
    auto bytes = read_file(installed);
    if (!bytes) return Err::failed(settings_copy_error(bytes.error()));
    if (auto st = write_file_atomic(target, *bytes); !st) return Err::failed(settings_copy_error(st.error()));
    return {};
  }
  return write_file_atomic(target, kDefaultSettingsText);
}

}  // namespace sokara
