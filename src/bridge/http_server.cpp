// The bridge's HTTP server over libmicrohttpd: a few polling threads share the connections. A request whose reply
// comes later suspends its connection, and the reply resumes it; an event stream with nothing to send is suspended
// the same way. A housekeeping thread enforces the header and idle deadlines, sends heartbeat comments and ends
// streams whose client hung up.
#include "bridge/http_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "bridge/event_stream.h"

namespace sokara::bridge {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
// libmicrohttpd keeps the header block in the connection's memory and refuses, on its own, blocks that do not fit;
// a little more than our limit leaves the refusal of blocks just over it to us, with our text. The memory is cleared
// for every request, so it stays small.
constexpr size_t kConnectionMemory = kMaxHeaderBlockBytes + 8 * 1024;
// Far above what a browser and a few tools open, below the process's descriptor limit.
constexpr unsigned kMaxConnections = 900;
constexpr int kListenBacklog = 4096;
// Event threads, each with its share of the connections: one thread waiting for a processor never holds up all.
constexpr unsigned kServerThreads = 4;
constexpr size_t kStreamBlock = 16 * 1024;
// After the last deferred reply, how long requests still on their way in may take before the connections close.
constexpr auto kStopGrace = std::chrono::seconds(2);

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

// One open connection: by when its next header block must be complete (0 while a request is being handled).
struct Connection {
  int fd = -1;
  std::atomic<int64_t> deadline{0};
};

// One request from its header block to its reply.
struct Exchange {
  MHD_Connection* conn = nullptr;
  HttpRequest request;
  bool handed = false;  // given to `handle`

  std::mutex mu;
  std::optional<HttpReply> reply;
  bool answered = false;
  bool suspended = false;
};

MHD_Result collect_pair(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<HeaderList*>(cls)->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

Connection* connection_of(MHD_Connection* conn) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

int fd_of(MHD_Connection* conn) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info ? info->connect_fd : -1;
}

HttpReply plain(int status, const char* text) {
  return HttpReply{
      .status = status, .content_type = "text/plain; charset=utf-8", .body = text, .headers = {}, .stream = {}};
}

}  // namespace

std::vector<std::string_view> HttpRequest::header_values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) values.emplace_back(value);
  }
  return values;
}

std::optional<std::string_view> HttpRequest::query_value(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

struct HttpServer::Impl {
  Impl(HttpServerOptions o, HttpHandlers h) : options(std::move(o)), handlers(std::move(h)) {}

  // The reader of one event stream's reply.
  struct StreamLink {
    std::shared_ptr<EventStream> stream;
    MHD_Connection* conn;
    Impl* impl;
  };

  // libmicrohttpd's callbacks, on the server threads (the stream's free callback also during stop()).
  static MHD_Result on_request(void* cls, MHD_Connection* conn, const char* url, const char* method, const char*,
                               const char* upload, size_t* upload_size, void** request_ctx);
  static void on_connection(void* cls, MHD_Connection* conn, void** socket_ctx, MHD_ConnectionNotificationCode code);
  static void* on_request_line(void* cls, const char* uri, MHD_Connection* conn);
  static void on_completed(void* cls, MHD_Connection* conn, void** request_ctx, MHD_RequestTerminationCode);
  static ssize_t read_stream(void* cls, uint64_t, char* buf, size_t max);
  static void free_stream(void* cls);

  MHD_Result first_call(MHD_Connection* conn, const char* url, const char* method, void** request_ctx);
  MHD_Result queue(MHD_Connection* conn, HttpReply reply);
  void hand_over(const std::shared_ptr<Exchange>& exchange);
  void housekeeping();
  Clock::duration tick() const;

  HttpServerOptions options;
  HttpHandlers handlers;
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  std::thread housekeeper;
  std::atomic<bool> stopping{false};

  std::mutex mu;
  std::condition_variable cv;
  std::set<Connection*> connections;
  std::map<EventStream*, std::pair<std::shared_ptr<EventStream>, int>> streams;  // stream -> (stream, socket)
  size_t pending = 0;                                                            // handed to `handle`, not answered yet
  size_t in_flight = 0;  // past the header block, not completed yet
  bool housekeeping_ends = false;
};

void HttpServer::Impl::on_connection(void* cls, MHD_Connection* conn, void** socket_ctx,
                                     MHD_ConnectionNotificationCode code) {
  auto& impl = *static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* c = new Connection;
    c->fd = fd_of(conn);
    c->deadline = ticks(Clock::now() + impl.options.idle_timeout);
    std::lock_guard lock(impl.mu);
    impl.connections.insert(c);
    *socket_ctx = c;
    return;
  }
  // Closed: libmicrohttpd closes the socket only after this, so the housekeeper never touches a reused descriptor.
  auto* c = static_cast<Connection*>(*socket_ctx);
  if (!c) return;
  {
    std::lock_guard lock(impl.mu);
    impl.connections.erase(c);
  }
  delete c;
  *socket_ctx = nullptr;
}

