// The entry page's own files decoded ahead of the window's first requests: the scripts and style sheets that
// "/index.html" names are Brotli-decoded on a pool while the window starts (its libraries load, the web view's
// processes start), so that the web view's request for one finds its bytes ready instead of waiting for their
// decoding (the spreadsheet component's chunk takes tens of milliseconds). Each file is handed out once, then
// forgotten; every other request decodes its file as it comes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_config/embedded_frontend.h"
#include "core/task_pool.h"

namespace sokara::app_config {

class FrontendPrefetch {
 public:
  // Starts decoding, one task per file on `pool`, the files under "/assets/" that the entry page of `frontend` names.
  // `frontend` must outlive the prefetch.
  static std::shared_ptr<FrontendPrefetch> start(const EmbeddedFrontend& frontend, TaskPool& pool);
  ~FrontendPrefetch();
  FrontendPrefetch(const FrontendPrefetch&) = delete;
  FrontendPrefetch& operator=(const FrontendPrefetch&) = delete;

  // The decoded bytes of the file at the normalised `key`, when it was prefetched and not handed out yet: waiting
  // for its decoding when it is under way, decoding it here when it has not started yet. None otherwise (also for a
  // stream that does not decode), and the caller reads the table itself.
  std::optional<std::string> take(std::string_view key);

  struct State;

 private:
  explicit FrontendPrefetch(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace sokara::app_config
