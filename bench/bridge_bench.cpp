// Loopback bridge timings against a real `sokara --serve`:
//  - process start to the first answered command;
//  - round trips of sequential commands over one keep-alive connection;
//  - many keep-alive clients calling at once, back to back and at a busy page's pace: time to each client's first
//    reply, latency, errors, and whether the server's memory and open files stay flat; each run is paired with the
//    same clients calling a bare libmicrohttpd server, so the bridge's own cost per call shows as a ratio;
//  - calls while slow clients hold connections open mid-header.
// Usage: bridge_bench [starts] [calls] [clients] [seconds] [runs] [think_ms]   (defaults 10 10000 200 10 3 20)
// Every figure is the median over `runs` where a phase runs several times. $SOKARA_BENCH_BINARY names another
// executable to measure (an older build, for a comparison).
#include <arpa/inet.h>
#include <httplib.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "loopback_clients.h"
#include "serve_process.h"

namespace {

namespace fs = std::filesystem;
using sokara::testing::ServeProcess;
using namespace sokara::bench;

bool call(httplib::Client& client, const std::string& token, const std::string& body) {
  auto res = client.Post("/__ipc/invoke", {{"X-Sokara-Token", token}}, body, "application/json");
  return res && res->status == 200 && res->body.starts_with("{\"ok\":");
}

httplib::Client client_at(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  return c;
}

httplib::Client client_for(const ServeProcess& p) { return client_at(p.port()); }

const std::string kHealthCheck = R"({"cmd":"health_check","args":{}})";

// One keep-alive client of the load phase: sends a call, reads the whole reply, waits its think time, sends the next.
struct LoadClient {
  int fd = -1;
  std::string in;
  bool waiting = false;  // a call is out
  Clock::time_point next_send{};
  Clock::time_point sent;
  Clock::time_point first_reply{};
  std::vector<double> latencies_ms;
  long errors = 0;
};

// Takes one complete reply off the front of `in`; false while it is incomplete. `ok` says whether it answered the
// call with {"ok":true,...}.
bool take_reply(std::string& in, bool& ok) {
  int status = 0;
  std::string body;
  if (!sokara::bench::take_reply(in, status, body)) return false;
  ok = status == 200 && body.starts_with("{\"ok\":true");
  return true;
}

void send_call(LoadClient& c, const std::string& request) {
  c.waiting = true;
  c.sent = Clock::now();
  if (send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) ++c.errors;
}

// Runs `clients` on one epoll thread until `until`; each waits `think` after a reply before its next call. Paced
// clients start spread over one think time, as pages do, rather than all in the same instant.
void drive(std::vector<LoadClient>& clients, const std::string& request, Clock::time_point until,
           std::chrono::milliseconds think) {
  int ep = epoll_create1(EPOLL_CLOEXEC);
  const auto start = Clock::now();
  for (size_t i = 0; i < clients.size(); ++i) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    epoll_ctl(ep, EPOLL_CTL_ADD, clients[i].fd, &ev);
    if (think.count() == 0) {
      send_call(clients[i], request);
    } else {
      clients[i].next_send = start + think * static_cast<long>(i) / static_cast<long>(clients.size());
    }
  }
  std::vector<epoll_event> events(clients.size());
  char buf[65536];
  while (Clock::now() < until) {
    if (think.count() > 0) {
      auto now = Clock::now();
      for (auto& c : clients) {
        if (!c.waiting && c.next_send <= now) send_call(c, request);
      }
    }
    int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), think.count() > 0 ? 1 : 50);
    for (int e = 0; e < n; ++e) {
      LoadClient& c = clients[events[e].data.u64];
      ssize_t got = recv(c.fd, buf, sizeof(buf), 0);
      if (got <= 0) {
        ++c.errors;
        epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        continue;
      }
      c.in.append(buf, static_cast<size_t>(got));
      bool ok = false;
      while (take_reply(c.in, ok)) {
        auto now = Clock::now();
        if (c.first_reply == Clock::time_point{}) c.first_reply = now;
        c.latencies_ms.push_back(ms_between(c.sent, now));
        if (!ok) ++c.errors;
        c.waiting = false;
        c.next_send = now + think;
        if (now < until && think.count() == 0) send_call(c, request);
      }
    }
  }
  close(ep);
}

