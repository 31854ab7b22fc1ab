// The file-system service of the page: reading, listing, inspecting and folder creation, only inside the
// application's data folder and state folder and in what the user picked in a dialog during this run. Every path
// is judged on its canonical form; the back end's private files are refused even inside the data folder. Every file
// is judged again by what it is before it is opened for reading (app_config::judge_for_reading): the back end's own
// files under any name (a hard link, a picked file linked to one later), files of several names and anything that
// is no regular file are never opened, so the service reads none of their bytes and never ends the store's locks.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/open_beneath.h"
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

  // The commands of "plugin:fs|…", each with the path as the page wrote it. A path outside the scope fails with
  // forbidden_path_text before anything is touched.

  // Whether something is at `path` (a link counts, wherever it leads).
  Result<bool> exists(std::string_view path) const;
  // A file-information object {isFile, isDirectory, isSymlink, size, mtime, …}: `stat` follows a last link, `lstat`
  // describes the link itself.
  Result<Json> stat(std::string_view path) const;
  Result<Json> lstat(std::string_view path) const;
  // The entries of a folder: [{name, isDirectory, isFile, isSymlink}].
  Result<Json> read_dir(std::string_view path) const;
  // The bytes of a file as an array of numbers, at most kMaxReadBytes.
  Result<Json> read_file(std::string_view path) const;
  // A file as UTF-8 text (invalid bytes become U+FFFD), at most kMaxReadBytes.
  Result<std::string> read_text_file(std::string_view path) const;
  // Creates the folder; `recursive` creates the missing parents too.
  Status mkdir(std::string_view path, bool recursive) const;

 private:
  struct Resolved;
  Result<Resolved> resolve(std::string_view path, bool keep_last_link) const;
  Result<Json> file_info(std::string_view path, bool follow_last_link) const;
  int inspect(const Resolved& resolved, struct stat& st, bool follow_last_link) const;
  // Opens what `resolve` judged, once: below a scope folder from its own descriptor without following any link;
  // a picked path as it is, its last name never a link; in both only after judge_for_reading admitted it.
  Result<app_config::FileHandle> open_judged(const Resolved& resolved, std::string_view path) const;
  Result<std::string> read_bytes(std::string_view path) const;

  FileScopeFolders canonical_;      // the folders with their links resolved; empty when they cannot be resolved
  std::filesystem::path data_dir_;  // whose own files are never opened, whatever their name
  std::shared_ptr<PickedPaths> picked_;
};

}  // namespace sokara::shell_services
