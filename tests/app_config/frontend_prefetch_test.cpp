// The entry page's files decoded ahead of the window's requests: the responses are the ones decoded on request, byte
// for byte, each file is handed out once, and a request that comes before its file's turn on the pool decodes it
// itself rather than wait behind the queue.
#include "app_config/frontend_prefetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app_config/frontend_request.h"
#include "core/task_pool.h"

namespace sokara::app_config {
namespace {

// The "/assets/…" files the built entry page names.
std::vector<std::string> entry_assets() {
  const std::string html = lookup_asset(embedded_frontend(), "/index.html").value_or("");
  std::vector<std::string> out;
  for (std::size_t at = html.find("=\"/assets/"); at != std::string::npos; at = html.find("=\"/assets/", at + 1)) {
    out.push_back(html.substr(at + 2, html.find('"', at + 2) - at - 2));
  }
  return out;
}

TEST(FrontendPrefetch, HandsOutEachNamedFileOnceAsTheTableDecodesIt) {
  if (embedded_frontend().assets.empty()) GTEST_SKIP() << "front end not built: run scripts/build-frontend.sh";
  const std::vector<std::string> named = entry_assets();
  ASSERT_FALSE(named.empty());
  TaskPool pool(4);
  auto prefetch = FrontendPrefetch::start(embedded_frontend(), pool);
  for (const std::string& key : named) {
    SCOPED_TRACE(key);
    // Through the request path, as the window's scheme asks: the same response as a request decoded on the spot.
    const HttpResponse ahead =
        handle_frontend_request(embedded_frontend(), "sokara://localhost" + key, "sokara://localhost", prefetch.get());
    const HttpResponse plain =
        handle_frontend_request(embedded_frontend(), "sokara://localhost" + key, "sokara://localhost");
    EXPECT_EQ(ahead.status, 200);
    EXPECT_TRUE(ahead.body == plain.body);
    EXPECT_EQ(ahead.headers, plain.headers);
    EXPECT_EQ(prefetch->take(key), std::nullopt) << "handed out twice";
  }
  EXPECT_EQ(prefetch->take("/index.html"), std::nullopt);
  EXPECT_EQ(prefetch->take("/assets/none.js"), std::nullopt);
}

TEST(FrontendPrefetch, ARequestBeforeItsFilesTurnDecodesItItself) {
  if (embedded_frontend().assets.empty()) GTEST_SKIP() << "front end not built: run scripts/build-frontend.sh";
  const std::vector<std::string> named = entry_assets();
  ASSERT_FALSE(named.empty());
  // The pool's one worker is held until every file was taken, so no decoding task of the prefetch ever runs first.
  TaskPool pool(1);
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  pool.submit([&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
  });
  auto prefetch = FrontendPrefetch::start(embedded_frontend(), pool);
  for (const std::string& key : named) EXPECT_EQ(prefetch->take(key), lookup_asset(embedded_frontend(), key)) << key;
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
}

}  // namespace
}  // namespace sokara::app_config
