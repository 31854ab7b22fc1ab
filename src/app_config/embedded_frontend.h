// The web front end built into the executable: every file Brotli-compressed, with the policy sources of its scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sokara::app_config {

enum class CspKind : uint8_t { script = 0, style = 1 };

// One source added to the policy as it is, e.g. "'sha256-…='".
struct CspSource {
  CspKind kind;
  std::string_view text;
};

// One request key ("/assets/index-abc.js") and its complete Brotli stream. Keys with identical files share a stream.
struct AssetEntry {
  std::string_view path;
  std::string_view data;
};

// The extra policy sources of one HTML page.
struct PageCsp {
  std::string_view path;
  std::span<const CspSource> sources;
};

// The immutable table generated from the front end's build output; shared by every request without locks.
struct EmbeddedFrontend {
  std::span<const AssetEntry> assets;         // sorted by path, byte order
  std::span<const CspSource> global_sources;  // one script hash per .js/.mjs file, by file name ignoring case
  std::span<const PageCsp> pages;             // one entry per HTML file, sorted by path
};

// The table of this build (empty when the front end was not built when the build was configured).
const EmbeddedFrontend& embedded_frontend();

// The decompressed bytes of the file at an exact normalised key; none when the key is absent or its stream is bad.
std::optional<std::string> lookup_asset(const EmbeddedFrontend& frontend, std::string_view key);

// The global sources followed by the page's own sources; an unknown page adds nothing.
std::vector<CspSource> page_csp_sources(const EmbeddedFrontend& frontend, std::string_view html_key);

}  // namespace sokara::app_config
