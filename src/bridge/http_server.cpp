// The bridge's HTTP server over libmicrohttpd, driven by event threads of our own: each runs one daemon of the
// library in its external-polling mode over a copy of the one listening socket, so every thread that runs the
// library's code, and ours in its callbacks, was started through core/thread.h. A request whose reply comes later
// suspends its connection, and the reply resumes it and wakes its thread; an event stream with nothing to send is
// suspended the same way. A housekeeping thread enforces the request, idle and untrusted deadlines, sends heartbeat
// comments and ends streams whose client hung up.
#include "bridge/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "bridge/event_stream.h"
#include "core/allocator.h"
#include "core/thread.h"

namespace sokara::bridge {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
// libmicrohttpd keeps the header block in the connection's memory and refuses, on its own, blocks that do not fit;
// a little more than our limit leaves the refusal of blocks just over it to us, with our text. The memory is cleared
// for every request, so it stays small.
constexpr size_t kConnectionMemory = kMaxHeaderBlockBytes + 8 * 1024;
// The listen queue asked for; the system cuts it to its own limit (net.core.somaxconn), the longest it allows.
constexpr int kListenBacklog = 65535;
// A body this large leaves enough freed memory behind to be worth giving back to the system (see housekeeping).
constexpr size_t kLargeBody = size_t{1} << 20;
// Event threads, each with its share of the connections: one thread waiting for a processor never holds up all.
constexpr unsigned kServerThreads = 4;
constexpr size_t kStreamBlock = 16 * 1024;
// After the last deferred reply, how long requests still on their way in may take before the connections close.
constexpr auto kStopGrace = std::chrono::seconds(2);
// An event thread looks at its stop flag at least this often, even with nothing to do.
constexpr int kLongestWaitMs = 1000;
// A connection without the token is not closed to make room for newer ones before it is this old.
constexpr auto kEvictionGrace = std::chrono::milliseconds(250);
// Descriptors kept back for everything else the process opens (database, child processes, outside calls).
constexpr rlim_t kDescriptorsKeptBack = 256;
// How long a connection that sends nothing stays with the system before it is handed over all the same
// (TCP_DEFER_ACCEPT, about one resent handshake packet); the untrusted deadline then applies to it as to any.
constexpr int kDeferAcceptSeconds = 1;
// Connections kept for callers that show the token, whatever the connections without it take (at most a quarter of
// the budget).
constexpr size_t kKeptForTrusted = 1024;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

// How many connections all the daemons together may hold: what the open-file limit leaves, so a flood of
// connections runs into our own limits before the process runs out of descriptors.
size_t connection_budget() {
  rlimit limit{};
  rlim_t files = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  if (files == RLIM_INFINITY) files = 1 << 20;
  rlim_t usable = files > 2 * kDescriptorsKeptBack ? files - kDescriptorsKeptBack : files / 2;
  return static_cast<size_t>(std::clamp<rlim_t>(usable, 128, 262144));
}

// One event thread: its daemon and the descriptor that wakes it.
struct Worker {
  MHD_Daemon* daemon = nullptr;
  int wake_fd = -1;
  MHD_socket quiesced = MHD_INVALID_SOCKET;  // the listening copy taken back from the daemon
  std::thread thread;

  void wake() const {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }
};

// One open connection. `deadline` (0: none) is when the housekeeper shuts it; the list position is guarded by the
// server's lock.
struct Connection {
  int fd = -1;
  const Worker* worker = nullptr;
  Clock::time_point opened;
  std::atomic<int64_t> deadline{0};
  std::atomic<bool> trusted{false};
  bool listed_untrusted = false;
  std::list<Connection*>::iterator untrusted_at;
};

// One request from its header block to its reply.
struct Exchange {
  MHD_Connection* conn = nullptr;
  const Worker* worker = nullptr;
  HttpRequest request;
  bool handed = false;  // given to `handle`

