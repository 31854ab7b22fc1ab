#include "app_config/frontend_prefetch.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sokara::app_config {

namespace {

enum class Stage { queued, decoding, done, taken };

struct File {
  Stage stage = Stage::queued;
  std::optional<std::string> bytes;
};

// The "/assets/…" paths that the entry page's attributes name, each once.
std::vector<std::string> named_assets(std::string_view html) {
  constexpr std::string_view kMark = "=\"/assets/";
  std::vector<std::string> out;
  for (std::size_t at = html.find(kMark); at != std::string_view::npos; at = html.find(kMark, at + 1)) {
    const std::size_t first = at + 2;
    const std::size_t end = html.find('"', first);
    if (end == std::string_view::npos) break;
    std::string path(html.substr(first, end - first));
    bool seen = false;
    for (const std::string& p : out) seen = seen || p == path;
    if (!seen) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

struct FrontendPrefetch::State {
  const EmbeddedFrontend* frontend = nullptr;
  std::mutex mu;
  std::condition_variable decoded;
  std::map<std::string, File, std::less<>> files;

  // Decodes `key` when it is still queued; false when another thread has it (or had it) already.
  bool decode(const std::string& key) {
    {
      std::lock_guard lock(mu);
      auto it = files.find(key);
      if (it == files.end() || it->second.stage != Stage::queued) return false;
      it->second.stage = Stage::decoding;
    }
    std::optional<std::string> bytes = lookup_asset(*frontend, key);
    {
      std::lock_guard lock(mu);
      File& file = files[key];
      file.bytes = std::move(bytes);
      file.stage = Stage::done;
    }
    decoded.notify_all();
    return true;
  }
};

FrontendPrefetch::FrontendPrefetch(std::shared_ptr<State> state) : state_(std::move(state)) {}

FrontendPrefetch::~FrontendPrefetch() = default;

std::shared_ptr<FrontendPrefetch> FrontendPrefetch::start(const EmbeddedFrontend& frontend, TaskPool& pool) {
  auto state = std::make_shared<State>();
  state->frontend = &frontend;
  const std::optional<std::string> entry = lookup_asset(frontend, "/index.html");
  const std::vector<std::string> keys = entry ? named_assets(*entry) : std::vector<std::string>{};
  for (const std::string& key : keys) state->files.emplace(key, File{});
  // The tasks hold the state, not the prefetch: one still queued when the window is gone only finds its file.
  for (const std::string& key : keys) pool.submit([state, key] { (void)state->decode(key); });
  return std::shared_ptr<FrontendPrefetch>(new FrontendPrefetch(std::move(state)));
}

std::optional<std::string> FrontendPrefetch::take(std::string_view key) {
  State& s = *state_;
  {
    std::unique_lock lock(s.mu);
    auto it = s.files.find(key);
    if (it == s.files.end() || it->second.stage == Stage::taken) return std::nullopt;
  }
  // Not started yet: this request decodes it rather than wait behind the pool's queue.
  (void)s.decode(std::string(key));
  std::unique_lock lock(s.mu);
  auto it = s.files.find(key);
  s.decoded.wait(lock, [&] { return it->second.stage == Stage::done || it->second.stage == Stage::taken; });
  if (it->second.stage == Stage::taken) return std::nullopt;
  it->second.stage = Stage::taken;
  return std::exchange(it->second.bytes, std::nullopt);
}

}  // namespace sokara::app_config
