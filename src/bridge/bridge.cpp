#include "bridge/bridge.h"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "bridge/access.h"
#include "bridge/event_stream.h"
#include "core/events.h"
#include "core/json.h"
#include "core/thread.h"
#include "dispatch/dispatcher.h"

namespace sokara::bridge {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kIpcPrefix = "/__ipc/";
constexpr const char* kTokenHeader = "X-Sokara-Token";

// Every open connection (a browser keeps several, plus one per event stream) holds one of these threads.
constexpr size_t kHttpThreads = 32;
// A page talks to us over a handful of long-lived connections; never make it reconnect because of a count.
constexpr size_t kKeepAliveRequests = size_t{1} << 30;

constexpr const char* kForbiddenText = "Không có quyền truy cập cầu nối Sokara.\n";
constexpr const char* kBadRequestText =
    "Yêu cầu không hợp lệ: nội dung phải là JSON dạng {\"cmd\": \"tên lệnh\", \"args\": {...}}.\n";
constexpr const char* kWrongLinkText =
    "Đường dẫn truy cập không đúng hoặc đã hết hạn; hãy mở địa chỉ mà Sokara in ra.\n";

void answer_text(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

// {"ok":true,"value":V} with the resolved JSON text spliced in, or {"ok":false,"error":"TEXT"}.
std::string envelope(const Reply& reply) {
  if (reply.resolved) return R"({"ok":true,"value":)" + reply.text + "}";
  return R"({"ok":false,"error":)" + write_json(Json(reply.text)) + "}";
}

// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second process share our port.
void socket_options(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

struct Bridge::Impl {
  Impl(Dispatcher& d, EventBus& e, BridgeOptions o) : dispatcher(d), events(e), options(std::move(o)) {
    if (!options.site) options.site = placeholder_page;
  }

  bool trusted_origin(const httplib::Request& req) const;
  bool authorised(const httplib::Request& req) const;
  void invoke(const httplib::Request& req, httplib::Response& res);
  void stream_events(httplib::Response& res);
  void page(const httplib::Request& req, httplib::Response& res);
  void configure();

  Dispatcher& dispatcher;
  EventBus& events;
  BridgeOptions options;
  httplib::Server server;
  std::thread listener;
  std::atomic<bool> listen_ended{false};
  int port = 0;
  std::string token;

  mutable std::mutex mu;
  std::set<std::shared_ptr<EventStream>> streams;
  bool stopping = false;
};

bool Bridge::Impl::trusted_origin(const httplib::Request& req) const {
  if (req.get_header_value_count("Host") != 1 || !host_allowed(req.get_header_value("Host"), port)) return false;
  size_t origins = req.get_header_value_count("Origin");
  return origins == 0 || (origins == 1 && origin_allowed(req.get_header_value("Origin"), port));
}

bool Bridge::Impl::authorised(const httplib::Request& req) const {
  if (req.has_header(kTokenHeader)) return same_token(req.get_header_value(kTokenHeader), token);
  std::string name = token_cookie_name(port);
  size_t n = req.get_header_value_count("Cookie");
  for (size_t i = 0; i < n; ++i) {
    if (same_token(cookie_value(req.get_header_value("Cookie", i), name), token)) return true;
  }
  return false;
}

void Bridge::Impl::invoke(const httplib::Request& req, httplib::Response& res) {
  Json body;
  if (!parse_json(req.body, body) || !body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
    answer_text(res, 400, kBadRequestText);
    return;
  }
  CallPayload payload{body.contains("args") ? std::move(body["args"]) : Json::object(), false};
  auto answer = std::make_shared<std::promise<Reply>>();
  auto reply = answer->get_future();
  dispatcher.invoke(body["cmd"].get<std::string>(), std::move(payload),
                    [answer](const Reply& r) { answer->set_value(r); });
  res.set_header("Cache-Control", "no-store");
  res.set_content(envelope(reply.get()), "application/json");
}

void Bridge::Impl::stream_events(httplib::Response& res) {
  auto stream = std::make_shared<EventStream>();
  {
    std::lock_guard lock(mu);
    if (stopping) stream->close();
    streams.insert(stream);
  }
  uint64_t id =
      events.subscribe([stream](const std::string& name, const std::string& payload) { stream->push(name, payload); });
  auto idle = options.keep_alive;
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      // The first write opens the stream at once, so a client knows when it is subscribed.
      [stream, idle, opened = false](size_t, httplib::DataSink& sink) mutable {
        std::string out;
        if (!opened) {
          opened = true;
          out = ": connected\n\n";
        } else {
          auto next = stream->next(idle);
          if (!next) return false;
          out = next->empty() ? std::string(": keep-alive\n\n") : std::move(*next);
        }
        return sink.write(out.data(), out.size());
      },
      // Runs when the response ends for any reason, including a client that went away.
      [this, stream, id](bool) {
        events.unsubscribe(id);
        stream->close();
        std::lock_guard lock(mu);
        streams.erase(stream);
      });
}

void Bridge::Impl::page(const httplib::Request& req, httplib::Response& res) {
  if (req.path.starts_with(kIpcPrefix)) {
    res.status = 404;
    return;
  }
  if (req.path == "/" && req.has_param("k")) {
    if (!same_token(req.get_param_value("k"), token)) {
      answer_text(res, 403, kWrongLinkText);
      return;
    }
    res.set_header("Set-Cookie", token_cookie_name(port) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    res.set_redirect("/", 303);
    return;
  }
  PageResponse page = options.site(req.path);
  res.status = page.status;
  for (auto& [key, value] : page.headers) res.set_header(key, value);
  res.set_content(std::move(page.body), page.content_type);
}

void Bridge::Impl::configure() {
  server.new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
  server.set_socket_options(socket_options);
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  // Runs before the body is read: a refused request never costs us its body.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    bool ipc = req.path.starts_with(kIpcPrefix);
    if (trusted_origin(req) && (!ipc || authorised(req))) return httplib::Server::HandlerResponse::Unhandled;
    answer_text(res, 403, kForbiddenText);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Post("/__ipc/invoke", [this](const httplib::Request& req, httplib::Response& res) { invoke(req, res); });
  server.Get("/__ipc/events", [this](const httplib::Request&, httplib::Response& res) { stream_events(res); });
  server.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) { page(req, res); });
}

Bridge::Bridge(Dispatcher& dispatcher, EventBus& events, BridgeOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, events, std::move(options))) {}

