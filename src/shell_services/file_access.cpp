/*
 * Serves the page's file requests by judging the path first and acting on it only afterwards. The
 * commands start with resolve(), which gives a canonical path with its scope folder, or a refusal.
 * exists, stat and lstat go on to inspect(), the reading commands to open_judged(), and mkdir
 * creates the folder itself. Names can change on disk after the judgement, so steps below a scope
 * folder start from that folder's descriptor. PickedPaths is the state shared with the dialogs and
 * has its own mutex.
 */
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

namespace sokara::shell_services {

namespace fs = std::filesystem;
using app_config::FileHandle;

namespace {

std::string system_failure(std::string_view what, std::string_view path, int error) {
  return fmt::format("{} {}: {}", what, path, errno_text(error));
}

// The nanoseconds are divided as integers, so fractions of a millisecond are dropped: 1 s and
// 2,500,000 ns give 1002.
double millis(const timespec& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_nsec / 1'000'000; }

// birthtime is null because struct stat carries no creation time. readonly looks only at the three
// write bits: mode 0444 is read-only and 0644 is not, whatever this process itself may do.
Json file_info_json(const struct stat& st) {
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

// weakly_canonical resolves the links of the part that exists and keeps the rest, so a folder not
// yet created still gets a usable form. A relative path is refused because its meaning would
// depend on the working directory. Empty stands for failure.
fs::path canonical_or_empty(const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return {};
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  return ec ? fs::path() : canonical;
}

// Reads from the descriptor's current position to the end and leaves closing to the caller. The
// type is checked before the size, because st_size says how much there is to read only for regular
// files.
Result<std::string> read_whole(int fd, std::string_view path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Err::failed(system_failure("Không đọc được tệp", path, errno));
  if (S_ISDIR(st.st_mode)) return Err::invalid_input(fmt::format("Không đọc được {}: đây là một thư mục", path));
  if (!S_ISREG(st.st_mode))
    return Err::invalid_input(fmt::format("Không đọc được {}: không phải tệp thông thường", path));
  // Refuses a large file before a byte is read; a file of exactly 32 MiB still passes.
  if (static_cast<uint64_t>(st.st_size) > FileAccess::kMaxReadBytes) {
    return Err::invalid_input(
        fmt::format("Tệp {} lớn hơn {} MiB, không đọc được qua giao diện", path, FileAccess::kMaxReadBytes >> 20));
  }
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that arrived before any data is no failure, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err::failed(system_failure("Không đọc được tệp", path, errno));
    if (n == 0) break;
    // The limit is checked again while reading, because the file may have grown since fstat.
    if (bytes.size() + static_cast<size_t>(n) > FileAccess::kMaxReadBytes) {
      return Err::invalid_input(
          fmt::format("Tệp {} lớn hơn {} MiB, không đọc được qua giao diện", path, FileAccess::kMaxReadBytes >> 20));
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string forbidden_path_text(std::string_view path) { return fmt::format("forbidden path: {}", path); }

// The path is resolved at the moment of picking: if a link in it is redirected later, the pick
// still means the old target.
void PickedPaths::add_file(const fs::path& path) {
  std::lock_guard lock(mu_);
  files_.insert(canonical_or_empty(path));
}

// The two kinds of pick live in separate sets, so a folder picked both ways stands in both and the
// wider permission holds.
void PickedPaths::add_folder(const fs::path& path, bool recursive) {
  std::lock_guard lock(mu_);
  (recursive ? recursive_folders_ : folders_).insert(canonical_or_empty(path));
}

// Compares paths as they stand, so the caller must pass the canonical form, as resolve() does.
bool PickedPaths::admits(const fs::path& path) const {
  if (path.empty()) return false;
  std::lock_guard lock(mu_);
  // With "/a" picked but not recursively, "/a/b" is admitted through its parent, while "/a/b/c" is
  // not.
  if (files_.count(path) || folders_.count(path) || folders_.count(path.parent_path())) return true;
  for (const fs::path& folder : recursive_folders_) {
    if (path == folder || app_config::path_below(folder, path)) return true;
  }
  return false;
}

// The judgement that resolve() hands to the later steps. An empty `root` tells them to use
// `canonical` directly; otherwise they work from `root` and `relative`, for "/d/x/y" in scope
// folder "/d" these are "/d" and "x/y".
struct FileAccess::Resolved {
  fs::path canonical;
  fs::path root;      // the scope folder that holds it; empty for a path the user picked
  fs::path relative;  // below `root`; empty for the folder itself
};

// data_dir_ is copied from canonical_, so canonical_ must stay declared before it: members are
// initialized in the order of their declaration.
FileAccess::FileAccess(FileScopeFolders folders, std::shared_ptr<PickedPaths> picked)
    : canonical_{canonical_or_empty(folders.app_data), canonical_or_empty(folders.app_local_data)},
      data_dir_(canonical_.app_data),
      picked_(std::move(picked)) {}

// Tries the two scope folders first and the picks last; the first folder that holds the path
// decides. app_data comes before app_local_data, so its check for private files still applies when
// one folder lies inside the other.
Result<FileAccess::Resolved> FileAccess::resolve(std::string_view path, bool keep_last_link) const {
  const fs::path written(path);
  // A NUL byte would end the name early in a system call: "/d/a\0b" would be judged whole but
  // opened as "/d/a".
  if (path.empty() || path.find('\0') != std::string_view::npos || !written.is_absolute()) {
    return Err::failed(forbidden_path_text(path));
  }
  std::error_code ec;
  fs::path canonical;
  fs::path name = written.lexically_normal().filename();
  // To keep a last link, only the parent is resolved and the name is put back as written. A path
  // ending in "/", "." or ".." has no such name, so "/d/l/" is resolved whole and the link
  // followed.
  if (keep_last_link && !name.empty() && name != "." && name != "..") {
    canonical = fs::weakly_canonical(written.lexically_normal().parent_path(), ec) / name;
  } else {
    canonical = fs::weakly_canonical(written, ec);
  }
  // A path that cannot be resolved gets the same text as one outside the scope.
  if (ec) return Err::failed(forbidden_path_text(path));

  for (const fs::path& root : {canonical_.app_data, canonical_.app_local_data}) {
    // A scope folder that could not be resolved is empty and must admit nothing.
    if (root.empty()) continue;
    if (canonical == root) return Resolved{canonical, root, {}};
    auto relative = app_config::path_below(root, canonical);
    if (!relative) continue;
    // Private even when a dialog picked it.
    if (root == canonical_.app_data && app_config::private_to_the_back_end(*relative)) {
      return Err::failed(forbidden_path_text(path));
    }
    return Resolved{canonical, root, *relative};
  }
  // `root` stays empty here, which marks the path as picked for inspect(), mkdir() and
  // open_judged().
  if (picked_ && picked_->admits(canonical)) return Resolved{canonical, {}, {}};
  return Err::failed(forbidden_path_text(path));
}

// Information about what `resolve` judged: beneath its scope folder from the folder's own descriptor, the last
// name itself (a link as a link); a picked path as it is. Returns 0 or the errno.
int FileAccess::inspect(const Resolved& resolved, struct stat& st, bool follow_last_link) const {
  const char* name = resolved.canonical.c_str();
  if (resolved.root.empty()) return (follow_last_link ? ::stat(name, &st) : ::lstat(name, &st)) == 0 ? 0 : errno;
  // O_PATH gives a descriptor that cannot read the folder but serves as the starting point for
  // lookups, and needs no read permission on it.
  FileHandle root(::open(resolved.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return errno;
  if (resolved.relative.empty()) return ::fstat(root.get(), &st) == 0 ? 0 : errno;
  // The parent is opened first and the last name then looked up in it: for "x/y" the folder "x" is
  // opened and asked about "y".
  auto parent = app_config::open_folder_beneath(root.get(), resolved.relative.parent_path());
  if (!parent.file) return parent.error;
  if (::fstatat(parent.file.get(), resolved.relative.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // The path was judged with its links resolved: a link found now was swapped in since.
  return follow_last_link && S_ISLNK(st.st_mode) ? ELOOP : 0;
}

Result<bool> FileAccess::exists(std::string_view path) const {
  auto resolved = resolve(path, false);
  if (!resolved) return resolved.err();
  struct stat st {};
  // Each inspection error counts as "not there", a parent folder that may not be entered included;
  // only a forbidden path comes back as an error.
  return inspect(*resolved, st, false) == 0;
}

Result<Json> FileAccess::stat(std::string_view path) const { return file_info(path, true); }

Result<Json> FileAccess::lstat(std::string_view path) const { return file_info(path, false); }

// The flag reaches the two steps with opposite sense: for stat, resolve() already replaces a last
// link by its target, while for lstat the link's own name is kept and inspect() describes the
// link.
Result<Json> FileAccess::file_info(std::string_view path, bool follow_last_link) const {
  auto resolved = resolve(path, !follow_last_link);
  if (!resolved) return resolved.err();
  struct stat st {};
  if (int error = inspect(*resolved, st, follow_last_link); error != 0) {
    return Err::failed(system_failure("Không đọc được thông tin của", path, error));
  }
  return file_info_json(st);
}

// Each of the three ways leaves 0 or an errno value in `error`, so that one line at the end
// reports them all.
Status FileAccess::mkdir(std::string_view path, bool recursive) const {
  auto resolved = resolve(path, false);
  if (!resolved) return resolved.err();
  int error = 0;
  if (!resolved->root.empty()) {
    // Beneath the scope folder's own descriptor, no link followed: a link swapped in after the check never leads out.
    FileHandle root(::open(resolved->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    error = root ? app_config::make_folder_beneath(root.get(), resolved->relative, recursive) : errno;
  } else if (recursive) {
    std::error_code ec;
    // An existing folder is no error here, whereas the plain mkdir below fails on it with EEXIST.
    fs::create_directories(resolved->canonical, ec);
    error = ec.value();
  } else if (::mkdir(resolved->canonical.c_str(), 0777) != 0) {
    error = errno;
  }
  if (error != 0) return Err::failed(system_failure("Không tạo được thư mục", path, error));
  return {};
}

Result<FileHandle> FileAccess::open_judged(const Resolved& resolved, std::string_view path) const {
  // First a descriptor that reads nothing, of the name itself (never through a last link): what it names is judged
  // by what it is, and only a file admitted is opened for reading, from that descriptor. Opening and closing a
  // descriptor of the database under any other name would end the store's own locks on it.
  FileHandle looked;
  if (!resolved.root.empty() && !resolved.relative.empty()) {
    FileHandle root(::open(resolved.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return Err::failed(system_failure("Không mở được", path, errno));
    auto opened = app_config::look_beneath(root.get(), resolved.relative);
    if (!opened.file) return Err::failed(system_failure("Không mở được", path, opened.error));
    looked = std::move(opened.file);
  } else {
    // Reached for a picked path and for a scope folder itself. With O_PATH, O_NOFOLLOW does not
    // fail on a link but opens the link itself, which the NotRegular case below then recognizes.
    looked = FileHandle(::open(resolved.canonical.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
    if (!looked) return Err::failed(system_failure("Không mở được", path, errno));
  }
  struct stat st {};
  if (::fstat(looked.get(), &st) != 0) return Err::failed(system_failure("Không mở được", path, errno));
  // The list of own files is asked for at each open, not once at the start, so it is not tied to
  // what the data folder held at construction.
  const app_config::FileVerdict verdict = app_config::judge_for_reading(st, app_config::own_file_identities(data_dir_));
  switch (verdict) {
    case app_config::FileVerdict::OwnFile:
      return Err::invalid_input(fmt::format(
          "Không đọc được {}: đây là tệp riêng của ứng dụng (khóa, cơ sở dữ liệu, bản sao lưu hoặc phiên đăng nhập)",
          path));
    case app_config::FileVerdict::ManyNames:
      return Err::invalid_input(
          fmt::format("Không đọc được {}: tệp có nhiều tên (liên kết cứng), không đọc được qua giao diện", path));
    case app_config::FileVerdict::NotRegular:
      if (S_ISLNK(st.st_mode)) {
        // The canonical path had its links resolved, so a link at this name is reported as ELOOP,
        // like an open that refuses to follow one.
        return Err::failed(system_failure("Không mở được", path, ELOOP));
      }
      return Err::invalid_input(fmt::format("Không đọc được {}: không phải tệp thông thường", path));
    // Folders pass as well because read_dir() needs them; read_whole() turns them away when a
    // file's bytes are wanted.
    case app_config::FileVerdict::Folder:
    case app_config::FileVerdict::Readable:
      break;
  }
  // Reopening from the descriptor ties the reading to the very file that was judged, even if its
  // name has since been given to another one.
  auto opened = app_config::reopen_for_reading(looked.get(), S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
  if (!opened.file) return Err::failed(system_failure("Không mở được", path, opened.error));
  return std::move(opened.file);
}

Result<Json> FileAccess::read_dir(std::string_view path) const {
  auto resolved = resolve(path, false);
  if (!resolved) return resolved.err();
  auto file = open_judged(*resolved, path);
  if (!file) return file.err();
  struct stat st {};
  // open_judged() admits regular files too, so the type has to be checked here.
  if (::fstat(file->get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Err::invalid_input(fmt::format("Không liệt kê được {}: không phải thư mục", path));
  }
  // The directory stream takes a descriptor of its own; `file` keeps and closes the original.
  int stream_fd = ::fcntl(file->get(), F_DUPFD_CLOEXEC, 0);
  DIR* dir = stream_fd < 0 ? nullptr : ::fdopendir(stream_fd);
  if (!dir) {
    // errno is saved first because close may overwrite it. A failed fdopendir does not take over
    // the descriptor, so it is closed here; after success closedir does that.
    int error = errno;
    if (stream_fd >= 0) ::close(stream_fd);
    return Err::failed(system_failure("Không liệt kê được", path, error));
  }
  Json entries = Json::array();
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat est {};
    // Looked up from the open folder, without following links: a link to a folder shows isSymlink
    // and not isDirectory. An entry that vanished in the meantime stays in the list with all three
    // flags false.
    bool known = ::fstatat(::dirfd(dir), entry->d_name, &est, AT_SYMLINK_NOFOLLOW) == 0;
    // File names on Linux are plain bytes, while JSON text has to be UTF-8.
    entries.push_back(Json{{"name", replace_invalid_utf8(name)},
                           {"isDirectory", known && S_ISDIR(est.st_mode)},
                           {"isFile", known && S_ISREG(est.st_mode)},
                           {"isSymlink", known && S_ISLNK(est.st_mode)}});
  }
  ::closedir(dir);
  return entries;
}

// The common path of read_file() and read_text_file(). A last link is resolved before the
// judgement, so it is the target that must lie in the scope.
Result<std::string> FileAccess::read_bytes(std::string_view path) const {
  auto resolved = resolve(path, false);
  if (!resolved) return resolved.err();
  auto file = open_judged(*resolved, path);
  if (!file) return file.err();
  return read_whole(file->get(), path);
}

Result<Json> FileAccess::read_file(std::string_view path) const {
  auto bytes = read_bytes(path);
  if (!bytes) return bytes.err();
  Json numbers = Json::array();
  // Taken as unsigned char, so that the byte 0xFF becomes 255 and not -1.
  for (unsigned char b : *bytes) numbers.push_back(b);
  return numbers;
}

Result<std::string> FileAccess::read_text_file(std::string_view path) const {
  auto bytes = read_bytes(path);
  if (!bytes) return bytes.err();
  // The size limit was applied to the raw bytes; U+FFFD takes three bytes in UTF-8, so the text
  // can be longer than the file.
  return replace_invalid_utf8(*bytes);
}

}  // namespace sokara::shell_services
