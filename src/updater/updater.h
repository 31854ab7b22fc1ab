// The application's own updates: the check against the release feed, the streamed download with progress, the
// signature check before anything is kept, and the installation by atomic replacement of the executable (from a ZIP
// archive, the program inside it). The feed is on the service backend's host; the signing key is an installation
// setting. Without a feed or a key the updater is not set up, and a check says so instead of finding nothing.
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

// The texts of a feed we may not or cannot use.
inline constexpr const char* kInsecureEndpointText =
    "Địa chỉ nguồn cập nhật phải dùng giao thức bảo mật https; không kiểm tra cập nhật qua địa chỉ này.";
inline constexpr const char* kNoEndpointsText =
    "Bản cài đặt này chưa được thiết lập nguồn cập nhật (địa chỉ máy chủ cập nhật và khóa ký gói) nên không kiểm tra "
    "được phiên bản mới. Vui lòng liên hệ hỗ trợ để nhận bản cài đặt có cập nhật tự động.";
// A feed that answered outside 2xx: the prefix, then http::refusal_account and kBadFeedStatusEnd.
inline constexpr const char* kBadFeedStatusPrefix = "Máy chủ cập nhật trả lời ";
inline constexpr const char* kBadFeedStatusEnd = "; không lấy được thông tin bản phát hành.";

// The release feed's path on the service backend.
inline constexpr const char* kFeedPath = "/api/v1/apps/sokara/updates/latest";

// A file that ships with the executable and lives beside it: a shared library the program opens (the window's module),
// known by its file name and the function it must export for the program to use it.
struct Companion {
  std::string file;
  std::string entry;  // empty: any shared library of this machine
};

struct UpdaterConfig {
  std::string endpoint;  // the release feed; empty: no feed is configured (not set up)
  std::string pubkey;    // base64 of the minisign public-key file that signs the packages; empty: not set up
  std::string current_version = SOKARA_VERSION;
  // Keys of the release's `platforms` tried in order.
  std::vector<std::string> targets;
  // The file an installed update replaces: the running executable.
  std::filesystem::path executable;
  // Files that ship with the executable and live beside it (the window's module): a ZIP package replaces each one
  // it carries, and a package without one that is installed here is refused, so a program never runs beside a part
  // of another version.
  std::vector<Companion> companions;
  // PEM file of the authorities to trust instead of the system's (test feeds). Empty: the system's.
  std::string ca_file;
  // Larger packages are refused while they arrive; a ZIP package may unpack to no more than this either.
  size_t max_package_bytes = size_t{512} << 20;
  // A ZIP package with more entries is refused before anything is unpacked.
  size_t max_package_entries = 64;
};

// Whether the installation has what updates need: a feed and a signing key.
bool updates_set_up(const UpdaterConfig& config);

// The feed of a service backend's base address (no trailing "/"): the base and kFeedPath; empty without a base.
std::string update_feed_url(std::string_view service_backend_base);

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

// Asks the feed whether a newer version exists: none on 204, or when the offered version is not greater than ours.
// Fails, before asking anything, with kNoEndpointsText when no feed or no key is configured and with
// kInsecureEndpointText for a feed that is not https; then with the transport's text, with kBadFeedStatusPrefix, the
// refusal (http::refusal_account) and kBadFeedStatusEnd for any other status outside 2xx, and with a Vietnamese text
// for a body that is no release or a release with no package for this platform.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, std::chrono::milliseconds timeout);

// One progress message of a download: {"event": "Started", "data": {"contentLength": N or null}}, then one
// {"event": "Progress", "data": {"chunkLength": N}} per received piece, then {"event": "Finished"}.
using DownloadProgress = std::function<void(const Json& message)>;

// Downloads the offer's package and checks its signature with the configured key before returning it; a package
// that does not verify is dropped and the error contains "signature verification failed".
Result<std::string> download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                    std::chrono::milliseconds timeout, const DownloadProgress& progress);

// Installs a verified package: a Linux program of this machine (ELF of the build's class and processor, an
// executable or a position-independent one) that replaces the executable atomically, with its mode. A ZIP package is
// first unpacked into a fresh folder beside the executable (at most max_package_entries entries and max_package_bytes
// in all, every entry a plain file, never a link or a special file, whose name stays inside that folder) and the
// program inside it is installed: the one ELF file besides the companions, or among several the one named like the
// executable; each companion it carries (found by file name anywhere in it) replaces the one beside the executable
// first, and must be a shared library of this machine that defines its entry: ELF of type ET_DYN that names no
// program interpreter and is not marked a position-independent program (DF_1_PIE), whose dynamic symbol table
// defines `entry` as a global function (read from the file's own tables, within its bounds; nothing of it is
// loaded). The folder is removed again. A package that lacks a companion present beside the executable is refused. On
// failure before the replacements nothing is changed, and the error says why (the system's text where it has one).
Status install_update(const UpdaterConfig& config, std::string_view package);

}  // namespace sokara::updater
