/*
 * Serves pages and command calls over a local HTTP server and relays the events of the bus to
 * browsers as event streams. Starting makes the token first and the server after it. The server
 * shows each request's head to the screening, and what passes is handed on to become a call, an
 * event stream or a page. Open streams are kept in a map under a mutex, and each leaves it through
 * its own end callback. Stopping closes the streams before it stops the server.
 */
#include "bridge/bridge.h"

#include <fmt/format.h>

#include <map>
#include <mutex>

#include "bridge/access.h"
#include "bridge/event_stream.h"
#include "bridge/http_server.h"
#include "core/events.h"
#include "core/json.h"
#include "dispatch/dispatcher.h"
#include "front_door/call_envelope.h"
#include "front_door/route_call.h"

namespace sokara::bridge {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Every path under this prefix needs the token, even one that names no endpoint: such a path
// answers 403 without the token and 404 with it.
constexpr std::string_view kIpcPrefix = "/__ipc/";
constexpr std::string_view kInvokePath = "/__ipc/invoke";
constexpr std::string_view kEventsPath = "/__ipc/events";
constexpr std::string_view kTokenHeader = "X-Sokara-Token";

constexpr const char* kForbiddenText = "Không có quyền truy cập cầu nối Sokara.\n";
constexpr const char* kWrongLinkText =
    "Đường dẫn truy cập không đúng hoặc đã hết hạn; hãy mở địa chỉ mà Sokara in ra.\n";
constexpr const char* kMethodText = "Cầu nối Sokara không nhận phương thức này cho đường dẫn này.\n";

HttpReply text_reply(int status, std::string text) {
  return HttpReply{.status = status,
                   .content_type = "text/plain; charset=utf-8",
                   .body = std::move(text),
                   .headers = {},
                   .stream = {}};
}

HttpReply method_not_allowed(const char* allowed) {
  HttpReply reply = text_reply(405, kMethodText);
  reply.headers.emplace_back("Allow", allowed);
  return reply;
}

// {"ok":true,"value":V} with the resolved JSON text spliced in, or {"ok":false,"error":"TEXT"}, either with
// "code":"CODE" after it when the reply carries a stable code.
std::string envelope(const Reply& reply) {
  // A resolved reply's text is already JSON and goes in as it is; an error's text is plain and
  // must be quoted and escaped. A resolved text of [1,2] gives {"ok":true,"value":[1,2]}.
  std::string out =
      reply.resolved ? R"({"ok":true,"value":)" + reply.text : R"({"ok":false,"error":)" + write_json(Json(reply.text));
  if (!reply.code.empty()) out += R"(,"code":)" + write_json(Json(reply.code));
  out += '}';
  return out;
}

}  // namespace

// `token` is set once, before the server is created, and does not change afterwards, so the
// handlers read it without a lock. `mu` guards `streams` and `stopping` only.
struct Bridge::Impl {
  Impl(Dispatcher& d, EventBus& e, BridgeOptions o) : dispatcher(d), events(e), options(std::move(o)) {
    // With a default in place, page can call `site` without testing it.
    if (!options.site) options.site = placeholder_page;
  }

  bool trusted_origin(const HttpRequest& req) const;
  bool authorised(const HttpRequest& req) const;
  Screening screen(const HttpRequest& head) const;
  void handle(HttpRequest request, HttpRespond respond);
  void invoke(HttpRequest& req, HttpRespond respond);
  HttpReply stream_events();
  HttpReply page(const HttpRequest& req) const;

  Dispatcher& dispatcher;
  EventBus& events;
  BridgeOptions options;
  std::unique_ptr<HttpServer> server;
  std::string token;

  // The Host and Origin checks and the cookie name use the port the server reports, not the one in
  // the options; it is 0 until a server exists.
  int port() const { return server ? server->port() : 0; }

  mutable std::mutex mu;
  // Keyed by the raw pointer, so that a stream's end callback can find its entry without holding a
  // shared_ptr to the stream that owns the callback, which would keep the stream alive for ever.
  std::map<EventStream*, std::shared_ptr<EventStream>> streams;
  bool stopping = false;
};

bool Bridge::Impl::trusted_origin(const HttpRequest& req) const {
  auto hosts = req.header_values("Host");
  // A missing or repeated Host is refused, because with two of them it is unclear which one the
  // request was meant for.
  if (hosts.size() != 1 || !host_allowed(hosts[0], port())) return false;
  auto origins = req.header_values("Origin");
  // Browsers leave Origin out of ordinary navigation, so its absence is accepted and Host decides
  // alone; when present, it must appear once and match.
  return origins.empty() || (origins.size() == 1 && origin_allowed(origins[0], port()));
}