struct LoadResult {
  double slowest_first_reply_ms = 0;
  double p50_ms = 0, p99_ms = 0, max_ms = 0;
  double calls_per_s = 0;
  long errors = 0;
  long unserved = 0;  // clients without any reply
};

// A server the phases call: its port and the token its calls carry.
struct Target {
  int port = 0;
  std::string token;
};

LoadResult load(const Target& target, int clients, int seconds, std::chrono::milliseconds think) {
  std::string request = invoke_request(target.port, target.token, kHealthCheck);
  std::vector<LoadClient> all(static_cast<size_t>(clients));
  LoadResult r;
  for (auto& c : all) {
    c.fd = connect_to(target.port);
    if (c.fd < 0) ++r.errors;
  }
  // Two driving threads, so the clients' own work stays small next to the server's.
  const size_t half = all.size() / 2;
  std::vector<LoadClient> a(std::make_move_iterator(all.begin()), std::make_move_iterator(all.begin() + half));
  std::vector<LoadClient> b(std::make_move_iterator(all.begin() + half), std::make_move_iterator(all.end()));
  auto start = Clock::now();
  auto until = start + std::chrono::seconds(seconds);
  std::thread other([&] { drive(b, request, until, think); });
  drive(a, request, until, think);
  other.join();

  std::vector<double> latencies;
  long calls = 0;
  for (auto* group : {&a, &b}) {
    for (auto& c : *group) {
      if (c.first_reply == Clock::time_point{}) {
        ++r.unserved;
      } else {
        r.slowest_first_reply_ms = std::max(r.slowest_first_reply_ms, ms_between(start, c.first_reply));
      }
      r.errors += c.errors;
      calls += static_cast<long>(c.latencies_ms.size());
      latencies.insert(latencies.end(), c.latencies_ms.begin(), c.latencies_ms.end());
      if (c.fd >= 0) close(c.fd);
    }
  }
  r.p50_ms = quantile(latencies, 0.5);
  r.p99_ms = quantile(latencies, 0.99);
  r.max_ms = quantile(latencies, 1.0);
  r.calls_per_s = static_cast<double>(calls) / seconds;
  return r;
}

int time_starts(const fs::path& root, int starts) {
  std::vector<double> samples;
  for (int i = 0; i < starts; ++i) {
    fs::path home = root / ("start-" + std::to_string(i));
    auto begin = Clock::now();
    auto p = ServeProcess::start(measured_binary(), home, std::chrono::seconds(30), true);
    if (!p.ok()) {
      std::printf("start %d failed: %s\n", i, p.error().c_str());
      return 1;
    }
    auto client = client_for(**p);
    if (!call(client, (*p)->token(), kHealthCheck)) {
      std::printf("start %d: first command not answered\n", i);
      return 1;
    }
    samples.push_back(ms_since(begin));
  }
  std::printf(
      "start to first answered command (%d starts, empty data folder): median %.1f ms, min %.1f ms, "
      "max %.1f ms (target < 300 ms)\n",
      starts, median(samples), quantile(samples, 0.0), quantile(samples, 1.0));
  return 0;
}

// Sequential calls on one keep-alive connection: the latency samples in microseconds.
std::vector<double> sequential(httplib::Client& client, const std::string& token, int calls, const std::string& body) {
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    auto begin = Clock::now();
    if (!call(client, token, body)) return {};
    samples.push_back(ms_since(begin) * 1000.0);
  }
  return samples;
}

