#include "app_config/asset_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "app_config/content_type.h"
#include "app_config/open_beneath.h"
#include "app_config/security.h"
#include "app_config/uri_internal.h"

namespace sokara::app_config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnknownType = "application/octet-stream";
// Enough of a file's head for every signature the sniffer knows.
constexpr size_t kSniffBytes = 64;

// Inclusive byte positions of one range.
struct ByteRange {
  uint64_t first;
  uint64_t last;
};

std::optional<uint64_t> parse_number(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

enum class RangeKind { none, satisfiable, unsatisfiable };

// The first range of a "bytes=" header against a file of `size` bytes. A header we cannot read is ignored, as
// HTTP allows, and the whole file is sent.
RangeKind parse_range(std::string_view header, uint64_t size, ByteRange& out) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return RangeKind::none;
  std::string_view range_text = header.substr(kUnit.size());
  range_text = range_text.substr(0, range_text.find(','));
  while (!range_text.empty() && range_text.front() == ' ') range_text.remove_prefix(1);
  while (!range_text.empty() && range_text.back() == ' ') range_text.remove_suffix(1);
  size_t dash = range_text.find('-');
  if (dash == std::string_view::npos) return RangeKind::none;
  std::string_view first_text = range_text.substr(0, dash);
  std::string_view last_text = range_text.substr(dash + 1);
  if (first_text.empty()) {  // "-N": the last N bytes
    auto suffix = parse_number(last_text);
    if (!suffix) return RangeKind::none;
    if (*suffix == 0 || size == 0) return RangeKind::unsatisfiable;
    out = {size - std::min(*suffix, size), size - 1};
    return RangeKind::satisfiable;
  }
  auto first = parse_number(first_text);
  auto last = last_text.empty() ? std::optional<uint64_t>(UINT64_MAX) : parse_number(last_text);
  if (!first || !last || *last < *first) return RangeKind::none;
  if (*first >= size) return RangeKind::unsatisfiable;
  out = {*first, std::min(*last, size - 1)};
  return RangeKind::satisfiable;
}

// `length` bytes from `offset` of the open file; none when it cannot be read whole.
std::optional<std::string> read_part(int fd, uint64_t offset, uint64_t length) {
  std::string bytes(length, '\0');
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // a read failure, or the file shrank meanwhile
    done += static_cast<uint64_t>(n);
  }
  return bytes;
}

// The root folder of one "$NAME/**" pattern.
fs::path pattern_root(std::string_view pattern, const AssetFolders& folders) {
  constexpr std::string_view kAnyDepth = "/**";
  if (!pattern.ends_with(kAnyDepth)) return {};
  std::string_view name = pattern.substr(0, pattern.size() - kAnyDepth.size());
  if (name == "$APPDATA") return folders.app_data;
  if (name == "$APPLOCALDATA") return folders.app_local_data;
  if (name == "$RESOURCE") return folders.resource;
  return {};
}

// The scope folder that holds `file` and the file's path below it.
struct Placed {
  const AssetRoot* root;
  fs::path relative;
};

std::optional<Placed> place(const AssetScope& scope, const fs::path& file) {
  for (const AssetRoot& root : scope.roots) {
    for (const fs::path* folder : {&root.folder, &root.canonical}) {
      if (auto relative = path_below(*folder, file)) return Placed{&root, *relative};
    }
  }
  return std::nullopt;
}

int status_of_open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return 404;
    case ELOOP:  // a symbolic link on the way
    case EXDEV:  // a way out of the folder
      return 403;
    default:
      return 500;
  }
}

}  // namespace

std::optional<fs::path> path_below(const fs::path& folder, const fs::path& file) {
  if (folder.empty()) return std::nullopt;
  auto [f, rest] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  // A folder written with a trailing separator ends in an empty component.
  if (f != folder.end() && !(std::next(f) == folder.end() && f->empty())) return std::nullopt;
  fs::path relative;
  for (; rest != file.end(); ++rest) relative /= *rest;
  if (relative.empty() || relative == ".") return std::nullopt;
  return relative;
}

bool private_to_the_back_end(const fs::path& below_data_folder) {
  if (below_data_folder.empty()) return false;
  const std::string first = below_data_folder.begin()->string();
  return first == "app.key" || first.starts_with("app.key.") || first.starts_with("sokara.db") || first == "backups" ||
         first == "gdt-sessions" || first == "tax-portal-sessions";
}

