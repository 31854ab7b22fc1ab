// Loopback bridge timings against a real `sokara --serve`:
//  - process start to the first answered command;
//  - round trips of sequential commands over one keep-alive connection;
//  - many keep-alive clients calling at once, back to back and at a busy page's pace: time to each client's first
//    reply, latency, errors, and whether the server's memory and open files stay flat;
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

httplib::Client client_for(const ServeProcess& p) {
  httplib::Client c("127.0.0.1", p.port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  return c;
}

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

LoadResult load(const ServeProcess& p, int clients, int seconds, std::chrono::milliseconds think) {
  std::string request = invoke_request(p.port(), p.token(), kHealthCheck);
  std::vector<LoadClient> all(static_cast<size_t>(clients));
  LoadResult r;
  for (auto& c : all) {
    c.fd = connect_to(p.port());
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

// A bare loopback server of libmicrohttpd (one polling thread, epoll) that answers every request, once its body is
// read, with the bridge's health reply: what serving a call costs on this machine before any work of ours, the
// comparison of the bridge's own cost per call.
class BareServer {
 public:
  BareServer() {
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &BareServer::answer,
                               this, MHD_OPTION_SOCK_ADDR, &address(), MHD_OPTION_END);
  }
  ~BareServer() {
    if (daemon_) MHD_stop_daemon(daemon_);
  }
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
  static MHD_Result answer(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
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
    static const std::string kReply =
        R"({"ok":true,"data":{"success":true,"data":{"db":"sqlite_connected","status":"ok","version":"0"}}})";
    MHD_Response* response =
        MHD_create_response_from_buffer(kReply.size(), const_cast<char*>(kReply.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "Content-Type", "application/json");
    const MHD_Result queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
  }
  MHD_Daemon* daemon_ = nullptr;
};

// health_check round trips of the bridge beside the same round trips to the bare server, back to back on one
// keep-alive connection each, in alternating blocks so that the machine's drift falls on both.
int compare_with_bare_server(const ServeProcess& p, int calls) {
  BareServer bare;
  if (bare.port() == 0) {
    std::printf("the bare server did not start\n");
    return 1;
  }
  auto ours = client_for(p);
  httplib::Client theirs("127.0.0.1", bare.port());
  theirs.set_keep_alive(true);
  theirs.set_tcp_nodelay(true);
  for (int i = 0; i < 200; ++i) call(ours, p.token(), kHealthCheck), call(theirs, "", kHealthCheck);
  std::vector<double> bridge_us, bare_us;
  const int block = std::max(1, calls / 10);
  for (int done = 0; done < calls; done += block) {
    auto a = sequential(ours, p.token(), block, kHealthCheck);
    auto b = sequential(theirs, "", block, kHealthCheck);
    if (a.empty() || b.empty()) {
      std::printf("health_check beside the bare server: a call failed\n");
      return 1;
    }
    bridge_us.insert(bridge_us.end(), a.begin(), a.end());
    bare_us.insert(bare_us.end(), b.begin(), b.end());
  }
  const double ours_rate = 1e6 / median(bridge_us);
  const double bare_rate = 1e6 / median(bare_us);
  std::printf(
      "health_check back to back (%d calls each, alternating blocks): bridge median %.0f us, p99 %.0f us (%.0f calls/s); "
      "bare libmicrohttpd server median %.0f us, p99 %.0f us (%.0f calls/s); calls/s ratio %.2f (target >= 0.33), "
      "p99 ratio %.2f\n",
      calls, median(bridge_us), quantile(bridge_us, 0.99), ours_rate, median(bare_us), quantile(bare_us, 0.99),
      bare_rate, ours_rate / bare_rate, quantile(bridge_us, 0.99) / quantile(bare_us, 0.99));
  return 0;
}

int time_load(const ServeProcess& p, int clients, int seconds, int runs, std::chrono::milliseconds think) {
  // Warm the server once, then take its footprint as the baseline.
  load(p, clients, 1, think);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Footprint before = footprint(p.pid());
  std::vector<double> first, p50, p99, max, rate;
  long errors = 0, unserved = 0;
  for (int run = 0; run < runs; ++run) {
    LoadResult r = load(p, clients, seconds, think);
    first.push_back(r.slowest_first_reply_ms);
    p50.push_back(r.p50_ms);
    p99.push_back(r.p99_ms);
    max.push_back(r.max_ms);
    rate.push_back(r.calls_per_s);
    errors += r.errors;
    unserved += r.unserved;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Footprint after = footprint(p.pid());
  std::string pace = think.count() == 0 ? std::string("back to back")
                                        : "each waiting " + std::to_string(think.count()) + " ms after a reply";
  std::printf(
      "%d keep-alive clients calling health_check %s for %d s (median of %d runs): slowest first reply %.1f ms "
      "(target < 1000 ms), latency median %.2f ms, p99 %.2f ms (target < 5 ms), max %.1f ms, %.0f calls/s; "
      "%ld errors, %ld clients never served (target 0)\n",
      clients, pace.c_str(), seconds, runs, median(first), median(p50), median(p99), median(max), median(rate), errors,
      unserved);
  std::printf("  server footprint before -> after the runs: resident %ld -> %ld kB, open files %ld -> %ld\n",
              before.rss_kb, after.rss_kb, before.open_files, after.open_files);
  return errors == 0 && unserved == 0 ? 0 : 1;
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
      if (rc == 0) rc = compare_with_bare_server(**p, calls);
      if (rc == 0) {
        rc = time_round_trips(**p, calls, "unknown command", R"({"cmd":"khong_co_lenh_nay","args":{}})");
      }
      // Back to back measures what the server can take; a short think time is a busy page's pace. A phase that
      // misses its target does not stop the next, so two builds compare phase by phase.
      if (rc == 0) {
        rc |= time_load(**p, clients, seconds, runs, std::chrono::milliseconds(0));
        rc |= time_load(**p, clients, seconds, runs, std::chrono::milliseconds(think_ms));
        rc |= time_slow_headers(**p, std::min(calls, 5000));
      }
    }
  }
  fs::remove_all(root);
  return rc;
}