Bridge::~Bridge() { stop(); }

Status Bridge::start() {
  if (!impl_->token.empty()) return Err{"Cầu nối cục bộ chỉ khởi động được một lần"};
  auto token = new_token();
  if (!token) return Err{token.error()};
  impl_->token = std::move(token.value());
  impl_->configure();

  auto& server = impl_->server;
  int wanted = impl_->options.port;
  int port = wanted == 0 ? server.bind_to_any_port(kLoopback) : (server.bind_to_port(kLoopback, wanted) ? wanted : -1);
  if (port <= 0) return Err{fmt::format("Không mở được cổng {} trên {} cho cầu nối cục bộ", wanted, kLoopback)};
  impl_->port = port;

  impl_->listener = start_thread("sokara-bridge", [impl = impl_.get()] {
    impl->server.listen_after_bind();
    impl->listen_ended = true;
  });
  // stop() only takes effect once the server loop runs; wait for it so a quick stop is never lost.
  while (!server.is_running() && !impl_->listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Status::Ok();
}

void Bridge::stop() {
  if (!impl_->listener.joinable()) return;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    for (auto& s : impl_->streams) s->close();
  }
  impl_->server.stop();
  impl_->listener.join();
}

size_t Bridge::open_streams() const {
  std::lock_guard lock(impl_->mu);
  return impl_->streams.size();
}

int Bridge::port() const { return impl_->port; }

const std::string& Bridge::token() const { return impl_->token; }

std::string Bridge::address() const { return fmt::format("http://{}:{}/?k={}", kLoopback, impl_->port, impl_->token); }

}  // namespace sokara::bridge