std::set<FileIdentity> private_file_identities(const fs::path& data_folder) {
  std::set<FileIdentity> out;
  std::error_code ec;
  for (const auto& top : fs::directory_iterator(data_folder, ec)) {
    if (!private_to_the_back_end(top.path().filename())) continue;
    // The folder of the entry itself, then what lies below it; never through a link.
    const auto note = [&out](const fs::path& path) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
      out.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
      return S_ISDIR(st.st_mode);
    };
    if (!note(top.path())) continue;
    std::error_code walk_ec;
    for (fs::recursive_directory_iterator it(top.path(), walk_ec), end;
         !walk_ec && it != end && out.size() < kMaxPrivateFiles; it.increment(walk_ec)) {
      note(it->path());
    }
  }
  return out;
}

std::set<FileIdentity> own_file_identities(const fs::path& data_folder) {
  std::set<FileIdentity> out = private_file_identities(data_folder);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data_folder / "rag-workspace" / "db", ec)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      out.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
    }
  }
  return out;
}

FileVerdict judge_for_reading(const struct stat& st, const std::set<FileIdentity>& own) {
  if (S_ISDIR(st.st_mode)) return FileVerdict::Folder;
  if (!S_ISREG(st.st_mode)) return FileVerdict::NotRegular;
  if (own.contains({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)})) {
    return FileVerdict::OwnFile;
  }
  if (st.st_nlink > 1) return FileVerdict::ManyNames;
  return FileVerdict::Readable;
}

AssetScope make_asset_scope(const AssetFolders& folders) {
  AssetScope scope;
  for (std::string_view pattern : kAssetScopePatterns) {
    fs::path root = pattern_root(pattern, folders);
    if (root.empty() || !root.is_absolute()) continue;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(root, ec);
    if (ec) continue;
    scope.roots.push_back({root.lexically_normal(), canonical});
  }
  if (folders.app_data.is_absolute()) {
    std::error_code ec;
    scope.data_folder = fs::weakly_canonical(folders.app_data, ec);
    // A data folder that cannot be resolved is no scope folder either, so nothing of it is served.
    if (ec) scope.data_folder.clear();
  }
  return scope;
}

HttpResponse serve_asset(const AssetScope& scope, const AssetRequest& request) {
  HttpResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", request.page_origin);
  std::string_view encoded = without_query(request.path);
  if (encoded.starts_with('/')) encoded.remove_prefix(1);
  std::string decoded = percent_decode(encoded);

  auto refuse = [&response](int status) {
    response.status = status;
    return response;
  };
  if (decoded.find('\0') != std::string::npos || !fs::path(decoded).is_absolute()) return refuse(403);
  // ".." and "." are resolved by name here; below the scope folder no link is followed, so the names are the truth.
  fs::path wanted = fs::path(decoded).lexically_normal();
  auto placed = place(scope, wanted);
  if (!placed) return refuse(403);
  fs::path real = placed->root->canonical / placed->relative;
  if (auto in_data = path_below(scope.data_folder, real); in_data && private_to_the_back_end(*in_data)) {
    return refuse(403);
  }

  FileHandle root(::open(placed->root->canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return refuse(status_of_open_error(errno));
  // Looked at before it is opened for reading: a descriptor of the database under another name, closed, would end
  // the store's own locks on it.
  OpenedBeneath looked = look_beneath(root.get(), placed->relative);
  if (!looked.file) return refuse(status_of_open_error(looked.error));
  struct stat st {};
  if (::fstat(looked.file.get(), &st) != 0) return refuse(500);
  switch (judge_for_reading(st, own_file_identities(scope.data_folder))) {
    case FileVerdict::Readable:
      break;
    case FileVerdict::OwnFile:
    case FileVerdict::ManyNames:
      return refuse(403);
    case FileVerdict::Folder:
    case FileVerdict::NotRegular:
      // A folder, FIFO or device is no file to show; a link is none either.
      return refuse(S_ISLNK(st.st_mode) ? 403 : 404);
  }
  OpenedBeneath opened = reopen_for_reading(looked.file.get());
  if (!opened.file) return refuse(500);
  const auto size = static_cast<uint64_t>(st.st_size);
  int fd = opened.file.get();

  auto head = read_part(fd, 0, std::min<uint64_t>(size, kSniffBytes));
  ByteRange range{0, size == 0 ? 0 : size - 1};
  RangeKind kind = parse_range(request.range, size, range);
  if (kind == RangeKind::unsatisfiable) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return response;
  }
  auto body = kind == RangeKind::satisfiable ? read_part(fd, range.first, range.last - range.first + 1)
                                             : read_part(fd, 0, size);
  if (!head || !body) return refuse(500);
  response.headers.emplace_back("Content-Type", std::string(content_type_for(decoded, *head, kUnknownType)));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  if (kind == RangeKind::satisfiable) {
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                       std::to_string(range.last) + "/" + std::to_string(size));
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace sokara::app_config
