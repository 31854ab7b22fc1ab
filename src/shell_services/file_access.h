// The file-system service of the page: reading, listing, inspecting and folder creation, only inside the
// application's data folder and state folder and in what the user picked in a dialog during this run. Every path
// is judged on its canonical form; the back end's private files are refused even inside the data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace sokara::shell_services {

// "forbidden path: {path}", the path as the page wrote it.
std::string forbidden_path_text(std::string_view path);

// What the user picked in a dialog during this run; shared by the dialog and file-system services, from any
// thread. Paths are kept canonical.
class PickedPaths {
 public:
  // A picked file (or the file chosen in a save dialog).
  void add_file(const std::filesystem::path& path);
  // A picked folder and the entries directly in it, or everything below it when `recursive`.
  void add_folder(const std::filesystem::path& path, bool recursive);
  // Whether the canonical `path` is a picked file or folder, an entry directly in a picked folder or lies below a
  // folder picked recursively.
  bool admits(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mu_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> folders_;            // the folder and its direct entries
  std::set<std::filesystem::path> recursive_folders_;  // the folder and everything below it
};

// The two folders of the scope: "$APPDATA" and "$APPLOCALDATA" (here the state folder).
struct FileScopeFolders {
  std::filesystem::path app_data;
  std::filesystem::path app_local_data;
};

class FileAccess {
 public:
  // Larger files are not read into a reply.
  static constexpr size_t kMaxReadBytes = size_t{32} << 20;

  FileAccess(FileScopeFolders folders, std::shared_ptr<PickedPaths> picked);

  // Whether this service has `command`.
  static bool has(std::string_view command);

  // Runs one "plugin:fs|…" command with its arguments ({"path": …, "options": {…}}): "exists" (true or false),
  // "stat" and "lstat" (a file-information object), "read_dir" (entries with name and kind), "read_file" (the bytes
  // as an array of numbers), "read_text_file" (UTF-8 text), "mkdir" (null; "options.recursive" creates the missing
  // parents). A path outside the scope fails with forbidden_path_text before anything is touched.
  Result<Json> run(std::string_view command, const Json& args) const;

 private:
  struct Resolved;
  Result<Resolved> resolve(std::string_view path, bool keep_last_link) const;

  FileScopeFolders canonical_;  // the folders with their links resolved; empty when they cannot be resolved
  std::shared_ptr<PickedPaths> picked_;
};

}  // namespace sokara::shell_services