int time_round_trips(const ServeProcess& p, int calls, const char* label, const std::string& body) {
  auto client = client_for(p);
  for (int i = 0; i < 200; ++i) call(client, p.token(), body);  // warm up
  auto samples = sequential(client, p.token(), calls, body);
  if (samples.empty()) {
    std::printf("%s: a call failed\n", label);
    return 1;
  }
  std::printf(
      "%s round trip (%d sequential calls, one keep-alive connection): median %.0f us, p99 %.0f us, "
      "max %.0f us (target median < 1000 us)\n",
      label, calls, median(samples), quantile(samples, 0.99), quantile(samples, 1.0));
  return 0;
}

// Event threads of the bare server: as many as the bridge's own (bridge/http_server.cpp), each polling with epoll.
constexpr unsigned kBareThreads = 4;

// A bare loopback server of libmicrohttpd, configured as the bridge runs the library: kBareThreads event threads
// polling with epoll, keep-alive as the library keeps it, the same connection memory. It answers every request, once
// its body is read, with the bridge's own health reply (body and headers) and checks nothing: what serving a call
// costs on this machine before any work of ours, the comparison of the bridge's own cost per call.
class BareServer {
 public:
  explicit BareServer(std::string reply) : reply_(std::move(reply)) {
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr,
                               &BareServer::answer, this, MHD_OPTION_SOCK_ADDR, &address(), MHD_OPTION_THREAD_POOL_SIZE,
                               kBareThreads, MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t{40 * 1024}, MHD_OPTION_END);
  }
  ~BareServer() {
    if (daemon_) MHD_stop_daemon(daemon_);
  }
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;
  int port() const {
    const MHD_DaemonInfo* info = daemon_ ? MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    return info ? info->port : 0;
  }

 private:
  static const sockaddr_in& address() {
    static sockaddr_in a = [] {
      sockaddr_in out{};
      out.sin_family = AF_INET;
      out.sin_port = 0;
      out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return out;
    }();
    return a;
  }
  static MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                           size_t* upload_size, void** request) {
    static int started;
    if (*request == nullptr) {
      *request = &started;
      return MHD_YES;
    }
    if (*upload_size != 0) {
      *upload_size = 0;
      return MHD_YES;
    }
    const std::string& reply = static_cast<BareServer*>(cls)->reply_;
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.size(), const_cast<char*>(reply.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "Content-Type", "application/json");
    MHD_add_response_header(response, "Cache-Control", "no-store");
    const MHD_Result queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
  }
  std::string reply_;
  MHD_Daemon* daemon_ = nullptr;
};

// Sequential calls of one fresh keep-alive client: its first call (connection included) and the rest after a warm-up.
struct Sequence {
  double first_ms = 0;
  std::vector<double> us;
};

// health_check round trips of the bridge beside the same round trips to the bare server, back to back on one
// keep-alive connection each (the same client, the same request bytes), in alternating blocks so that the machine's
// drift falls on both.
int compare_with_bare_server(const ServeProcess& p, const BareServer& bare, int calls) {
  auto ours = client_at(p.port());
  auto theirs = client_at(bare.port());
  Sequence bridge, other;
  auto begin = Clock::now();
  bool first_ok = call(ours, p.token(), kHealthCheck);
  bridge.first_ms = ms_since(begin);
  begin = Clock::now();
  first_ok = call(theirs, p.token(), kHealthCheck) && first_ok;
  other.first_ms = ms_since(begin);
  if (!first_ok) {
    std::printf("health_check beside the bare server: a first call failed\n");
    return 1;
  }
  for (int i = 0; i < 200; ++i) call(ours, p.token(), kHealthCheck), call(theirs, p.token(), kHealthCheck);
  const int block = std::max(1, calls / 10);
  for (int done = 0; done < calls; done += block) {
    auto a = sequential(ours, p.token(), block, kHealthCheck);
    auto b = sequential(theirs, p.token(), block, kHealthCheck);
    if (a.empty() || b.empty()) {
      std::printf("health_check beside the bare server: a call failed\n");
      return 1;
    }
    bridge.us.insert(bridge.us.end(), a.begin(), a.end());
    other.us.insert(other.us.end(), b.begin(), b.end());
  }
  const double ours_rate = 1e6 / median(bridge.us);
  const double bare_rate = 1e6 / median(other.us);
  std::printf("health_check back to back, one keep-alive client each (%d calls each, alternating blocks):\n", calls);
  for (auto [label, s, rate] :
       {std::tuple{"bridge     ", &bridge, ours_rate}, std::tuple{"bare server", &other, bare_rate}}) {
    std::printf("  %s  %6.0f calls/s  p50 %5.0f us  p99 %5.0f us  max %6.0f us  first call %.2f ms\n", label, rate,
                median(s->us), quantile(s->us, 0.99), quantile(s->us, 1.0), s->first_ms);
  }
  std::printf("  bridge / bare: calls/s %.2f (target >= 0.33), p50 %.2f, p99 %.2f, first call %.2f\n",
              ours_rate / bare_rate, median(bridge.us) / median(other.us),
              quantile(bridge.us, 0.99) / quantile(other.us, 0.99), bridge.first_ms / other.first_ms);
  return 0;
}

