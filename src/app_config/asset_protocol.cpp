#include "app_config/asset_protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "app_config/content_type.h"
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

std::optional<std::string> read_part(const fs::path& file, uint64_t offset, uint64_t length) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  if (static_cast<uint64_t>(in.gcount()) != length) return std::nullopt;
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

bool strictly_below(const fs::path& root, const fs::path& file) {
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // A root written with a trailing separator ends in an empty component.
  if (r != root.end() && !(std::next(r) == root.end() && r->empty())) return false;
  return f != file.end();
}

}  // namespace

AssetScope make_asset_scope(const AssetFolders& folders) {
  AssetScope scope;
  for (std::string_view pattern : kAssetScopePatterns) {
    fs::path root = pattern_root(pattern, folders);
    if (root.empty() || !root.is_absolute()) continue;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(root, ec);
    if (!ec) scope.roots.push_back(canonical);
  }
  return scope;
}

bool in_asset_scope(const AssetScope& scope, const fs::path& file) {
  if (!file.is_absolute()) return false;
  std::error_code ec;
  // Resolves "..", "." and every symbolic link of the part that exists, so neither can lead out of a root.
  fs::path canonical = fs::weakly_canonical(file, ec);
  if (ec) return false;
  for (const fs::path& root : scope.roots) {
    if (strictly_below(root, canonical)) return true;
  }
  return false;
}

HttpResponse serve_asset(const AssetScope& scope, const AssetRequest& request) {
  HttpResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", request.page_origin);
  std::string_view encoded = without_query(request.path);
  if (encoded.starts_with('/')) encoded.remove_prefix(1);
  std::string decoded = percent_decode(encoded);

  if (decoded.find('\0') != std::string::npos || !in_asset_scope(scope, decoded)) {
    response.status = 403;
    return response;
  }
  std::error_code ec;
  fs::path file = fs::weakly_canonical(decoded, ec);
  auto status = fs::status(file, ec);
  // A folder or device is no file to show; a folder we may not read is a read failure.
  if (status.type() == fs::file_type::not_found || (!ec && !fs::is_regular_file(status))) {
    response.status = 404;
    return response;
  }
  if (ec) {
    response.status = 500;
    return response;
  }
  uint64_t size = fs::file_size(file, ec);
  if (ec) {
    response.status = 500;
    return response;
  }

  auto head = read_part(file, 0, std::min<uint64_t>(size, kSniffBytes));
  ByteRange range{0, size == 0 ? 0 : size - 1};
  RangeKind kind = parse_range(request.range, size, range);
  if (kind == RangeKind::unsatisfiable) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return response;
  }
  auto body = kind == RangeKind::satisfiable ? read_part(file, range.first, range.last - range.first + 1)
                                             : read_part(file, 0, size);
  if (!head || !body) {
    response.status = 500;
    return response;
  }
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
