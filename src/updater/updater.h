// The application's own updates: the check against the release feed, the streamed download with progress, the
// signature check before anything is kept, and the installation by atomic replacement of the executable. The feed
// address and the signing key are installation settings; with no feed there is never an update.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace sokara::updater {

// The exact texts of a feed we may not or cannot use.
inline constexpr const char* kInsecureEndpointText =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* kBadFeedStatusText = "Could not fetch a valid release JSON from the remote";

struct UpdaterConfig {
  std::string endpoint;  // the release feed; empty: no feed is configured
  std::string pubkey;    // base64 of the minisign public-key file that signs the packages
  std::string current_version = SOKARA_VERSION;
  // Keys of the release's `platforms` tried in order.
  std::vector<std::string> targets;
  // The file an installed update replaces: the running executable.
  std::filesystem::path executable;
  // PEM file of the authorities to trust instead of the system's (test feeds). Empty: the system's.
  std::string ca_file;
  // Larger packages are refused while they arrive.
  size_t max_package_bytes = size_t{512} << 20;
};

// The platform keys of this build: "linux-x86_64" (or the processor of the build).
std::vector<std::string> default_update_targets();

// A newer release that the feed offers.
struct UpdateOffer {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // the release's pub_date
  std::optional<std::string> body;  // its notes
  Json raw_json;                    // the whole release object
  std::string target;               // the platform key used, or empty for the release's own url/signature
  std::string url;
  std::string signature;
};

// Asks the feed whether a newer version exists: none when no feed is configured, on 204, or when the offered
// version is not greater than ours. Fails with the transport's text, with kInsecureEndpointText for a feed that is
// not https, with kBadFeedStatusText for any other status outside 2xx, and with a Vietnamese text for a body that
// is no release or a release with no package for this platform.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, std::chrono::milliseconds timeout);

// One progress message of a download: {"event": "Started", "data": {"contentLength": N or null}}, then one
// {"event": "Progress", "data": {"chunkLength": N}} per received piece, then {"event": "Finished"}.
using DownloadProgress = std::function<void(const Json& message)>;

// Downloads the offer's package and checks its signature with the configured key before returning it; a package
// that does not verify is dropped and the error contains "signature verification failed".
Result<std::string> download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                    std::chrono::milliseconds timeout, const DownloadProgress& progress);

// Installs a verified package: a Linux program (ELF) that replaces the executable atomically, with its mode. On
// failure the installed program is unchanged and the error carries the system's text.
Status install_update(const UpdaterConfig& config, std::string_view package);

}  // namespace sokara::updater