// The figures of one server over the runs of a load phase.
struct LoadRuns {
  std::vector<double> first, p50, p99, max, rate;
  long errors = 0, unserved = 0;

  void add(const LoadResult& r) {
    first.push_back(r.slowest_first_reply_ms);
    p50.push_back(r.p50_ms);
    p99.push_back(r.p99_ms);
    max.push_back(r.max_ms);
    rate.push_back(r.calls_per_s);
    errors += r.errors;
    unserved += r.unserved;
  }
};

// The load phase against the bridge, each run paired with the same clients calling the bare server (which goes
// first alternates run by run).
int time_load(const ServeProcess& p, const BareServer& bare, int clients, int seconds, int runs,
              std::chrono::milliseconds think) {
  const Target ours{.port = p.port(), .token = p.token()};
  const Target theirs{.port = bare.port(), .token = p.token()};
  // Warm both servers once, then take the bridge's footprint as the baseline.
  load(ours, clients, 1, think);
  load(theirs, clients, 1, think);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Footprint before = footprint(p.pid());
  LoadRuns bridge, other;
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 0) {
      bridge.add(load(ours, clients, seconds, think));
      other.add(load(theirs, clients, seconds, think));
    } else {
      other.add(load(theirs, clients, seconds, think));
      bridge.add(load(ours, clients, seconds, think));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Footprint after = footprint(p.pid());
  std::string pace = think.count() == 0 ? std::string("back to back")
                                        : "each waiting " + std::to_string(think.count()) + " ms after a reply";
  std::printf(
      "%d keep-alive clients calling health_check %s for %d s (median of %d runs, each paired with the bare "
      "server):\n",
      clients, pace.c_str(), seconds, runs);
  for (auto [label, r] : {std::pair{"bridge     ", &bridge}, std::pair{"bare server", &other}}) {
    std::printf(
        "  %s  %6.0f calls/s  p50 %6.2f ms  p99 %6.2f ms  max %6.1f ms  slowest first reply %6.1f ms; %ld errors, "
        "%ld clients never served\n",
        label, median(r->rate), median(r->p50), median(r->p99), median(r->max), median(r->first), r->errors,
        r->unserved);
  }
  std::printf(
      "  bridge / bare: calls/s %.2f%s, p50 %.2f, p99 %.2f%s, slowest first reply %.2f (bridge targets: first reply "
      "< 1000 ms, p99 < 5 ms, 0 errors)\n",
      median(bridge.rate) / median(other.rate), think.count() == 0 ? " (target >= 0.33)" : "",
      median(bridge.p50) / median(other.p50), median(bridge.p99) / median(other.p99),
      think.count() == 0 ? "" : " (target <= 2)", median(bridge.first) / median(other.first));
  std::printf("  bridge footprint before -> after the runs: resident %ld -> %ld kB, open files %ld -> %ld\n",
              before.rss_kb, after.rss_kb, before.open_files, after.open_files);
  return bridge.errors == 0 && bridge.unserved == 0 ? 0 : 1;
}