bool Bridge::Impl::authorised(const HttpRequest& req) const {
  // The header decides alone when present.
  if (auto presented = req.header_values(kTokenHeader); !presented.empty()) return same_token(presented[0], token);
  std::string name = token_cookie_name(port());
  // A request may carry several Cookie headers, and each is searched. One without our cookie
  // yields empty text, which cannot equal the token.
  for (std::string_view header : req.header_values("Cookie")) {
    if (same_token(cookie_value(header, name), token)) return true;
  }
  return false;
}

// Runs before the body is read: a refused request never costs us its body. Only a call takes one. A request that
// shows the token (header, cookie, or the link's own "?k=") marks its connection as one of ours.
Screening Bridge::Impl::screen(const HttpRequest& head) const {
  const bool ipc = head.path.starts_with(kIpcPrefix);
  const bool local = trusted_origin(head);
  const bool shows_token = local && authorised(head);  // looked up once; only a local request may show it
  // The link's token counts only towards `trusted`, and only at "/". It opens no path under the
  // prefix; those need the header or the cookie.
  auto link_token = head.query_value("k");
  Screening s{.refusal = {},
              .trusted = shows_token || (local && head.path == "/" && link_token && same_token(*link_token, token)),
              .takes_body = head.path == kInvokePath && head.method == "POST"};
  // The 403 comes before the tests of path and method, so a caller without the token cannot tell
  // which endpoints exist: GET on the invoke path answers 403 without the token and 405 with it.
  // Paths outside the prefix need only a local Host and Origin.
  if (!local || (ipc && !shows_token)) {
    s.refusal = text_reply(403, kForbiddenText);
  } else if (head.path == kInvokePath) {
    if (head.method != "POST") s.refusal = method_not_allowed("POST");
  } else if (head.path == kEventsPath) {
    if (head.method != "GET") s.refusal = method_not_allowed("GET");
  } else if (ipc) {
    s.refusal = HttpReply{.status = 404, .content_type = {}, .body = {}, .headers = {}, .stream = {}};
  } else if (head.method != "GET" && head.method != "HEAD") {
    s.refusal = method_not_allowed("GET, HEAD");
  }
  return s;
}

// Repeats none of the checks of screen and relies on it having run: method, origin and token are
// not looked at again here.
void Bridge::Impl::handle(HttpRequest request, HttpRespond respond) {
  if (request.path == kInvokePath) {
    invoke(request, std::move(respond));
  } else if (request.path == kEventsPath) {
    respond(stream_events());
  } else {
    respond(page(request));
  }
}

// An envelope that cannot be read answers 400. Once a call is routed the status is 200 whether it
// succeeds or fails, and `ok` in the body tells the two apart. The callback owns `respond`, so the
// reply need not be sent before this returns.
void Bridge::Impl::invoke(HttpRequest& req, HttpRespond respond) {
  front_door::CallEnvelope call = front_door::read_call_envelope(req.body, front_door::arguments_of(dispatcher));
  // Read once; a large body is not kept while the call runs.
  std::string().swap(req.body);
  if (!call.error.empty()) {
    respond(text_reply(400, call.error + "\n"));
    return;
  }
  // The work of a call whose page hangs up, or that is overdue when the bridge stops, is asked to stop.
  call.stop = req.stop;
  // Only our own pages get this far (Host, Origin and token are checked before), so the call is a local one.
  front_door::CallSource source{.window = front_door::kBridgeWindowLabel,
                                .webview = front_door::kBridgeWindowLabel,
                                .origin = {.local = true, .address = {}}};
  front_door::route_call(source, std::move(call), {dispatcher, options.services},
                         [respond = std::move(respond)](const Reply& r) {
                           respond(HttpReply{.status = 200,
                                             .content_type = "application/json",
                                             .body = envelope(r),
                                             .headers = {{"Cache-Control", "no-store"}},
                                             .stream = {}});
                         });
}