void* HttpServer::Impl::on_request_line(void* cls, const char*, MHD_Connection* conn) {
  auto& impl = *static_cast<Impl*>(cls);
  if (Connection* c = connection_of(conn)) c->deadline = ticks(Clock::now() + impl.options.header_deadline);
  return nullptr;
}

void HttpServer::Impl::on_completed(void* cls, MHD_Connection* conn, void** request_ctx, MHD_RequestTerminationCode) {
  auto& impl = *static_cast<Impl*>(cls);
  if (Connection* c = connection_of(conn)) c->deadline = ticks(Clock::now() + impl.options.idle_timeout);
  auto* exchange = static_cast<std::shared_ptr<Exchange>*>(*request_ctx);
  if (!exchange) return;
  delete exchange;
  *request_ctx = nullptr;
  std::lock_guard lock(impl.mu);
  --impl.in_flight;
  impl.cv.notify_all();
}

MHD_Result HttpServer::Impl::first_call(MHD_Connection* conn, const char* url, const char* method, void** request_ctx) {
  if (Connection* c = connection_of(conn)) c->deadline = 0;
  auto exchange = std::make_shared<Exchange>();
  exchange->conn = conn;
  exchange->request.method = method ? method : "";
  exchange->request.path = url ? url : "";
  MHD_get_connection_values(conn, MHD_HEADER_KIND, &collect_pair, &exchange->request.headers);
  MHD_get_connection_values(conn, MHD_GET_ARGUMENT_KIND, &collect_pair, &exchange->request.query);
  *request_ctx = new std::shared_ptr<Exchange>(exchange);
  {
    std::lock_guard lock(mu);
    ++in_flight;
  }

  if (stopping) {
    HttpReply reply = plain(503, kStoppingText);
    reply.headers.emplace_back("Connection", "close");
    return queue(conn, std::move(reply));
  }
  const MHD_ConnectionInfo* header_size = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (header_size && header_size->header_size > kMaxHeaderBlockBytes) {
    HttpReply reply = plain(431, kHeaderTooLargeText);
    reply.headers.emplace_back("Connection", "close");
    return queue(conn, std::move(reply));
  }
  if (handlers.screen) {
    if (auto refusal = handlers.screen(exchange->request)) return queue(conn, std::move(*refusal));
  }
  // A declared length over the limit is refused before a byte of it is read.
  for (std::string_view length : exchange->request.header_values("Content-Length")) {
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    bool number = ec == std::errc{} && end == length.data() + length.size();
    if ((number && n > options.max_body_bytes) || ec == std::errc::result_out_of_range) {
      return queue(conn, plain(413, kBodyTooLargeText));
    }
  }
  return MHD_YES;
}