  std::mutex mu;
  std::optional<HttpReply> reply;
  bool answered = false;
  bool suspended = false;
  int fd = -1;  // the connection's socket, watched for a hang-up while the reply is awaited
  std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>();  // handed with the request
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

}  // namespace

std::string body_too_large_text(size_t max_body_bytes) {
  return fmt::format("Nội dung yêu cầu lớn hơn giới hạn {} MiB của cầu nối.\n", max_body_bytes >> 20);
}

namespace {

HttpReply plain(int status, const char* text) {
  return HttpReply{
      .status = status, .content_type = "text/plain; charset=utf-8", .body = text, .headers = {}, .stream = {}};
}

HttpReply closing(int status, const char* text) {
  HttpReply reply = plain(status, text);
  reply.headers.emplace_back("Connection", "close");
  return reply;
}

// Whether the header block announces a body: a length other than 0, or any transfer coding.
bool announces_body(const HttpRequest& head) {
  if (!head.header_values("Transfer-Encoding").empty()) return true;
  for (std::string_view length : head.header_values("Content-Length")) {
    while (!length.empty() && (length.front() == ' ' || length.front() == '\t')) length.remove_prefix(1);
    while (!length.empty() && (length.back() == ' ' || length.back() == '\t')) length.remove_suffix(1);
    if (length != "0") return true;
  }
  return false;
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

  // libmicrohttpd's callbacks, on the event threads (and on the stopping thread while the daemons stop).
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
  // Answers a handed request once; a later answer is dropped.
  void deliver(const std::shared_ptr<Exchange>& exchange, HttpReply reply);
  // Waits up to `limit` until every handed request is answered; true when none is left. Under `lock` on mu.
  bool wait_for_replies(std::unique_lock<std::mutex>& lock, Clock::duration limit);
  void trust(Connection* c);
  void serve(Worker& worker);
  void housekeeping();
  Clock::duration tick() const;
  const Worker* worker_of(MHD_Connection* conn) const;

  HttpServerOptions options;
  HttpHandlers handlers;
  // options.max_untrusted, within what the connection budget leaves after the share kept for trusted connections.
  // Past it the oldest connection without the token closes once it is kEvictionGrace old; past the ceiling (half the
  // kept share further) at once, so a burst never fills the budget and stops the accepting.
  size_t max_untrusted = 0;
  size_t untrusted_ceiling = 0;
  std::vector<std::unique_ptr<Worker>> workers;
  int port = 0;
  std::thread housekeeper;
  std::atomic<bool> stopping{false};
  std::atomic<bool> workers_end{false};

  std::mutex mu;
  // Told when a request is answered or completed, only once stop() waits for that: a call never wakes anybody for it.
  std::condition_variable cv;
  std::condition_variable housekeeper_cv;  // the housekeeper's sleep between ticks, cut short when it must end
  std::set<Connection*> connections;
  std::list<Connection*> untrusted;  // connections without a trusted request, oldest first
  std::map<EventStream*, std::pair<std::shared_ptr<EventStream>, int>> streams;  // stream -> (stream, socket)
  size_t pending = 0;                                                            // handed to `handle`, not answered yet
  std::set<std::shared_ptr<Exchange>> waiting;  // those requests, whose clients the housekeeper watches
  size_t in_flight = 0;                         // past the header block, not completed yet
  bool housekeeping_ends = false;
  // A body of kLargeBody or more came in since the housekeeper last gave freed memory back to the system.
  std::atomic<bool> large_body_seen{false};
};

const Worker* HttpServer::Impl::worker_of(MHD_Connection* conn) const {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_DAEMON);
  for (const auto& w : workers) {
    if (info && info->daemon == w->daemon) return w.get();
  }
  return nullptr;
}

void HttpServer::Impl::on_connection(void* cls, MHD_Connection* conn, void** socket_ctx,
                                     MHD_ConnectionNotificationCode code) {
  auto& impl = *static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* c = new Connection;
    c->fd = fd_of(conn);
    c->worker = impl.worker_of(conn);
    c->opened = Clock::now();
    c->deadline = ticks(c->opened + std::min(impl.options.idle_timeout, impl.options.untrusted_timeout));
    std::lock_guard lock(impl.mu);
    impl.connections.insert(c);
    c->untrusted_at = impl.untrusted.insert(impl.untrusted.end(), c);
    c->listed_untrusted = true;
    // A flood of connections that never show the token costs its oldest members, never a slot of a known client.
    // One just opened keeps a moment to send its first request, as a client that opens many at once does, until the
    // crowd reaches the ceiling.
    const auto youngest_evicted =
        c->opened - std::min<Clock::duration>(kEvictionGrace, impl.options.untrusted_timeout / 2);
    while (impl.untrusted.size() > impl.max_untrusted &&
           (impl.untrusted.size() > impl.untrusted_ceiling || impl.untrusted.front()->opened <= youngest_evicted)) {
      Connection* oldest = impl.untrusted.front();
      impl.untrusted.pop_front();
      oldest->listed_untrusted = false;
      oldest->deadline = 0;
      ::shutdown(oldest->fd, SHUT_RDWR);
    }
    *socket_ctx = c;
    return;
  }
  // Closed: libmicrohttpd closes the socket only after this, so the housekeeper never touches a reused descriptor.
  auto* c = static_cast<Connection*>(*socket_ctx);
  if (!c) return;
  {
    std::lock_guard lock(impl.mu);
    impl.connections.erase(c);
    if (c->listed_untrusted) impl.untrusted.erase(c->untrusted_at);
  }
  delete c;
  *socket_ctx = nullptr;
}

