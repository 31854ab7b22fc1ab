#include "shell_services/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "app_config/asset_protocol.h"
#include "app_config/open_beneath.h"
#include "core/fs.h"
#include "core/utf8.h"
#include "dispatch/dispatcher.h"

namespace sokara::shell_services {

namespace fs = std::filesystem;
using app_config::FileHandle;

namespace {

constexpr std::string_view kCommands[] = {"exists",    "stat",           "lstat", "read_dir",
                                          "read_file", "read_text_file", "mkdir"};

Result<std::string> read_path_arg(std::string_view command, const Json& args) {
  auto it = args.is_object() ? args.find("path") : args.end();
  if (!args.is_object() || it == args.end()) {
    return Err{Dispatcher::invalid_args_text(command, "path", "thiếu đường dẫn")};
  }
  if (!it->is_string()) return Err{Dispatcher::invalid_args_text(command, "path", "đường dẫn phải là chuỗi")};
  return it->get<std::string>();
}

bool option_flag(const Json& args, const char* key) {
  auto options = args.find("options");
  if (options == args.end() || !options->is_object()) return false;
  auto it = options->find(key);
  return it != options->end() && it->is_boolean() && it->get<bool>();
}

std::string system_failure(std::string_view what, std::string_view path, int error) {
  return fmt::format("{} {}: {}", what, path, errno_text(error));
}

double millis(const timespec& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_nsec / 1'000'000; }

Json file_info(const struct stat& st) {
  return Json{{"isFile", S_ISREG(st.st_mode)},
              {"isDirectory", S_ISDIR(st.st_mode)},
              {"isSymlink", S_ISLNK(st.st_mode)},
              {"size", static_cast<uint64_t>(st.st_size)},
              {"mtime", millis(st.st_mtim)},
              {"atime", millis(st.st_atim)},
              {"birthtime", nullptr},
              {"readonly", (st.st_mode & 0222) == 0},
              {"dev", static_cast<uint64_t>(st.st_dev)},
              {"ino", static_cast<uint64_t>(st.st_ino)},
              {"mode", static_cast<uint32_t>(st.st_mode)},
              {"nlink", static_cast<uint64_t>(st.st_nlink)},
              {"uid", st.st_uid},
              {"gid", st.st_gid},
              {"rdev", static_cast<uint64_t>(st.st_rdev)},
              {"blksize", static_cast<int64_t>(st.st_blksize)},
              {"blocks", static_cast<int64_t>(st.st_blocks)}};
}

fs::path canonical_or_empty(const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return {};
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  return ec ? fs::path() : canonical;
}

Result<std::string> read_whole(int fd, std::string_view path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Err{system_failure("Không đọc được tệp", path, errno)};
  if (S_ISDIR(st.st_mode)) return Err{fmt::format("Không đọc được {}: đây là một thư mục", path)};
  if (!S_ISREG(st.st_mode)) return Err{fmt::format("Không đọc được {}: không phải tệp thông thường", path)};
  if (static_cast<uint64_t>(st.st_size) > FileAccess::kMaxReadBytes) {
    return Err{
        fmt::format("Tệp {} lớn hơn {} MiB, không đọc được qua giao diện", path, FileAccess::kMaxReadBytes >> 20)};
  }
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{system_failure("Không đọc được tệp", path, errno)};
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > FileAccess::kMaxReadBytes) {
      return Err{
          fmt::format("Tệp {} lớn hơn {} MiB, không đọc được qua giao diện", path, FileAccess::kMaxReadBytes >> 20)};
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string forbidden_path_text(std::string_view path) { return fmt::format("forbidden path: {}", path); }

void PickedPaths::add_file(const fs::path& path) {
  std::lock_guard lock(mu_);
  files_.insert(canonical_or_empty(path));
}

void PickedPaths::add_folder(const fs::path& path, bool recursive) {
  std::lock_guard lock(mu_);
  (recursive ? recursive_folders_ : folders_).insert(canonical_or_empty(path));
}

bool PickedPaths::admits(const fs::path& path) const {
  if (path.empty()) return false;
  std::lock_guard lock(mu_);
  if (files_.count(path) || folders_.count(path) || folders_.count(path.parent_path())) return true;
  for (const fs::path& folder : recursive_folders_) {
    if (path == folder || app_config::path_below(folder, path)) return true;
  }
  return false;
}

struct FileAccess::Resolved {
  fs::path canonical;
  fs::path root;      // the scope folder that holds it; empty for a path the user picked
  fs::path relative;  // below `root`; empty for the folder itself
};

FileAccess::FileAccess(FileScopeFolders folders, std::shared_ptr<PickedPaths> picked)
    : canonical_{canonical_or_empty(folders.app_data), canonical_or_empty(folders.app_local_data)},
      picked_(std::move(picked)) {}

bool FileAccess::has(std::string_view command) {
  for (std::string_view c : kCommands) {
    if (c == command) return true;
  }
  return false;
}

Result<FileAccess::Resolved> FileAccess::resolve(std::string_view path, bool keep_last_link) const {
  const fs::path written(path);
  if (path.empty() || path.find('\0') != std::string_view::npos || !written.is_absolute()) {
    return Err{forbidden_path_text(path)};
  }
  std::error_code ec;
  fs::path canonical;
  fs::path name = written.lexically_normal().filename();
  if (keep_last_link && !name.empty() && name != "." && name != "..") {
    canonical = fs::weakly_canonical(written.lexically_normal().parent_path(), ec) / name;
  } else {
    canonical = fs::weakly_canonical(written, ec);
  }
  if (ec) return Err{forbidden_path_text(path)};

  for (const fs::path& root : {canonical_.app_data, canonical_.app_local_data}) {
    if (root.empty()) continue;
    if (canonical == root) return Resolved{canonical, root, {}};
    auto relative = app_config::path_below(root, canonical);
    if (!relative) continue;
    // Private even when a dialog picked it.
    if (root == canonical_.app_data && app_config::private_to_the_back_end(*relative)) {
      return Err{forbidden_path_text(path)};
    }
    return Resolved{canonical, root, *relative};
  }
  if (picked_ && picked_->admits(canonical)) return Resolved{canonical, {}, {}};
  return Err{forbidden_path_text(path)};
}

Result<Json> FileAccess::run(std::string_view command, const Json& args) const {
  auto path = read_path_arg(command, args);
  if (!path) return Err{path.error()};
  auto resolved = resolve(*path, command == "lstat");
  if (!resolved) return Err{resolved.error()};
  const fs::path& canonical = resolved->canonical;

  // Inside a scope folder everything acts from the folder's own descriptor without following a link, so a link
  // swapped in after the check above never leads out; a picked path is used as it is.
  const bool beneath = !resolved->root.empty();
  FileHandle root;
  if (beneath) {
    root = FileHandle(::open(resolved->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return Err{system_failure("Không mở được", *path, errno)};
  }
  // Information about the canonical path: beneath its scope folder, the last name itself (a link as a link).
  auto inspect = [&](struct stat& st, bool follow) -> int {
    if (!beneath) return (follow ? ::stat(canonical.c_str(), &st) : ::lstat(canonical.c_str(), &st)) == 0 ? 0 : errno;
    if (resolved->relative.empty()) return ::fstat(root.get(), &st) == 0 ? 0 : errno;
    auto parent = app_config::open_folder_beneath(root.get(), resolved->relative.parent_path());
    if (!parent.file) return parent.error;
    if (::fstatat(parent.file.get(), resolved->relative.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // The path was judged with its links resolved: a link found now was swapped in since.
    return follow && S_ISLNK(st.st_mode) ? ELOOP : 0;
  };

  if (command == "exists") {
    struct stat st {};
    return Json(inspect(st, false) == 0);
  }
  if (command == "stat" || command == "lstat") {
    struct stat st {};
    if (int error = inspect(st, command == "stat"); error != 0) {
      return Err{system_failure("Không đọc được thông tin của", *path, error)};
    }
    return file_info(st);
  }
  if (command == "mkdir") {
    const bool parents = option_flag(args, "recursive");
    int error = 0;
    if (beneath) {
      error = app_config::make_folder_beneath(root.get(), resolved->relative, parents);
    } else if (parents) {
      std::error_code ec;
      fs::create_directories(canonical, ec);
      error = ec.value();
    } else if (::mkdir(canonical.c_str(), 0777) != 0) {
      error = errno;
    }
    if (error != 0) return Err{system_failure("Không tạo được thư mục", *path, error)};
    return Json(nullptr);
  }

  // Reading opens once: below a scope folder from its own descriptor without following any link, so the file
  // read is the one that was judged; a picked path is opened as it is, its last name never a link.
  bool folder = command == "read_dir";
  FileHandle file;
  if (beneath && !resolved->relative.empty()) {
    auto opened = app_config::open_beneath(root.get(), resolved->relative);
    if (!opened.file) return Err{system_failure("Không mở được", *path, opened.error)};
    file = std::move(opened.file);
  } else {
    file = FileHandle(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!file) return Err{system_failure("Không mở được", *path, errno)};
  }

  if (folder) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Err{fmt::format("Không liệt kê được {}: không phải thư mục", *path)};
    }
    // The directory stream takes a descriptor of its own; `file` keeps and closes the original.
    int stream_fd = ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0);
    DIR* dir = stream_fd < 0 ? nullptr : ::fdopendir(stream_fd);
    if (!dir) {
      int error = errno;
      if (stream_fd >= 0) ::close(stream_fd);
      return Err{system_failure("Không liệt kê được", *path, error)};
    }
    Json entries = Json::array();
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat est {};
      bool known = ::fstatat(::dirfd(dir), entry->d_name, &est, AT_SYMLINK_NOFOLLOW) == 0;
      entries.push_back(Json{{"name", replace_invalid_utf8(name)},
                             {"isDirectory", known && S_ISDIR(est.st_mode)},
                             {"isFile", known && S_ISREG(est.st_mode)},
                             {"isSymlink", known && S_ISLNK(est.st_mode)}});
    }
    ::closedir(dir);
    return entries;
  }

  auto bytes = read_whole(file.get(), *path);
  if (!bytes) return Err{bytes.error()};
  if (command == "read_text_file") return Json(replace_invalid_utf8(*bytes));
  Json numbers = Json::array();
  for (unsigned char b : *bytes) numbers.push_back(b);
  return numbers;
}

}  // namespace sokara::shell_services
