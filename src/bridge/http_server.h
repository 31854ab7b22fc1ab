// The bridge's HTTP/1.1 server on 127.0.0.1: a few event threads of our own serve every connection fairly, a reply
// may come later from any thread without holding a thread meanwhile, and header blocks, bodies, whole requests, idle
// connections, connections that never show the caller's credentials and event streams whose client went away are all
// bounded. A connection is taken in only once it has sent its first bytes, so connections that say nothing, however
// many, never stand in the way of a caller's fresh connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/stop_flag.h"

namespace sokara::bridge {

class EventStream;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived.
struct HttpRequest {
  std::string method;
  std::string path;    // percent-decoded, without the query
  HeaderList headers;  // in arrival order, names as sent
  HeaderList query;    // decoded query arguments, in order
  std::string body;    // empty while the request is screened
  // Given to `handle`: raised when the client hangs up before its reply came, or when the server stops and the
  // reply is overdue (HttpServer::stop), so the work behind it can end early.
  std::shared_ptr<StopFlag> stop;

  // The values of header `name` (compared ignoring case), in arrival order.
  std::vector<std::string_view> header_values(std::string_view name) const;
  // The value of the first query argument `name`, or none.
  std::optional<std::string_view> query_value(std::string_view name) const;
};

// One reply. With `stream` set, the reply is that event stream (chunked, until the stream ends) and `body` is unused.
struct HttpReply {
  int status = 200;
  std::string content_type;  // empty: none sent
  std::string body;
  HeaderList headers;
  std::shared_ptr<EventStream> stream;
};

// Answers one request, exactly once, from any thread.
using HttpRespond = std::function<void(HttpReply)>;

// What the handlers decide about a request from its header block alone.
struct Screening {
  // Refuses the request at once; its body is never read (the connection then closes).
  std::optional<HttpReply> refusal;
  // The request showed the caller's credentials: its connection keeps its slot like any known client's.
  bool trusted = false;
  // The request may carry a body. One that may not and announces one anyway is refused unread.
  bool takes_body = false;
};

struct HttpHandlers {
  // Runs once the header block is in, before any body byte is read. Runs on a server thread, possibly on several at
  // once; must not wait.
  std::function<Screening(const HttpRequest& head)> screen;
  // Runs once the whole request is in, on a server thread like `screen`; must not wait. `respond` may be called at
  // once or later from any thread; the connection waits for it without holding a thread.
  std::function<void(HttpRequest request, HttpRespond respond)> handle;
};

struct HttpServerOptions {
  int port = 0;  // 0: a free port chosen by the system
  // A connection that has sent no request line for this long after it opened or its last reply is closed.
  std::chrono::milliseconds idle_timeout{30000};
  // The whole request, header block and body, must be in this long after its request line, however slowly it
  // trickles.
  std::chrono::milliseconds request_deadline{10000};
  // A connection none of whose requests was trusted is closed this long after it opened, between two requests (a
  // request already under way still gets its reply).
  std::chrono::milliseconds untrusted_timeout{2000};
  // At most this many connections without a trusted request stay open (fewer when the open-file limit leaves less
  // room beside those kept for trusted ones); a new one beyond it closes the oldest.
  size_t max_untrusted = 32768;
  // An event stream with nothing to send for this long sends a comment line.
  std::chrono::milliseconds heartbeat{15000};
  // Longer bodies are refused with 413 (body_too_large_text) before they are read.
  size_t max_body_bytes = size_t{16} << 20;
};

// How long a stopping server waits for the replies of requests under way before it raises their stop flags, and
// how long after that before it answers them itself.
inline constexpr std::chrono::milliseconds kCallGrace{2000};
inline constexpr std::chrono::milliseconds kCallStopLimit{3000};

// Header blocks (request line and headers) beyond this size are refused with 431.
inline constexpr size_t kMaxHeaderBlockBytes = 32 * 1024;

// Plain-text refusals of the server itself (the handlers never see such requests).
inline constexpr const char* kHeaderTooLargeText = "Phần đầu của yêu cầu lớn hơn giới hạn 32 KiB của cầu nối.\n";
// "Nội dung yêu cầu lớn hơn giới hạn 48 MiB của cầu nối.": a body over `max_body_bytes`.
std::string body_too_large_text(size_t max_body_bytes);
inline constexpr const char* kStoppingText = "Cầu nối cục bộ đang dừng; hãy mở lại Sokara.\n";
inline constexpr const char* kBodyNotTakenText = "Yêu cầu này không được mang nội dung.\n";

class HttpServer {
 public:
  HttpServer(HttpServerOptions options, HttpHandlers handlers);
  // Stops the server.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1 (never sharing the port with another process) and serves on threads of its own, started
  // through core/thread.h. The error is a Vietnamese text.
  Status start();
  // Refuses new requests, ends every event stream, and gives every request handed to `handle` kCallGrace to be
  // answered; then raises the stop flag of each still unanswered and gives it kCallStopLimit more; one still
  // unanswered then is answered 503 with kStoppingText (its own reply, should it come, is dropped). Then closes
  // every connection. Safe to call twice.
  void stop();

  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sokara::bridge