int time_slow_headers(const ServeProcess& p, int calls) {
  auto client = client_for(p);
  for (int i = 0; i < 200; ++i) call(client, p.token(), kHealthCheck);
  auto quiet = sequential(client, p.token(), calls, kHealthCheck);

  // 32 clients that open a request and send one more header byte every 100 ms, never finishing.
  std::vector<int> slow;
  std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) + "\r\nX-Slow: ";
  for (int i = 0; i < 32; ++i) {
    int fd = connect_to(p.port());
    if (fd >= 0 && send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0) slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // A client that comes after them, on a connection of its own.
  auto late = client_for(p);
  auto begin = Clock::now();
  bool first_ok = call(late, p.token(), kHealthCheck);
  double first_ms = ms_since(begin);
  auto busy = first_ok ? sequential(late, p.token(), calls, kHealthCheck) : std::vector<double>{};
  done = true;
  trickle.join();
  for (int fd : slow) close(fd);
  if (quiet.empty() || busy.empty()) {
    std::printf("with 32 slow-header connections open, a new client's call failed after %.0f ms\n", first_ms);
    return 1;
  }
  std::printf(
      "health_check from a new connection while 32 slow-header connections are open: first call %.1f ms, then "
      "(%d sequential calls) median %.0f us, p99 %.0f us; without them: median %.0f us, p99 %.0f us "
      "(median ratio %.2f)\n",
      first_ms, calls, median(busy), quantile(busy, 0.99), median(quiet), quantile(quiet, 0.99),
      median(busy) / median(quiet));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int starts = argc > 1 ? std::atoi(argv[1]) : 10;
  int calls = argc > 2 ? std::atoi(argv[2]) : 10000;
  int clients = argc > 3 ? std::atoi(argv[3]) : 200;
  int seconds = argc > 4 ? std::atoi(argv[4]) : 10;
  int runs = argc > 5 ? std::atoi(argv[5]) : 3;
  int think_ms = argc > 6 ? std::atoi(argv[6]) : 20;
  if (starts < 1 || calls < 1 || clients < 2 || seconds < 1 || runs < 1 || think_ms < 1) {
    std::fprintf(stderr, "usage: bridge_bench [starts] [calls] [clients] [seconds] [runs] [think_ms]\n");
    return 2;
  }
  fs::path root = fs::temp_directory_path() / ("sokara-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  int rc = time_starts(root, starts);
  if (rc == 0) {
    auto p = ServeProcess::start(measured_binary(), root / "serve", std::chrono::seconds(30), true);
    if (!p.ok()) {
      std::printf("start failed: %s\n", p.error().c_str());
      rc = 1;
    } else {
      rc = time_round_trips(**p, calls, "health_check", kHealthCheck);
      // The bare server answers with the bridge's own health reply, byte for byte.
      auto probe = client_for(**p);
      auto health = probe.Post("/__ipc/invoke", {{"X-Sokara-Token", (*p)->token()}}, kHealthCheck, "application/json");
      BareServer bare(health ? health->body : std::string());
      if (rc == 0 && (!health || bare.port() == 0)) {
        std::printf("the bare server did not start\n");
        rc = 1;
      }
      if (rc == 0) rc = compare_with_bare_server(**p, bare, calls);
      if (rc == 0) {
        rc = time_round_trips(**p, calls, "unknown command", R"({"cmd":"khong_co_lenh_nay","args":{}})");
      }
      // Back to back measures what the server can take; a short think time is a busy page's pace. A phase that
      // misses its target does not stop the next, so two builds compare phase by phase.
      if (rc == 0) {
        rc |= time_load(**p, bare, clients, seconds, runs, std::chrono::milliseconds(0));
        rc |= time_load(**p, bare, clients, seconds, runs, std::chrono::milliseconds(think_ms));
        rc |= time_slow_headers(**p, std::min(calls, 5000));
      }
    }
  }
  fs::remove_all(root);
  return rc;
}