HttpReply Bridge::Impl::stream_events() {
  auto stream = std::make_shared<EventStream>();
  {
    // `stopping` is read and the stream registered under one lock, the same that stop takes.
    // Either stop finds the stream in the map and closes it, or the stream sees `stopping` and is
    // closed here; none can slip between and stay open.
    std::lock_guard lock(mu);
    if (stopping) stream->close();
    streams.emplace(stream.get(), stream);
  }
  // The subscription holds a shared_ptr, so the stream outlives any push made to it; unsubscribing
  // gives that reference up. Subscribing comes before the "connected" text, so a client that has
  // read it is already receiving events.
  uint64_t id =
      events.subscribe([stream](const std::string& name, const std::string& payload) { stream->push(name, payload); });
  // The first text opens the stream at once, so a client knows when it is subscribed.
  stream->comment("connected");
  // Runs once the server is done with the stream, whatever ended it.
  stream->on_end([this, raw = stream.get(), id] {
    // Done before `mu` is taken, so that the bus is not called while the lock is held.
    events.unsubscribe(id);
    std::lock_guard lock(mu);
    streams.erase(raw);
  });
  return HttpReply{.status = 200,
                   .content_type = "text/event-stream",
                   .body = {},
                   .headers = {{"Cache-Control", "no-store"}},
                   .stream = std::move(stream)};
}

HttpReply Bridge::Impl::page(const HttpRequest& req) const {
  // Opening the printed link trades its token for a cookie, and the 303 to "/" leads to a page
  // whose address no longer shows the token. HttpOnly hides the cookie from page scripts, and
  // SameSite=Strict keeps browsers from sending it with requests that other sites start. On any
  // other path "k" is ignored.
  if (auto k = req.query_value("k"); req.path == "/" && k) {
    if (!same_token(*k, token)) return text_reply(403, kWrongLinkText);
    return HttpReply{
        .status = 303,
        .content_type = {},
        .body = {},
        .headers = {{"Set-Cookie", token_cookie_name(port()) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict"},
                    {"Cache-Control", "no-store"},
                    {"Location", "/"}},
        .stream = {}};
  }
  PageResponse page = options.site(req.path);
  return HttpReply{.status = page.status,
                   .content_type = std::move(page.content_type),
                   .body = std::move(page.body),
                   .headers = std::move(page.headers),
                   .stream = {}};
}

Bridge::Bridge(Dispatcher& dispatcher, EventBus& events, BridgeOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, events, std::move(options))) {}

// The server's handlers and the streams' end callbacks hold plain pointers to Impl, so both must
// be stopped before it is destroyed.
Bridge::~Bridge() { stop(); }

Status Bridge::start() {
  // A token that is set doubles as the mark that start has run, so an attempt whose server failed
  // to start counts as well.
  if (!impl_->token.empty()) return Err::failed("Cầu nối cục bộ chỉ khởi động được một lần");
  auto token = new_token();
  if (!token) return token.err();
  impl_->token = std::move(token.value());

  // Impl lives behind a unique_ptr and keeps its address, so the handlers can hold this pointer
  // for as long as the Bridge exists.
  Impl* impl = impl_.get();
  impl->server = std::make_unique<HttpServer>(
      HttpServerOptions{.port = impl->options.port,
                        .idle_timeout = impl->options.idle_timeout,
                        .request_deadline = impl->options.request_deadline,
                        .untrusted_timeout = impl->options.untrusted_timeout,
                        .max_untrusted = impl->options.max_untrusted,
                        .heartbeat = impl->options.keep_alive,
                        .max_body_bytes = front_door::kMaxEnvelopeBytes},
      HttpHandlers{.screen = [impl](const HttpRequest& head) { return impl->screen(head); },
                   .handle = [impl](HttpRequest request,
                                    HttpRespond respond) { impl->handle(std::move(request), std::move(respond)); }});
  return impl->server->start();
}

void Bridge::stop() {
  // Without a server there was no start, and nothing to stop. The server is kept after a stop, so
  // the destructor may come through here a second time.
  if (!impl_->server) return;
  // The streams are copied under the lock and closed outside it. An end callback takes `mu` and
  // erases from the map, so closing inside the loop could deadlock or invalidate the iteration.
  std::vector<std::shared_ptr<EventStream>> open;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    for (auto& [raw, stream] : impl_->streams) open.push_back(stream);
  }
  for (auto& stream : open) stream->close();
  impl_->server->stop();
}

size_t Bridge::open_streams() const {
  std::lock_guard lock(impl_->mu);
  // A stream counts until its end callback has run, so the number may stay above zero for a while
  // after the streams are closed.
  return impl_->streams.size();
}

int Bridge::port() const { return impl_->port(); }

const std::string& Bridge::token() const { return impl_->token; }

// Of use only after start: before it the port is 0 and the token empty.
std::string Bridge::address() const {
  return fmt::format("http://{}:{}/?k={}", kLoopback, impl_->port(), impl_->token);
}

}  // namespace sokara::bridge
