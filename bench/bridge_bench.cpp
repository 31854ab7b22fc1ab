// Loopback bridge timings against a real `sokara --serve`, every figure beside a bare libmicrohttpd server measured in
// the same run on the same machine (interleaved: the two alternate block by block or run by run):
//  - process start to the first answered command (goal < 150 ms), beside a bare server's process started alike;
//  - for each call a page makes (health_check; the company list; a page of 50 invoices of a company's 2,000; an edit of
//    a voucher saved again): one keep-alive client back to back, many clients back to back (capacity) and many
//    clients at a page's pace; each beside the bare server answering with that call's own reply bytes, so the
//    bridge's own cost per call shows as a ratio. Goals for the reads: calls/s >= 1/3 of the bare server's back to
//    back, p99 <= 2x its p99 at a page's pace; the voucher save has no goal of its own (its commit is flushed to
//    disk before it answers) and is shown beside the same figures; then many clients saving at once, each served in
//    turn (goal: the slowest save within 1 s, every client served), beside $SOKARA_BENCH_VS (another build) when set;
//  - a token holder's new connections while four other processes keep thousands of tokenless idle connections open
//    and reopen them as they close, at least 15,000 a second (goal: its p99 connect to reply under 50 ms, none
//    unanswered), beside the bare server under the same churn and beside the bridge without it;
//  - calls while slow clients hold connections open mid-header.
// Usage: bridge_bench [starts] [calls] [clients] [seconds] [runs] [think_ms]   (defaults 10 10000 200 10 3 20)
// Every figure is the median over `runs` where a phase runs several times. $SOKARA_BENCH_BINARY names another
// executable to measure (an older build, for a comparison); $SOKARA_BENCH_ONLY keeps the calls whose label contains it
// ("savers": only the phase of many clients saving at once).
// The churn's processes are this program run again (`--churner`), connecting from 127.0.0.2 to 127.0.0.5.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "loopback_clients.h"
#include "serve_process.h"
#include "support/invoice_data.h"

namespace {

namespace fs = std::filesystem;
using sokara::Err;
using sokara::Result;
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

// One call of the page timed by the phases: its label, its request body, and whether the read goals apply.
struct Call {
  std::string label;
  std::string body;
  bool read = true;
};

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
  double longest_unanswered_ms = 0;  // the longest wait of a call still unanswered at the end
  double calls_per_s = 0;
  long errors = 0;
  long unserved = 0;  // clients without any reply
};

// A server the phases call: its port, the token its calls carry and the call they make.
struct Target {
  int port = 0;
  std::string token;
  std::string body;
};