void HttpServer::Impl::trust(Connection* c) {
  if (!c || c->trusted.exchange(true)) return;
  std::lock_guard lock(mu);
  if (c->listed_untrusted) {
    untrusted.erase(c->untrusted_at);
    c->listed_untrusted = false;
  }
}

void* HttpServer::Impl::on_request_line(void* cls, const char*, MHD_Connection* conn) {
  auto& impl = *static_cast<Impl*>(cls);
  if (Connection* c = connection_of(conn)) c->deadline = ticks(Clock::now() + impl.options.request_deadline);
  return nullptr;
}

void HttpServer::Impl::on_completed(void* cls, MHD_Connection* conn, void** request_ctx, MHD_RequestTerminationCode) {
  auto& impl = *static_cast<Impl*>(cls);
  if (Connection* c = connection_of(conn)) {
    // A connection without a trusted request serves that one request only (its reply said so).
    c->deadline = ticks(Clock::now() + (c->trusted ? impl.options.idle_timeout : Clock::duration::zero()));
  }
  auto* exchange = static_cast<std::shared_ptr<Exchange>*>(*request_ctx);
  if (!exchange) return;
  delete exchange;
  *request_ctx = nullptr;
  std::lock_guard lock(impl.mu);
  --impl.in_flight;
  if (impl.stopping) impl.cv.notify_all();
}

