#include "updater/updater.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "core/fs.h"
#include "core/http_client.h"
#include "core/utf8.h"
#include "updater/minisign.h"
#include "updater/semver.h"

namespace sokara::updater {

namespace {

// A release object is small; a larger answer is no release.
constexpr size_t kMaxFeedBytes = size_t{1} << 20;
constexpr std::string_view kElfMagic =
    "\x7f"
    "ELF";

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kArch = "i686";
#else
constexpr const char* kArch = "unknown";
#endif
constexpr const char* kOs = "linux";

std::string user_agent(const UpdaterConfig& config) { return "sokara-updater/" + config.current_version; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The feed address with this installation's values in place of its placeholders (plain or percent-encoded).
std::string expand_placeholders(std::string url, const UpdaterConfig& config) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", config.current_version}, {"target", kOs}, {"arch", kArch}, {"bundle_type", ""}};
  for (auto [name, value] : values) {
    replace_all(url, fmt::format("{{{{{}}}}}", name), value);
    replace_all(url, fmt::format("%7B%7B{}%7D%7D", name), value);
    replace_all(url, fmt::format("%7b%7b{}%7d%7d", name), value);
  }
  return url;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The package of this platform: the first target of `platforms` with both fields, or the release's own fields.
Status choose_package(const UpdaterConfig& config, const Json& release, UpdateOffer& offer) {
  if (auto platforms = release.find("platforms"); platforms != release.end() && platforms->is_object()) {
    for (const std::string& target : config.targets) {
      auto entry = platforms->find(target);
      if (entry == platforms->end() || !entry->is_object()) continue;
      auto url = text_member(*entry, "url");
      auto signature = text_member(*entry, "signature");
      if (!url || !signature) continue;
      offer.target = target;
      offer.url = *url;
      offer.signature = *signature;
      return Status::Ok();
    }
  } else if (auto url = text_member(release, "url"), signature = text_member(release, "signature"); url && signature) {
    offer.url = *url;
    offer.signature = *signature;
    return Status::Ok();
  }
  if (config.targets.size() == 1) {
    return Err{
        fmt::format("Bản phát hành {} không có gói cài đặt cho nền tảng `{}`", offer.version, config.targets.front())};
  }
  return Err{fmt::format("Bản phát hành {} không có gói cài đặt cho nền tảng nào trong: {}", offer.version,
                         fmt::join(config.targets, ", "))};
}

}  // namespace

std::vector<std::string> default_update_targets() { return {fmt::format("{}-{}", kOs, kArch)}; }

Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, std::chrono::milliseconds timeout) {
  if (config.endpoint.empty()) return std::optional<UpdateOffer>();
  if (!starts_with_ignoring_case(config.endpoint, "https://")) return Err{kInsecureEndpointText};
  auto current = parse_semver(config.current_version);
  if (!current) return Err{"Phiên bản hiện tại không hợp lệ: " + config.current_version};

  auto client = http::Client::create();
  if (!client) return client.err();
  http::Request request;
  request.url = expand_placeholders(config.endpoint, config);
  request.headers = {{"Accept", "application/json"}, {"User-Agent", user_agent(config)}};
  request.timeout = timeout;
  request.max_body_bytes = kMaxFeedBytes;
  request.ca_file = config.ca_file;
  auto response = client->send(request);
  if (!response) return response.err();
  if (response->status == 204) return std::optional<UpdateOffer>();
  if (response->status < 200 || response->status > 299) return Err{kBadFeedStatusText};
  if (response->body_error) return Err{"Không đọc được trả lời của máy chủ cập nhật: " + *response->body_error};

  Json release;
  std::string parse_error;
  if (!parse_json(response->body, release, &parse_error, {.max_bytes = kMaxFeedBytes})) return Err{parse_error};
  if (!release.is_object()) return Err{"Trả lời của máy chủ cập nhật không phải một bản phát hành (đối tượng JSON)"};
  auto version_text = text_member(release, "version");
  if (!version_text) return Err{"Bản phát hành thiếu trường `version`"};
  auto version = parse_semver(*version_text);
  if (!version) return Err{"Phiên bản của bản phát hành không hợp lệ: " + clip_utf8(*version_text, 200)};
  if (compare_semver(*version, *current) <= 0) return std::optional<UpdateOffer>();

  UpdateOffer offer;
  offer.current_version = config.current_version;
  offer.version = *version_text;
  offer.date = text_member(release, "pub_date");
  offer.body = text_member(release, "notes");
  if (auto chosen = choose_package(config, release, offer); !chosen) return chosen.err();
  offer.raw_json = std::move(release);
  return std::optional<UpdateOffer>(std::move(offer));
}

Result<std::string> download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                    std::chrono::milliseconds timeout, const DownloadProgress& progress) {
  // The key is read first: without a usable key nothing is downloaded at all.
  auto key = parse_minisign_public_key(config.pubkey);
  if (!key) return key.err();

  auto client = http::Client::create();
  if (!client) return client.err();
  http::Request request;
  request.url = offer.url;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent(config)}};
  request.timeout = timeout;
  request.ca_file = config.ca_file;

  std::string package;
  bool started = false;
  bool too_large = false;
  auto response = client->stream(request, [&](const http::Response& head, std::string_view chunk) {
    if (head.status < 200 || head.status > 299) return false;
    if (!started) {
      started = true;
      Json length = nullptr;
      if (const std::string* announced = head.header("Content-Length")) {
        try {
          length = std::stoull(*announced);
        } catch (...) {
        }
      }
      progress(Json{{"event", "Started"}, {"data", {{"contentLength", length}}}});
    }
    if (package.size() + chunk.size() > config.max_package_bytes) {
      too_large = true;
      return false;
    }
    package.append(chunk);
    progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    return true;
  });
  if (!response) return Err{"Tải gói cập nhật thất bại: " + response.error()};
  if (response->status < 200 || response->status > 299) {
    return Err{"Tải gói cập nhật thất bại: máy chủ trả lời " + http::status_text(response->status)};
  }
  if (too_large) {
    return Err{fmt::format("Gói cập nhật lớn hơn {} MiB; đã dừng tải", config.max_package_bytes >> 20)};
  }
  if (response->body_error) return Err{"Tải gói cập nhật thất bại: " + *response->body_error};
  if (!started) progress(Json{{"event", "Started"}, {"data", {{"contentLength", 0}}}});
  progress(Json{{"event", "Finished"}});

  if (auto verified = verify_minisign(*key, offer.signature, package); !verified) return verified.err();
  return package;
}

Status install_update(const UpdaterConfig& config, std::string_view package) {
  if (config.executable.empty()) return Err{"Không xác định được tệp chương trình để cập nhật"};
  if (!package.starts_with(kElfMagic)) return Err{"Gói cập nhật không phải chương trình Linux (ELF); không cài đặt"};
  struct stat st {};
  unsigned mode = 0755;
  if (::stat(config.executable.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (auto written = write_file_atomic(config.executable, package, mode); !written) {
    return Err{"Không cài được bản cập nhật vào " + config.executable.string() + ": " + written.error()};
  }
  return Status::Ok();
}

}  // namespace sokara::updater