LoadResult load(const Target& target, int clients, int seconds, std::chrono::milliseconds think) {
  std::string request = invoke_request(target.port, target.token, target.body);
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
      if (c.waiting) r.longest_unanswered_ms = std::max(r.longest_unanswered_ms, ms_between(c.sent, until));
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

// The bare server as a process of its own: `bridge_bench --serve --port 0` starts a BareServer that answers every
// call with {"ok":true}, prints its address line as the bridge does and serves until it is ended. Its start is the
// comparison of the bridge's start: what starting a loopback server and answering its first call costs on this
// machine, before any work of ours.
int serve_bare() {
  BareServer bare(R"({"ok":true,"data":"ok"})");
  if (bare.port() == 0) return 1;
  std::printf("http://127.0.0.1:%d/?k=%s\n", bare.port(), std::string(64, '0').c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}

// One start to its first answered call, in milliseconds; negative when it failed (and said why).
double time_start(const std::string& binary, const fs::path& home) {
  auto begin = Clock::now();
  auto p = ServeProcess::start(binary, home, std::chrono::seconds(30), true);
  if (!p.ok()) {
    std::printf("start of %s failed: %s\n", binary.c_str(), p.error().c_str());
    return -1;
  }
  auto client = client_for(**p);
  if (!call(client, (*p)->token(), kHealthCheck)) {
    std::printf("start of %s: first command not answered\n", binary.c_str());
    return -1;
  }
  return ms_since(begin);
}

// Starts of sokara on an empty data folder, each paired with a start of the bare server's process; which of the
// pair goes first alternates.
int time_starts(const fs::path& root, int starts) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<double> ours, bare, ratios;
  for (int i = 0; i < starts; ++i) {
    const fs::path home = root / ("start-" + std::to_string(i));
    double a = 0, b = 0;
    if (i % 2 == 0) {
      a = time_start(measured_binary(), home);
      b = time_start(self, home / "bare");
    } else {
      b = time_start(self, home / "bare");
      a = time_start(measured_binary(), home);
    }
    if (a < 0 || b < 0) return 1;
    ours.push_back(a);
    bare.push_back(b);
    ratios.push_back(a / b);
  }
  const double med = median(ours);
  std::printf(
      "start to first answered command (%d starts, empty data folder): median %.1f ms, min %.1f ms, max %.1f ms; "
      "bare server process median %.1f ms; paired ratio median %.2f (goal < 150 ms: %s)\n",
      starts, med, quantile(ours, 0.0), quantile(ours, 1.0), median(bare), median(ratios),
      med < 150 ? "met" : "not met");
  return 0;
}

// Sequential calls of one fresh keep-alive client: its first call (connection included) and the rest after a warm-up.
struct Sequence {
  double first_ms = 0;
  std::vector<double> us;
};

// Round trips of one call to the bridge beside the same round trips to the bare server, back to back on one
// keep-alive connection each (the same client, the same request bytes), in alternating blocks so that the machine's
// drift falls on both.
int compare_with_bare_server(const ServeProcess& p, const BareServer& bare, int calls, const Call& c) {
  const std::string& body = c.body;
  auto ours = client_at(p.port());
  auto theirs = client_at(bare.port());
  Sequence bridge, other;
  auto begin = Clock::now();
  bool first_ok = call(ours, p.token(), body);
  bridge.first_ms = ms_since(begin);
  begin = Clock::now();
  first_ok = call(theirs, p.token(), body) && first_ok;
  other.first_ms = ms_since(begin);
  if (!first_ok) {
    std::printf("%s beside the bare server: a first call failed\n", c.label.c_str());
    return 1;
  }
  for (int i = 0; i < 200; ++i) call(ours, p.token(), body), call(theirs, p.token(), body);
  const int block = std::max(1, calls / 10);
  for (int done = 0; done < calls; done += block) {
    auto a = sequential(ours, p.token(), block, body);
    auto b = sequential(theirs, p.token(), block, body);
    if (a.empty() || b.empty()) {
      std::printf("%s beside the bare server: a call failed\n", c.label.c_str());
      return 1;
    }
    bridge.us.insert(bridge.us.end(), a.begin(), a.end());
    other.us.insert(other.us.end(), b.begin(), b.end());
  }
  const double ours_rate = 1e6 / median(bridge.us);
  const double bare_rate = 1e6 / median(other.us);
  std::printf("%s back to back, one keep-alive client each (%d calls each, alternating blocks):\n", c.label.c_str(),
              calls);
  for (auto [label, s, rate] :
       {std::tuple{"bridge     ", &bridge, ours_rate}, std::tuple{"bare server", &other, bare_rate}}) {
    std::printf("  %s  %6.0f calls/s  p50 %5.0f us  p99 %5.0f us  max %6.0f us  first call %.2f ms\n", label, rate,
                median(s->us), quantile(s->us, 0.99), quantile(s->us, 1.0), s->first_ms);
  }
  std::printf("  bridge / bare: calls/s %.2f%s, p50 %.2f, p99 %.2f, first call %.2f\n", ours_rate / bare_rate,
              c.read ? " (goal >= 0.33)" : "", median(bridge.us) / median(other.us),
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
              std::chrono::milliseconds think, const Call& c) {
  const Target ours{.port = p.port(), .token = p.token(), .body = c.body};
  const Target theirs{.port = bare.port(), .token = p.token(), .body = c.body};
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
  std::printf("%d keep-alive clients calling %s %s for %d s (median of %d runs, each paired with the bare server):\n",
              clients, c.label.c_str(), pace.c_str(), seconds, runs);
  for (auto [label, r] : {std::pair{"bridge     ", &bridge}, std::pair{"bare server", &other}}) {
    std::printf(
        "  %s  %6.0f calls/s  p50 %6.2f ms  p99 %6.2f ms  max %6.1f ms  slowest first reply %6.1f ms; %ld errors, "
        "%ld clients never served\n",
        label, median(r->rate), median(r->p50), median(r->p99), median(r->max), median(r->first), r->errors,
        r->unserved);
  }
  std::printf("  bridge / bare: calls/s %.2f%s, p50 %.2f, p99 %.2f%s, slowest first reply %.2f (0 errors wanted)\n",
              median(bridge.rate) / median(other.rate), c.read && think.count() == 0 ? " (goal >= 0.33)" : "",
              median(bridge.p50) / median(other.p50), median(bridge.p99) / median(other.p99),
              c.read && think.count() > 0 ? " (goal <= 2)" : "", median(bridge.first) / median(other.first));
  std::printf("  bridge footprint before -> after the runs: resident %ld -> %ld kB, open files %ld -> %ld\n",
              before.rss_kb, after.rss_kb, before.open_files, after.open_files);
  return bridge.errors == 0 && bridge.unserved == 0 ? 0 : 1;
}

// Clients saving vouchers at once, each saving again as soon as it has its reply: every client must be served in turn.
// The goals: the slowest save (a call still unanswered at the end counts with its wait so far) within 1 s, no client
// without a reply. Also printed: the time one save of every client takes at the rate measured (clients / saves per
// second), the slowest save's ratio to it (1: perfectly in turn). With `other`, each run is paired with the same
// clients saving through that server (another build), which goes first alternating run by run.
struct SaverRuns {
  std::vector<double> slowest, p99, p50, rate, turn_ratio;
  long unserved = 0, errors = 0;
  void add(const LoadResult& r, int clients) {
    const double slowest_ms = std::max(r.max_ms, r.longest_unanswered_ms);
    slowest.push_back(slowest_ms);
    p99.push_back(r.p99_ms);
    p50.push_back(r.p50_ms);
    rate.push_back(r.calls_per_s);
    turn_ratio.push_back(r.calls_per_s > 0 ? slowest_ms / (1000.0 * clients / r.calls_per_s) : 0);
    unserved += r.unserved;
    errors += r.errors;
  }
};

constexpr double kSlowestSaveGoalMs = 1000;

int time_savers(const Target& ours, const Target* other, int clients, int seconds, int runs) {
  SaverRuns bridge, before;
  const std::chrono::milliseconds back_to_back{0};
  for (int run = 0; run < runs; ++run) {
    if (other && run % 2 == 1) before.add(load(*other, clients, seconds, back_to_back), clients);
    bridge.add(load(ours, clients, seconds, back_to_back), clients);
    if (other && run % 2 == 0) before.add(load(*other, clients, seconds, back_to_back), clients);
  }
  std::printf("%d clients saving vouchers back to back for %d s (median of %d runs%s):\n", clients, seconds, runs,
              other ? ", each paired with $SOKARA_BENCH_VS, alternating" : "");
  auto print = [&](const char* label, const SaverRuns& r) {
    std::printf(
        "  %s  slowest save %7.1f ms  p99 %7.1f ms  p50 %7.1f ms  %5.0f saves/s  slowest / one save of every "
        "client %.2f; %ld clients without a reply, %ld errors\n",
        label, median(r.slowest), median(r.p99), median(r.p50), median(r.rate), median(r.turn_ratio), r.unserved,
        r.errors);
  };
  print("this build", bridge);
  if (other) {
    print("vs build  ", before);
    std::printf("  this / vs: slowest save %.2f, p99 %.2f, saves/s %.2f\n",
                median(bridge.slowest) / median(before.slowest), median(bridge.p99) / median(before.p99),
                median(bridge.rate) / median(before.rate));
  }
  const bool met = median(bridge.slowest) <= kSlowestSaveGoalMs && bridge.unserved == 0;
  std::printf("  goal: slowest save <= %.0f ms at %d clients, every client served: %s\n", kSlowestSaveGoalMs, clients,
              met ? "met" : "not met");
  return 0;
}

// The system's count of connections dropped because a listen queue was full (all ports: other programs count too).
long listen_overflows() {
  std::ifstream netstat("/proc/net/netstat");
  std::string names, values;
  while (std::getline(netstat, names) && std::getline(netstat, values)) {
    if (!names.starts_with("TcpExt:")) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value) {
      if (name == "ListenOverflows") return std::atol(value.c_str());
    }
  }
  return 0;
}

struct ChurnRun {
  std::vector<double> ms;  // connect to reply of each new connection of the token holder
  long failed = 0;         // its calls without a reply
  long reopened = 0;       // tokenless connections closed (by the server or their churner) and opened again
  long overflows = 0;
  double seconds = 0;  // how long the token holder was timed
  Footprint server;    // the server's memory and open files at the end of the churn (the bridge's only)
};

// Processes of the churn, each holding its share of the idle connections, as separate programs would.
constexpr int kChurners = 4;
// Reopenings a second the churners make between them at least: those the server's closes cause, and as many more of
// their own (their oldest connection reset and opened again) as it takes to reach this rate.
constexpr int kChurnRate = 15000;
// Before the token holder is timed, the churners open their connections and the churn gets under way.
constexpr int kChurnWarmMs = 500;

}  // namespace