MHD_Result HttpServer::Impl::first_call(MHD_Connection* conn, const char* url, const char* method, void** request_ctx) {
  Connection* c = connection_of(conn);
  auto exchange = std::make_shared<Exchange>();
  exchange->conn = conn;
  exchange->worker = c ? c->worker : worker_of(conn);
  exchange->request.method = method ? method : "";
  exchange->request.path = url ? url : "";
  MHD_get_connection_values(conn, MHD_HEADER_KIND, &collect_pair, &exchange->request.headers);
  MHD_get_connection_values(conn, MHD_GET_ARGUMENT_KIND, &collect_pair, &exchange->request.query);
  *request_ctx = new std::shared_ptr<Exchange>(exchange);
  {
    std::lock_guard lock(mu);
    ++in_flight;
  }

  if (stopping) return queue(conn, closing(503, kStoppingText));
  const MHD_ConnectionInfo* header_size = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (header_size && header_size->header_size > kMaxHeaderBlockBytes) {
    return queue(conn, closing(431, kHeaderTooLargeText));
  }
  Screening screening;
  if (handlers.screen) screening = handlers.screen(exchange->request);
  if (screening.trusted) trust(c);
  if (screening.refusal) return queue(conn, std::move(*screening.refusal));
  // A request that takes no body is never left to buffer one: refused before a byte of it is read.
  if (!screening.takes_body && announces_body(exchange->request)) return queue(conn, closing(400, kBodyNotTakenText));
  // A declared length over the limit is refused before a byte of it is read.
  for (std::string_view length : exchange->request.header_values("Content-Length")) {
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    bool number = ec == std::errc{} && end == length.data() + length.size();
    if ((number && n > options.max_body_bytes) || ec == std::errc::result_out_of_range) {
      return queue(conn, plain(413, body_too_large_text(options.max_body_bytes).c_str()));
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
    if (exchange->request.body.size() >= kLargeBody) impl.large_body_seen.store(true, std::memory_order_relaxed);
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
  // The whole request is in: from here its reply may take as long as the call does.
  if (Connection* c = connection_of(exchange->conn)) c->deadline = 0;
  exchange->fd = fd_of(exchange->conn);
  exchange->request.stop = exchange->stop;
  {
    std::lock_guard lock(mu);
    ++pending;
    waiting.insert(exchange);
  }
  // A reply that comes after stop() answered the request itself is dropped without touching the server, which may
  // be gone by then.
  HttpRespond respond = [this, exchange](HttpReply reply) {
    {
      std::lock_guard lock(exchange->mu);
      if (exchange->answered) return;
    }
    deliver(exchange, std::move(reply));
  };
  handlers.handle(std::move(exchange->request), std::move(respond));
}

void HttpServer::Impl::deliver(const std::shared_ptr<Exchange>& exchange, HttpReply reply) {
  bool resume = false;
  {
    std::lock_guard lock(exchange->mu);
    if (exchange->answered) return;
    exchange->answered = true;
    exchange->reply = std::move(reply);
    resume = std::exchange(exchange->suspended, false);
  }
  // Resumed before the count drops, so stop() never finds a connection still suspended.
  if (resume) {
    MHD_resume_connection(exchange->conn);
    if (exchange->worker) exchange->worker->wake();
  }
  std::lock_guard lock(mu);
  waiting.erase(exchange);
  --pending;
  // stopping is raised before stop() first takes the lock to wait, so a wait under way always sees it here.
  if (stopping) cv.notify_all();
}

bool HttpServer::Impl::wait_for_replies(std::unique_lock<std::mutex>& lock, Clock::duration limit) {
  return cv.wait_for(lock, limit, [&] { return pending == 0; });
}

MHD_Result HttpServer::Impl::queue(MHD_Connection* conn, HttpReply reply) {
  Connection* c = connection_of(conn);
  MHD_Response* response = nullptr;
  if (reply.stream) {
    auto* link = new StreamLink{reply.stream, conn, this};
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &read_stream, link, &free_stream);
    if (!response) {
      reply.stream->finished();
      delete link;
      return MHD_NO;
    }
    const Worker* worker = c ? c->worker : worker_of(conn);
    reply.stream->set_wake([conn, worker] {
      MHD_resume_connection(conn);
      if (worker) worker->wake();
    });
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
  bool closes = false;
  for (const auto& [name, value] : reply.headers) {
    MHD_add_response_header(response, name.c_str(), value.c_str());
    closes = closes || equals_ignoring_case(name, "Connection");
  }
  if (!closes && c && !c->trusted) MHD_add_response_header(response, "Connection", "close");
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

void HttpServer::Impl::serve(Worker& worker) {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(worker.daemon, MHD_DAEMON_INFO_EPOLL_FD);
  const int epoll_fd = info ? info->epoll_fd : -1;
  bool quiesced = false;
  while (!workers_end) {
    if (stopping && !quiesced) {
      // No new connections from here on; those open get 503 for any further request.
      worker.quiesced = MHD_quiesce_daemon(worker.daemon);
      quiesced = true;
    }
    MHD_UNSIGNED_LONG_LONG due = 0;
    int wait_ms = kLongestWaitMs;
    if (MHD_get_timeout(worker.daemon, &due) == MHD_YES)
      wait_ms = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(due, wait_ms));
    // Polling the library's epoll set only tells whether it has work; MHD_run then takes the events itself. Work the
    // library already holds (a resumed connection, a reply half sent) runs at once, without a poll that cannot wait;
    // a wake-up then left unread is read by the next poll.
    if (wait_ms > 0) {
      pollfd watched[2] = {{.fd = epoll_fd, .events = POLLIN, .revents = 0},
                           {.fd = worker.wake_fd, .events = POLLIN, .revents = 0}};
      if (::poll(watched, 2, wait_ms) > 0 && (watched[1].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(worker.wake_fd, &count, sizeof count);
      }
    }
    MHD_run(worker.daemon);
  }
}

Clock::duration HttpServer::Impl::tick() const {
  auto shortest =
      std::min({options.heartbeat, options.idle_timeout, options.request_deadline, options.untrusted_timeout});
  return std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
}

void HttpServer::Impl::housekeeping() {
  const auto period = tick();
  std::vector<std::pair<std::shared_ptr<EventStream>, int>> open;
  std::vector<pollfd> watched;
  std::vector<std::pair<EventStream*, uint64_t>> parked;
  std::vector<std::shared_ptr<Exchange>> awaited;
  std::vector<pollfd> awaited_fds;
  int idle_ticks = 0;  // ticks in a row without a request in progress
  for (;;) {
    open.clear();
    awaited.clear();
    bool give_back = false;
    {
      std::unique_lock lock(mu);
      if (housekeeper_cv.wait_for(lock, period, [this] { return housekeeping_ends; })) return;
      idle_ticks = in_flight == 0 && pending == 0 ? idle_ticks + 1 : 0;
      give_back = idle_ticks >= 2 && large_body_seen.exchange(false, std::memory_order_relaxed);
      // A deadline passed: shut the socket, and libmicrohttpd closes the connection as after a hang-up.
      const int64_t now = ticks(Clock::now());
      for (Connection* c : connections) {
        int64_t due = c->deadline.load();
        if (due != 0 && due <= now && c->deadline.compare_exchange_strong(due, 0)) ::shutdown(c->fd, SHUT_RDWR);
      }
      for (auto& [key, entry] : streams) open.push_back(entry);
      awaited.assign(waiting.begin(), waiting.end());
    }
    // What large bodies took (the body, what was parsed from it) is freed by then, but the allocator keeps it for
    // the process: once no request is in progress it goes back to the system, so a few calls of tens of MiB do not
    // leave the program hundreds of megabytes larger.
    if (give_back) ::malloc_trim(0);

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
    if (!watched.empty() && ::poll(watched.data(), watched.size(), 0) > 0) {
      for (size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) parked[i].first->fail_if_parked(parked[i].second);
      }
    }
    // A client that hangs up while its reply is awaited has gone: the work behind it may stop. (A connection is
    // never closed while its request is awaited, so its socket is still its own.)
    awaited_fds.clear();
    for (const auto& exchange : awaited)
      awaited_fds.push_back(pollfd{.fd = exchange->fd, .events = POLLRDHUP, .revents = 0});
    if (!awaited_fds.empty() && ::poll(awaited_fds.data(), awaited_fds.size(), 0) > 0) {
      for (size_t i = 0; i < awaited_fds.size(); ++i) {
        if (awaited_fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) awaited[i]->stop->raise(kCallerGoneText);
      }
    }
  }
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandlers handlers)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handlers))) {}