MHD_Result HttpServer::Impl::on_request(void* cls, MHD_Connection* conn, const char* url, const char* method,
                                        const char*, const char* upload, size_t* upload_size, void** request_ctx) {
  auto& impl = *static_cast<Impl*>(cls);
  if (!*request_ctx) return impl.first_call(conn, url, method, request_ctx);
  auto exchange = *static_cast<std::shared_ptr<Exchange>*>(*request_ctx);

  if (*upload_size != 0) {
    // A chunked body gives no length up front; past the limit the connection is dropped.
    if (exchange->request.body.size() + *upload_size > impl.options.max_body_bytes) return MHD_NO;
    exchange->request.body.append(upload, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  if (!exchange->handed) impl.hand_over(exchange);

  std::unique_lock lock(exchange->mu);
  if (exchange->reply) {
    HttpReply reply = std::move(*exchange->reply);
    exchange->reply.reset();
    lock.unlock();
    return impl.queue(conn, std::move(reply));
  }
  // The reply comes later from another thread: the connection waits without holding this one.
  exchange->suspended = true;
  MHD_suspend_connection(conn);
  return MHD_YES;
}

void HttpServer::Impl::hand_over(const std::shared_ptr<Exchange>& exchange) {
  exchange->handed = true;
  {
    std::lock_guard lock(mu);
    ++pending;
  }
  HttpRespond respond = [this, exchange](HttpReply reply) {
    bool resume = false;
    {
      std::lock_guard lock(exchange->mu);
      if (exchange->answered) return;
      exchange->answered = true;
      exchange->reply = std::move(reply);
      resume = std::exchange(exchange->suspended, false);
    }
    // Resumed before the count drops, so stop() never finds a connection still suspended.
    if (resume) MHD_resume_connection(exchange->conn);
    std::lock_guard lock(mu);
    --pending;
    cv.notify_all();
  };
  handlers.handle(std::move(exchange->request), std::move(respond));
}

MHD_Result HttpServer::Impl::queue(MHD_Connection* conn, HttpReply reply) {
  MHD_Response* response = nullptr;
  if (reply.stream) {
    auto* link = new StreamLink{reply.stream, conn, this};
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &read_stream, link, &free_stream);
    if (!response) {
      reply.stream->finished();
      delete link;
      return MHD_NO;
    }
    reply.stream->set_wake([conn] { MHD_resume_connection(conn); });
    std::lock_guard lock(mu);
    streams[reply.stream.get()] = {reply.stream, fd_of(conn)};
  } else {
    auto* body = new std::string(std::move(reply.body));
    response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    if (!response) {
      delete body;
      return MHD_NO;
    }
  }
  if (!reply.content_type.empty()) MHD_add_response_header(response, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  MHD_Result queued = MHD_queue_response(conn, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

ssize_t HttpServer::Impl::read_stream(void* cls, uint64_t, char* buf, size_t max) {
  auto* link = static_cast<StreamLink*>(cls);
  size_t n = 0;
  switch (link->stream->take(buf, max, n, [link] { MHD_suspend_connection(link->conn); })) {
    case EventStream::Taken::text:
      return static_cast<ssize_t>(n);
    case EventStream::Taken::parked:
      return 0;
    case EventStream::Taken::ended:
      return MHD_CONTENT_READER_END_OF_STREAM;
    case EventStream::Taken::failed:
      break;
  }
  return MHD_CONTENT_READER_END_WITH_ERROR;
}

void HttpServer::Impl::free_stream(void* cls) {
  auto* link = static_cast<StreamLink*>(cls);
  {
    std::lock_guard lock(link->impl->mu);
    link->impl->streams.erase(link->stream.get());
  }
  link->stream->finished();
  delete link;
}

Clock::duration HttpServer::Impl::tick() const {
  auto shortest = std::min({options.heartbeat, options.idle_timeout, options.header_deadline});
  return std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
}

void HttpServer::Impl::housekeeping() {
  const auto period = tick();
  std::vector<std::pair<std::shared_ptr<EventStream>, int>> open;
  std::vector<pollfd> watched;
  std::vector<std::pair<EventStream*, uint64_t>> parked;
  for (;;) {
    open.clear();
    {
      std::unique_lock lock(mu);
      if (cv.wait_for(lock, period, [this] { return housekeeping_ends; })) return;
      // A deadline passed: shut the socket, and libmicrohttpd closes the connection as after a hang-up.
      const int64_t now = ticks(Clock::now());
      for (Connection* c : connections) {
        int64_t due = c->deadline.load();
        if (due != 0 && due <= now && c->deadline.compare_exchange_strong(due, 0)) shutdown(c->fd, SHUT_RDWR);
      }
      for (auto& [key, entry] : streams) open.push_back(entry);
    }

    const auto now = Clock::now();
    watched.clear();
    parked.clear();
    for (auto& [stream, fd] : open) {
      if (now - stream->last_activity() >= options.heartbeat) stream->comment("keep-alive");
      if (auto generation = stream->parked_generation()) {
        watched.push_back(pollfd{.fd = fd, .events = POLLRDHUP, .revents = 0});
        parked.emplace_back(stream.get(), *generation);
      }
    }
    // A parked stream's socket is not watched by libmicrohttpd; a client that went away shows as a hang-up here.
    if (!watched.empty() && poll(watched.data(), watched.size(), 0) > 0) {
      for (size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) parked[i].first->fail_if_parked(parked[i].second);
      }
    }
  }
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandlers handlers)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handlers))) {}