// Churner INDEX (this program run again as `bridge_bench --churner INDEX PORT COUNT WARM_MS TIMED_MS RATE`): keeps
// COUNT connections to PORT open that never send a byte, opens another at once for each one the server closes (or
// refuses), and resets its oldest and opens another as often as it takes to make RATE reopenings a second. Prints the
// reopenings of the TIMED_MS after the first WARM_MS.
int run_churner(int index, int port, int count, int warm_ms, int timed_ms, int rate) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Each descriptor's generation tells an entry of `oldest` from a later connection that reuses its number.
  std::vector<uint32_t> generation;
  std::deque<std::pair<int, uint32_t>> oldest;
  long open_now = 0;
  // Each churner connects from a loopback address of its own, its port chosen at connect: with one source address
  // for all, the system's search for a free local port among thousands in use would cap the churn, not the server.
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(index));
  auto open_one = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int yes = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof(source));
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    if (generation.size() <= static_cast<size_t>(fd)) generation.resize(static_cast<size_t>(fd) + 1024, 0);
    oldest.emplace_back(fd, ++generation[static_cast<size_t>(fd)]);
    ++open_now;
    return true;
  };
  auto close_one = [&](int fd, bool reset) {
    if (reset) {
      linger now{.l_onoff = 1, .l_linger = 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ++generation[static_cast<size_t>(fd)];
    ::close(fd);
    --open_now;
  };
  for (int i = 0; i < count; ++i) open_one();
  const auto start = Clock::now();
  const auto timed_from = start + std::chrono::milliseconds(warm_ms);
  const auto end = timed_from + std::chrono::milliseconds(timed_ms);
  long reopened = 0, timed = 0;
  auto reopen = [&] {
    if (!open_one()) return;
    ++reopened;
    if (Clock::now() >= timed_from) ++timed;
  };
  epoll_event events[512];
  for (auto now = start; now < end; now = Clock::now()) {
    const int n = ::epoll_wait(ep, events, 512, 1);
    for (int i = 0; i < n; ++i) {
      close_one(events[i].data.fd, false);
      reopen();
    }
    // Short of the rate: the oldest connections are reset and opened again, a bounded number at a time.
    const auto due = static_cast<long>(static_cast<double>(rate) * std::chrono::duration<double>(now - start).count());
    for (int k = 0; k < 256 && reopened < due && !oldest.empty(); ++k) {
      auto [fd, gen] = oldest.front();
      oldest.pop_front();
      if (generation[static_cast<size_t>(fd)] != gen) continue;  // closed by the server meanwhile
      close_one(fd, true);
      reopen();
    }
    while (open_now < count && open_one()) {
    }
  }
  std::printf("%ld\n", timed);
  return 0;
}

namespace {

// Starts one churner process; its reopenings are read from the returned pipe once it ends.
pid_t start_churner(int index, int port, int count, int timed_ms, int rate, int& out) {
  std::vector<std::string> args = {"/proc/self/exe",         "--churner",           std::to_string(index),
                                   std::to_string(port),     std::to_string(count), std::to_string(kChurnWarmMs),
                                   std::to_string(timed_ms), std::to_string(rate)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  out = fds[0];
  return pid;
}

// For `seconds`: kChurners processes keep `idle` tokenless connections open to `port` as run_churner does, while a
// token holder opens a new connection every 10 ms and makes one call on it, timed from connect to reply, as a page
// does when it needs a new connection.
ChurnRun churn(int port, const std::string& request, int idle, int seconds, int server_pid) {
  ChurnRun run;
  std::vector<std::pair<pid_t, int>> churners;
  for (int k = 0; k < kChurners && idle > 0; ++k) {
    int out = -1;
    const pid_t pid = start_churner(k, port, idle / kChurners, seconds * 1000, kChurnRate / kChurners, out);
    if (pid > 0) churners.emplace_back(pid, out);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kChurnWarmMs));  // the churn under way first
  const long overflows_before = listen_overflows();
  const auto began = Clock::now();
  const auto end = began + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const auto start = Clock::now();
    // A connect whose SYN the server's full queue dropped waits for its retransmission; past 3 s it counts as failed.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
      pollfd wait{.fd = fd, .events = POLLOUT, .revents = 0};
      int error = 0;
      socklen_t length = sizeof error;
      if (errno != EINPROGRESS || ::poll(&wait, 1, 3000) != 1 ||
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool answered = false;
    if (fd >= 0) {
      timeval limit{.tv_sec = 5, .tv_usec = 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string in;
        char buf[4096];
        for (;;) {
          const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
          if (got <= 0) break;
          in.append(buf, static_cast<size_t>(got));
          if (take_reply(in, answered)) break;
        }
      }
      ::close(fd);
    }
    if (answered) {
      run.ms.push_back(ms_since(start));
    } else {
      ++run.failed;
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(10));
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  if (server_pid > 0) run.server = footprint(server_pid);
  run.overflows = listen_overflows() - overflows_before;
  for (auto [pid, out] : churners) {
    char buf[64] = {};
    ssize_t got = 0;
    for (ssize_t n; (n = ::read(out, buf + got, sizeof buf - 1 - static_cast<size_t>(got))) > 0;) got += n;
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.reopened += std::atol(buf);
  }
  return run;
}

// The churn against the bridge beside the same churn against the bare server, runs alternating; and the bridge's
// new connections without any churn, the figure the churn should leave nearly as it is.
int time_churn(const ServeProcess& p, const BareServer& bare, int idle, int seconds, int runs) {
  const std::string request = invoke_request(p.port(), p.token(), kHealthCheck);
  ChurnRun quiet = churn(p.port(), request, 0, std::min(seconds, 2), 0);
  ChurnRun ours, theirs;
  for (int r = 0; r < runs; ++r) {
    for (int side = 0; side < 2; ++side) {
      const bool bridge = (side == 0) == (r % 2 == 0);
      const int port = bridge ? p.port() : bare.port();
      ChurnRun got = churn(port, invoke_request(port, p.token(), kHealthCheck), idle, seconds, bridge ? p.pid() : 0);
      ChurnRun& into = bridge ? ours : theirs;
      into.ms.insert(into.ms.end(), got.ms.begin(), got.ms.end());
      into.failed += got.failed;
      into.reopened += got.reopened;
      into.overflows += got.overflows;
      into.seconds += got.seconds;
      into.server.rss_kb = std::max(into.server.rss_kb, got.server.rss_kb);
      into.server.open_files = std::max(into.server.open_files, got.server.open_files);
    }
  }
  std::printf(
      "a new connection with the token every 10 ms while %d processes keep %d tokenless idle connections open, each "
      "reopened as it closes and at least %d reopenings a second between them (%d runs of %d s, alternating with the "
      "bare server):\n",
      kChurners, idle, kChurnRate, runs, seconds);
  for (auto [label, r] : {std::pair{"bridge     ", &ours}, std::pair{"bare server", &theirs}}) {
    std::printf(
        "  %s  connect to reply p50 %6.2f ms  p99 %7.2f ms  max %7.1f ms; %ld without a reply; %.0f reopenings/s; "
        "%ld listen overflows\n",
        label, median(r->ms), quantile(r->ms, 0.99), quantile(r->ms, 1.0), r->failed,
        r->seconds > 0 ? static_cast<double>(r->reopened) / r->seconds : 0.0, r->overflows);
  }
  std::printf("  bridge at the end of a churn (the largest): resident %ld kB, open files %ld\n", ours.server.rss_kb,
              ours.server.open_files);
  std::printf(
      "  bridge without the churn: connect to reply p50 %6.2f ms  p99 %7.2f ms  max %7.1f ms; %ld without a "
      "reply\n",
      median(quiet.ms), quantile(quiet.ms, 0.99), quantile(quiet.ms, 1.0), quiet.failed);
  const bool met = !ours.ms.empty() && quantile(ours.ms, 0.99) < 50 && ours.failed == 0;
  if (theirs.ms.empty()) {
    std::printf(
        "  the bare server answered none of them; bridge p99 %.2f ms, %ld without a reply (goal: p99 < 50 ms, "
        "none without a reply): %s\n",
        quantile(ours.ms, 0.99), ours.failed, met ? "met" : "not met");
  } else {
    std::printf(
        "  bridge / bare: p50 %.3g, p99 %.3g; bridge p99 %.2f ms, %ld without a reply (goal: p99 < 50 ms, none "
        "without a reply): %s\n",
        median(ours.ms) / median(theirs.ms), quantile(ours.ms, 0.99) / quantile(theirs.ms, 0.99),
        quantile(ours.ms, 0.99), ours.failed, met ? "met" : "not met");
  }
  return 0;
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

// The books the calls read and write: a company's 2,000 generated invoices written into the stopped program's own
// database, then (through the bridge, `binary` started again) the company itself, its chart of accounts and one
// voucher. Gives the calls timed, or an error.
Result<std::vector<Call>> prepare_books(const std::string& binary, const fs::path& home,
                                        std::unique_ptr<ServeProcess>& p) {
  const fs::path db_path = p->data_dir() / "sokara.db";
  if (!p->terminate(std::chrono::seconds(10))) return Err::failed("the first start did not stop");
  p.reset();
  std::string mst;
  {
    auto conn = sokara::db::Connection::open(db_path.string());
    if (!conn) return conn.err();
    sokara::testing::InvoiceDataOptions data;
    data.seed = 7;
    data.invoices_per_company = 2000;
    data.from = "2024-01-01";
    data.to = "2024-12-31";
    auto parties = sokara::testing::generate_invoices(*conn, data);
    if (!parties) return parties.err();
    mst = parties->front().mst;
  }
  auto started = ServeProcess::start(binary, home, std::chrono::seconds(30), true);
  if (!started) return started.err();
  p = std::move(*started);
  auto client = client_for(*p);
  auto ask = [&](const std::string& body) -> Result<std::string> {
    auto res = client.Post("/__ipc/invoke", {{"X-Sokara-Token", p->token()}}, body, "application/json");
    if (!res || res->status != 200 || !res->body.starts_with("{\"ok\":true")) {
      return Err::failed("setup call failed: " + body + " -> " + (res ? res->body : std::string("no reply")));
    }
    return res->body;
  };
  const std::string company = fmt::format(
      R"({{"cmd":"luu_cau_hinh","args":{{"tenCty":"Công ty đo thời gian","mst":"{}","matKhau":"mk","thuMucLuu":""}}}})",
      mst);
  const std::string chart =
      fmt::format(R"({{"cmd":"ke_toan_seed_tai_khoan","args":{{"mst":"{}","cheDo":"tt200"}}}})", mst);
  auto voucher = [&](const std::string& id) {
    return fmt::format(
        R"({{"cmd":"ke_toan_save_chung_tu","args":{{"params":{{"mst_cty":"{}",{}"so_ct":"PKT-0001","ngay_ct":"2024-03-05",)"
        R"("loai_ct":"PKT","dien_giai":"Chi phí văn phòng","but_toan":[{{"tk_no":"642","tk_co":"111","so_tien":1500000,)"
        R"("dien_giai":"Văn phòng phẩm"}}]}}}}}})",
        mst, id);
  };
  for (const std::string& body : {company, chart}) {
    if (auto r = ask(body); !r) return r.err();
  }
  auto saved = ask(voucher(""));
  if (!saved) return saved.err();
  auto parsed = nlohmann::json::parse(*saved, nullptr, false);
  if (parsed.is_discarded() || !parsed["value"]["data"]["id"].is_number_integer()) {
    return Err::failed("the voucher's id is not in " + *saved);
  }
  const std::string id = fmt::format(R"("id":{},)", parsed["value"]["data"]["id"].get<int64_t>());
  return std::vector<Call>{
      {.label = "health_check", .body = kHealthCheck, .read = true},
      {.label = "lay_danh_sach_cong_ty", .body = R"({"cmd":"lay_danh_sach_cong_ty","args":{}})", .read = true},
      {.label = "lay_hoa_don_phan_trang",
       .body = fmt::format(R"({{"cmd":"lay_hoa_don_phan_trang","args":{{"params":{{"mst":"{}","tu_ngay":"2024-01-01",)"
                           R"("den_ngay":"2024-12-31","loai":"ca_hai","page":1,"page_size":50}}}}}})",
                           mst),
       .read = true},
      {.label = "ke_toan_save_chung_tu", .body = voucher(id), .read = false},
  };
}

// The savers' phase of `save` (time_savers), beside the build $SOKARA_BENCH_VS names when it is set, started on books
// prepared alike.
int time_savers_beside_vs(const fs::path& root, const ServeProcess& serving, int clients, int seconds, int runs,
                          const Call& save) {
  const Target ours{.port = serving.port(), .token = serving.token(), .body = save.body};
  const char* vs = std::getenv("SOKARA_BENCH_VS");
  if (!vs || !*vs) return time_savers(ours, nullptr, clients, seconds, runs);
  auto started = ServeProcess::start(vs, root / "vs", std::chrono::seconds(30), true);
  if (!started) {
    std::printf("%s did not start: %s\n", vs, started.error().c_str());
    return 1;
  }
  std::unique_ptr<ServeProcess> other = std::move(*started);
  auto calls = prepare_books(vs, root / "vs", other);
  if (!calls) {
    std::printf("the books of %s: %s\n", vs, calls.error().c_str());
    return 1;
  }
  for (const Call& c : *calls) {
    if (c.label != save.label) continue;
    const Target theirs{.port = other->port(), .token = other->token(), .body = c.body};
    return time_savers(ours, &theirs, clients, seconds, runs);
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--serve") return serve_bare();
  if (argc == 8 && std::string_view(argv[1]) == "--churner") {
    return run_churner(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6]), std::atoi(argv[7]));
  }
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
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  // The churn phase holds many thousands of connections.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  fs::path root = fs::temp_directory_path() / ("sokara-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  int rc = time_starts(root, starts);
  if (rc == 0) {
    auto p = ServeProcess::start(measured_binary(), root / "serve", std::chrono::seconds(30), true);
    auto calls_timed = p ? prepare_books(measured_binary(), root / "serve", *p) : Result<std::vector<Call>>(p.err());
    const char* only = std::getenv("SOKARA_BENCH_ONLY");
    if (!calls_timed) {
      std::printf("start failed: %s\n", calls_timed.error().c_str());
      rc = 1;
    } else {
      ServeProcess& serving = **p;
      int missed = 0;  // a load phase with errors or clients never served: the phases after it still run
      rc = time_round_trips(serving, calls, "health_check", kHealthCheck);
      if (rc == 0) {
        rc = time_round_trips(serving, calls, "unknown command", R"({"cmd":"khong_co_lenh_nay","args":{}})");
      }
      // "savers" keeps only the phase of many clients saving at once.
      const bool savers_only = only && std::string_view(only) == "savers";
      for (const Call& c : *calls_timed) {
        if (rc != 0) break;
        if (savers_only) {
          if (!c.read) rc = time_savers_beside_vs(root, serving, clients, seconds, runs, c);
          continue;
        }
        if (only && *only && c.label.find(only) == std::string::npos) continue;
        // The bare server answers with the bridge's own reply to this call, byte for byte.
        auto probe = client_for(serving);
        auto reply = probe.Post("/__ipc/invoke", {{"X-Sokara-Token", serving.token()}}, c.body, "application/json");
        if (!reply || !reply->body.starts_with("{\"ok\":true")) {
          std::printf("%s: the probe call failed: %s\n", c.label.c_str(), reply ? reply->body.c_str() : "no reply");
          rc = 1;
          break;
        }
        BareServer bare(reply->body);
        if (bare.port() == 0) {
          std::printf("the bare server did not start\n");
          rc = 1;
          break;
        }
        std::printf("\n== %s (reply of %zu bytes)\n", c.label.c_str(), reply->body.size());
        rc = compare_with_bare_server(serving, bare, calls, c);
        // Back to back measures what the server can take; a short think time is a busy page's pace. A phase that
        // misses its goal does not stop the next, so two builds compare phase by phase.
        if (rc == 0) {
          missed |= time_load(serving, bare, clients, seconds, runs, std::chrono::milliseconds(0), c);
          missed |= time_load(serving, bare, clients, seconds, runs, std::chrono::milliseconds(think_ms), c);
        }
        if (rc == 0 && !c.read) rc = time_savers_beside_vs(root, serving, clients, seconds, runs, c);
      }
      // The churn of tokenless connections: $SOKARA_BENCH_CHURN idle connections (16,000 unless set; 0 skips it).
      const char* churn_env = std::getenv("SOKARA_BENCH_CHURN");
      const int idle = churn_env && *churn_env ? std::atoi(churn_env) : 16000;
      if (rc == 0 && idle > 0 && (!only || !*only || std::string_view("churn").find(only) != std::string_view::npos)) {
        auto probe = client_for(serving);
        auto health =
            probe.Post("/__ipc/invoke", {{"X-Sokara-Token", serving.token()}}, kHealthCheck, "application/json");
        BareServer bare(health ? health->body : std::string());
        rc |= health && bare.port() != 0 ? time_churn(serving, bare, idle, seconds, runs) : 1;
      }
      if (rc == 0 && !savers_only) rc |= time_slow_headers(serving, std::min(calls, 5000));
      rc |= missed;
    }
  }
  fs::remove_all(root);
  return rc;
}
