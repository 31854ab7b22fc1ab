// The loopback bridge: a second front door to the command dispatcher over HTTP on 127.0.0.1, guarded by a per-run
// token, with events as Server-Sent Events and a hook for the pages of the front end. Calls are read and routed
// exactly as the window's (front_door), acting as the window "main".
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace sokara {

struct AppHandle;
class Dispatcher;
class EventBus;

namespace front_door {
class ServiceHost;
}

namespace bridge {

// One page answer of the front end's site: status, content type, body and any further headers (its policy header).
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves GET and HEAD requests outside /__ipc/ by their decoded path ("/", "/assets/x.js"). Pages need no token.
using StaticSite = std::function<PageResponse(const std::string& path)>;

// The site of a binary without the embedded front end: "/" explains that in Vietnamese under a strict policy
// header; every other path is 404.
PageResponse placeholder_page(const std::string& path);

struct BridgeOptions {
  int port = 0;                                 // 0: a free port chosen by the system
  StaticSite site;                              // empty: placeholder_page
  std::chrono::milliseconds keep_alive{15000};  // idle interval after which an event stream sends a comment
  // A connection that sends no request for this long (after it opened or after its last reply) is closed.
  std::chrono::milliseconds idle_timeout{30000};
  // A request, header block and body, must be complete this long after its request line, however slowly it arrives.
  std::chrono::milliseconds request_deadline{10000};
  // A connection that has not shown the token this long after it opened is closed; one whose request did not show
  // it closes after that request's reply.
  std::chrono::milliseconds untrusted_timeout{2000};
  // At most this many connections that have not shown the token stay open (fewer when the open-file limit leaves less
  // room); a newer one closes the oldest.
  size_t max_untrusted = 32768;
  // The shell services for "plugin:" calls that pass the permission check; none: such calls answer
  // front_door::service_not_in_this_build_text.
  front_door::ServiceHost* services = nullptr;
};

// One running bridge. Not copyable; the destructor stops it.
class Bridge {
 public:
  Bridge(Dispatcher& dispatcher, EventBus& events, BridgeOptions options = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Draws a fresh token and listens on 127.0.0.1; requests are served on a background thread until stop().
  // A bridge starts once.
  Status start();
  // Stops listening, ends every event stream and gives every accepted call a short grace to be answered; then
  // asks the work of those still running to stop, and answers any still unanswered after that itself
  // (HttpServer::stop), so no call keeps the process for long. Safe to call twice.
  void stop();

  // The port listened on (valid after a successful start).
  int port() const;
  // The per-run secret: 64 hex digits of 32 random bytes.
  const std::string& token() const;
  // "http://127.0.0.1:PORT/?k=TOKEN": opening it in a browser sets the token cookie.
  std::string address() const;
  // How many event streams are open now (a stream closes when its client goes away or the bridge stops).
  size_t open_streams() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the bridge for the process: prints address() as one line on standard output, then serves until SIGINT or
// SIGTERM. The error is a Vietnamese text when the port cannot be opened or no token can be drawn.
Status serve(AppHandle& app, Dispatcher& dispatcher, front_door::ServiceHost* services, int port, StaticSite site = {});

}  // namespace bridge
}  // namespace sokara