HttpServer::~HttpServer() { stop(); }

Status HttpServer::start() {
  if (impl_->daemon) return Err{"Máy chủ của cầu nối cục bộ đã chạy"};
  const int wanted = impl_->options.port;
  auto refused = [wanted] {
    return Err{fmt::format("Không mở được cổng {} trên {} cho cầu nối cục bộ", wanted, kLoopback)};
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return refused();
  // SO_REUSEADDR only: with SO_REUSEPORT a second process could share the port.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(wanted));
  inet_pton(AF_INET, kLoopback, &address.sin_addr);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, kListenBacklog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return refused();
  }

  // Known before the first request can arrive, since the handlers check the Host header against it.
  impl_->port = ntohs(address.sin_port);
  auto idle_seconds = static_cast<unsigned>(
      std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(impl_->options.idle_timeout).count()));
  impl_->daemon = MHD_start_daemon(
      MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Impl::on_request, impl_.get(),
      MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
      // Stalled bodies and replies the client does not read; waiting for a request is the housekeeper's.
      MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds, MHD_OPTION_NOTIFY_CONNECTION, &Impl::on_connection, impl_.get(),
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::on_request_line, impl_.get(), MHD_OPTION_NOTIFY_COMPLETED,
      &Impl::on_completed, impl_.get(), MHD_OPTION_END);
  if (!impl_->daemon) {
    close(fd);
    return Err{
        fmt::format("Không khởi động được máy chủ của cầu nối cục bộ trên cổng {}", std::exchange(impl_->port, 0))};
  }
  impl_->housekeeper = std::thread([impl = impl_.get()] { impl->housekeeping(); });
  return Status::Ok();
}

void HttpServer::stop() {
  Impl& impl = *impl_;
  if (!impl.daemon || impl.stopping.exchange(true)) return;
  // No new connections; those open get 503 for any further request. The listening socket stays open until the
  // workers are gone: closing it while one of them still polls it could hand its number to another file.
  MHD_socket listener = MHD_quiesce_daemon(impl.daemon);

  std::vector<std::shared_ptr<EventStream>> open;
  {
    std::lock_guard lock(impl.mu);
    for (auto& [key, entry] : impl.streams) open.push_back(entry.first);
  }
  for (auto& stream : open) stream->close();
  {
    std::unique_lock lock(impl.mu);
    impl.cv.wait(lock, [&] { return impl.pending == 0; });
    impl.cv.wait_for(lock, kStopGrace, [&] { return impl.in_flight == 0; });
    impl.housekeeping_ends = true;
  }
  impl.cv.notify_all();
  impl.housekeeper.join();
  MHD_stop_daemon(impl.daemon);
  impl.daemon = nullptr;
  if (listener != MHD_INVALID_SOCKET) close(listener);
}

int HttpServer::port() const { return impl_->port; }

}  // namespace sokara::bridge