HttpServer::~HttpServer() { stop(); }

Status HttpServer::start() {
  if (!impl_->workers.empty()) return Err::failed("Máy chủ của cầu nối cục bộ đã chạy");
  // Bodies of tens of MiB arrive on the event threads and are read on the task threads: what they took must go back
  // to the system once freed, not stay atop each thread's arena.
  (void)fix_allocator_thresholds();
  const int wanted = impl_->options.port;
  auto refused = [wanted] {
    return Err::failed(fmt::format("Không mở được cổng {} trên {} cho cầu nối cục bộ", wanted, kLoopback));
  };
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return refused();
  // SO_REUSEADDR only: with SO_REUSEPORT a second process could share the port.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  // A connection is handed over only once its first bytes have come: one that says nothing waits in the system's
  // queue of half-made connections, never in the queue of made ones. So a flood of silent connections, however far
  // past the open-file budget, cannot fill the queue our page's fresh connection must pass through (a full queue
  // drops its first packet, and the system sends it again only a second later).
  int defer_seconds = kDeferAcceptSeconds;
  ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds, sizeof(defer_seconds));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(wanted));
  ::inet_pton(AF_INET, kLoopback, &address.sin_addr);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, kListenBacklog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return refused();
  }

  // Known before the first request can arrive, since the handlers check the Host header against it.
  impl_->port = ntohs(address.sin_port);
  auto idle_seconds = static_cast<unsigned>(
      std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(impl_->options.idle_timeout).count()));
  // Connections without the token are held rather than closed early: each one closed is opened again at once by a
  // client that churns, and those the server does not hold wait in the listen queue, where a full queue makes a new
  // connection of our own page wait for the system to send its first packet again (a second or more).
  const size_t budget = connection_budget();
  const size_t kept = std::min(budget / 4, kKeptForTrusted);
  impl_->max_untrusted = std::min(impl_->options.max_untrusted, budget - kept);
  impl_->untrusted_ceiling = impl_->max_untrusted + kept / 2;
  const auto per_daemon = static_cast<unsigned>((budget + kServerThreads - 1) / kServerThreads);
  Impl* impl = impl_.get();
  auto failed = [&] {
    for (auto& w : impl->workers) {
      if (w->daemon) MHD_stop_daemon(w->daemon);
      if (w->wake_fd >= 0) ::close(w->wake_fd);
    }
    impl->workers.clear();
    ::close(fd);
    return Err::failed(
        fmt::format("Không khởi động được máy chủ của cầu nối cục bộ trên cổng {}", std::exchange(impl->port, 0)));
  };
  for (unsigned i = 0; i < kServerThreads; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Each daemon owns a copy of the listening socket and closes it when it stops; all accept from the one queue.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (worker->wake_fd >= 0 && copy >= 0) {
      worker->daemon =
          MHD_start_daemon(MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Impl::on_request, impl,
                           MHD_OPTION_LISTEN_SOCKET, copy, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
                           MHD_OPTION_CONNECTION_LIMIT, per_daemon,
                           // Stalled replies the client does not read; waiting for a request is the housekeeper's.
                           MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds, MHD_OPTION_NOTIFY_CONNECTION,
                           &Impl::on_connection, impl, MHD_OPTION_URI_LOG_CALLBACK, &Impl::on_request_line, impl,
                           MHD_OPTION_NOTIFY_COMPLETED, &Impl::on_completed, impl, MHD_OPTION_END);
    }
    if (!worker->daemon && copy >= 0) ::close(copy);
    bool ok = worker->daemon != nullptr;
    impl->workers.push_back(std::move(worker));
    if (!ok) return failed();
  }
  ::close(fd);
  for (size_t i = 0; i < impl->workers.size(); ++i) {
    Worker& worker = *impl->workers[i];
    worker.thread = start_thread(fmt::format("sokara-http-{}", i), [impl, &worker] { impl->serve(worker); });
  }
  impl->housekeeper = start_thread("sokara-httpkeep", [impl] { impl->housekeeping(); });
  return Status::Ok();
}

void HttpServer::stop() {
  Impl& impl = *impl_;
  if (impl.workers.empty() || impl.stopping.exchange(true)) return;
  for (auto& w : impl.workers) w->wake();

  std::vector<std::shared_ptr<EventStream>> open;
  {
    std::lock_guard lock(impl.mu);
    for (auto& [key, entry] : impl.streams) open.push_back(entry.first);
  }
  for (auto& stream : open) stream->close();
  {
    std::unique_lock lock(impl.mu);
    // Replies under way get their time; then the work behind those still awaited is asked to stop, and a request
    // that is still unanswered after that is answered here, so a call that never ends never keeps the process.
    if (!impl.wait_for_replies(lock, kCallGrace)) {
      for (const auto& exchange : impl.waiting) exchange->stop->raise(kClosingText);
      if (!impl.wait_for_replies(lock, kCallStopLimit)) {
        std::vector<std::shared_ptr<Exchange>> overdue(impl.waiting.begin(), impl.waiting.end());
        lock.unlock();
        for (const auto& exchange : overdue) impl.deliver(exchange, closing(503, kStoppingText));
        lock.lock();
      }
    }
    impl.cv.wait_for(lock, kStopGrace, [&] { return impl.in_flight == 0; });
    impl.housekeeping_ends = true;
  }
  impl.housekeeper_cv.notify_all();
  impl.housekeeper.join();
  impl.workers_end = true;
  for (auto& w : impl.workers) {
    w->wake();
    w->thread.join();
  }
  // No event thread runs any more: the daemons close their connections on this thread.
  for (auto& w : impl.workers) {
    MHD_stop_daemon(w->daemon);
    if (w->quiesced != MHD_INVALID_SOCKET) ::close(w->quiesced);
    ::close(w->wake_fd);
  }
}

int HttpServer::port() const { return impl_->port; }

}  // namespace sokara::bridge
