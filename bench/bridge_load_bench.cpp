// Many callers at once over the loopback bridge of a real `sokara --serve`, with reads and writes mixed: every call
// is answered, each caller's calls take effect in the order it made them, and no caller ever reads "database is
// locked" (nor the store's busy text). Reports latency p50/p99 of the mixed load and of health_check alone from the
// same number of callers, and their ratio.
//
// Each caller keeps one connection and calls in turn: save a voucher on its own date, then list its date's vouchers
// (which must show every voucher it saved, in the order it saved them), now and then the company list.
// Usage: bridge_load_bench [callers] [rounds] [runs]   (defaults 1000 10 3)
#include <sys/epoll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "loopback_clients.h"
#include "serve_process.h"

namespace {

namespace fs = std::filesystem;
using namespace sokara::bench;
using sokara::Json;
using sokara::testing::ServeProcess;

constexpr const char* kCompany = "0101234567";

// The caller's own day, so its list shows its vouchers alone.
std::string day_of(int caller) {
  int month = 1 + caller / 28 % 12, day = 1 + caller % 28, year = 2000 + caller / (28 * 12);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::string save_voucher(int caller, int n) {
  Json params{{"mst_cty", kCompany},
              {"so_ct", "C" + std::to_string(caller) + "-" + std::to_string(n)},
              {"ngay_ct", day_of(caller)},
              {"loai_ct", "PKT"},
              {"dien_giai", "Chi phí"},
              {"but_toan", Json::array({Json{{"tk_no", "642"}, {"tk_co", "111"}, {"so_tien", 1000 + n}}})}};
  return Json{{"cmd", "ke_toan_save_chung_tu"}, {"args", {{"params", params}}}}.dump();
}

std::string list_vouchers(int caller) {
  return Json{{"cmd", "ke_toan_list_chung_tu"},
              {"args", {{"mst", kCompany}, {"tuNgay", day_of(caller)}, {"denNgay", day_of(caller)}}}}
      .dump();
}

const std::string kCompanies = R"({"cmd":"lay_danh_sach_cong_ty","args":{}})";
const std::string kHealthCheck = R"({"cmd":"health_check","args":{}})";

enum class Step { save, list, companies, health };

struct Caller {
  int id = 0;
  int fd = -1;
  std::string in;
  int round = 0;
  int step = 0;  // within the round
  int saved = 0;
  Clock::time_point sent;
  bool done = false;
};

struct Tally {
  std::vector<double> latencies_ms;
  long calls = 0;
  long failed = 0;        // not answered with {"ok":true} and a successful envelope
  long locked = 0;        // a busy or locked store reached the caller
  long out_of_order = 0;  // a list that missed or reordered the caller's own saves
  long unanswered = 0;    // callers left waiting at the end
  std::string first_failure;
};

// The steps of one round: a mixed round saves, lists and sometimes lists the companies; a health round only asks.
std::vector<Step> round_steps(bool mixed, int round) {
  if (!mixed) return {Step::health, Step::health};
  std::vector<Step> steps{Step::save, Step::list};
  if (round % 3 == 0) steps.push_back(Step::companies);
  return steps;
}

std::string request_body(const Caller& c, Step step) {
  switch (step) {
    case Step::save:
      return save_voucher(c.id, c.saved);
    case Step::list:
      return list_vouchers(c.id);
    case Step::companies:
      return kCompanies;
    case Step::health:
      break;
  }
  return kHealthCheck;
}

void check_reply(Caller& c, Step step, int status, const std::string& body, Tally& t) {
  const bool locked =
      body.find("database is locked") != std::string::npos || body.find("đang bận") != std::string::npos;
  if (locked) ++t.locked;
  Json reply;
  bool ok = status == 200 && sokara::parse_json(body, reply) && reply.value("ok", false);
  // Commands of the books answer in the envelope; a resolved failure is a failure too.
  if (ok && reply["value"].is_object() && reply["value"].contains("success")) ok = reply["value"]["success"] == true;
  if (!ok) {
    if (t.failed++ == 0) t.first_failure = body.substr(0, 300);
    return;
  }
  if (step == Step::save) ++c.saved;
  if (step == Step::list) {
    // Every voucher the caller saved, each once, in the order saved (the list is newest first: by date, then by
    // id, which follows the order of the commits).
    const Json& rows = reply["value"]["data"];
    bool in_order = rows.is_array() && rows.size() == static_cast<size_t>(c.saved);
    for (size_t i = 0; in_order && i < rows.size(); ++i) {
      in_order = rows[i].value("so_ct", "") ==
                 "C" + std::to_string(c.id) + "-" + std::to_string(c.saved - 1 - static_cast<int>(i));
    }
    if (!in_order) ++t.out_of_order;
  }
}

// Runs every caller to its last round on one epoll thread; returns what happened.
Tally drive(const ServeProcess& p, std::vector<Caller>& callers, int rounds, bool mixed) {
  Tally t;
  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  auto send_next = [&](Caller& c) {
    auto steps = round_steps(mixed, c.round);
    std::string request = invoke_request(p.port(), p.token(), request_body(c, steps[static_cast<size_t>(c.step)]));
    c.sent = Clock::now();
    if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      ++t.failed;
      c.done = true;
    }
  };
  // Each caller connects and calls at once, as a page does.
  for (size_t i = 0; i < callers.size(); ++i) {
    callers[i].fd = connect_to(p.port());
    if (callers[i].fd < 0) {
      ++t.failed;
      callers[i].done = true;
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, callers[i].fd, &ev);
    send_next(callers[i]);
  }
  size_t finished = 0;
  for (const auto& c : callers) finished += c.done ? 1 : 0;
  std::vector<epoll_event> events(callers.size());
  char buf[65536];
  const auto give_up = Clock::now() + std::chrono::minutes(5);
  while (finished < callers.size() && Clock::now() < give_up) {
    int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
    for (int e = 0; e < n; ++e) {
      Caller& c = callers[events[e].data.u64];
      ssize_t got = ::recv(c.fd, buf, sizeof(buf), 0);
      if (got <= 0) {
        ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        if (!c.done) {
          if (t.failed == 0) t.first_failure = "the bridge closed a caller's connection";
          ++t.failed;
          c.done = true;
          ++finished;
        }
        continue;
      }
      c.in.append(buf, static_cast<size_t>(got));
      int status = 0;
      std::string body;
      while (!c.done && take_reply(c.in, status, body)) {
        t.latencies_ms.push_back(ms_since(c.sent));
        ++t.calls;
        auto steps = round_steps(mixed, c.round);
        check_reply(c, steps[static_cast<size_t>(c.step)], status, body, t);
        if (++c.step == static_cast<int>(steps.size())) {
          c.step = 0;
          ++c.round;
        }
        if (c.round == rounds) {
          c.done = true;
          ++finished;
        } else {
          send_next(c);
        }
      }
    }
  }
  for (auto& c : callers) t.unanswered += c.done ? 0 : 1;
  ::close(ep);
  return t;
}

struct Phase {
  double p50 = 0, p99 = 0;
  double seconds = 0;
  Tally tally;
};

// `callers` callers at once, each on its own connection; the first `first_id` numbers their days.
Phase run_phase(const ServeProcess& p, int callers, int rounds, bool mixed, int first_id) {
  std::vector<Caller> all(static_cast<size_t>(callers));
  for (int i = 0; i < callers; ++i) all[static_cast<size_t>(i)].id = first_id + i;
  auto begin = Clock::now();
  Phase phase;
  phase.tally = drive(p, all, rounds, mixed);
  phase.seconds = ms_since(begin) / 1000.0;
  phase.p50 = quantile(phase.tally.latencies_ms, 0.5);
  phase.p99 = quantile(phase.tally.latencies_ms, 0.99);
  for (auto& c : all) {
    if (c.fd >= 0) ::close(c.fd);
  }
  return phase;
}

bool setup_company(const ServeProcess& p) {
  int fd = connect_to(p.port());
  if (fd < 0) return false;
  std::string body =
      Json{{"cmd", "luu_cau_hinh"}, {"args", {{"tenCty", "Công ty A"}, {"mst", kCompany}, {"matKhau", "x"}}}}.dump();
  std::string request = invoke_request(p.port(), p.token(), body);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string in;
  char buf[4096];
  int status = 0;
  std::string reply;
  while (!take_reply(in, status, reply)) {
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) break;
    in.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return status == 200 && reply.find("\"success\":true") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  int callers = argc > 1 ? std::atoi(argv[1]) : 1000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (callers < 1 || rounds < 1 || runs < 1) {
    std::fprintf(stderr, "usage: bridge_load_bench [callers] [rounds] [runs]\n");
    return 2;
  }
  // Two descriptors per caller in this process and in the server.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);

  fs::path root = fs::temp_directory_path() / ("sokara-load-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto p = ServeProcess::start(measured_binary(), root, std::chrono::seconds(30), true);
  if (!p.ok()) {
    std::printf("start failed: %s\n", p.error().c_str());
    return 1;
  }
  if (!setup_company(**p)) {
    std::printf("the company could not be saved\n");
    return 1;
  }
  std::vector<double> health_p50, health_p99, mixed_p50, mixed_p99, mixed_rate;
  long failed = 0, locked = 0, out_of_order = 0, unanswered = 0;
  std::string first_failure;
  for (int run = 0; run < runs; ++run) {
    Phase health = run_phase(**p, callers, rounds, false, 0);
    Phase mixed = run_phase(**p, callers, rounds, true, run * callers);
    health_p50.push_back(health.p50);
    health_p99.push_back(health.p99);
    mixed_p50.push_back(mixed.p50);
    mixed_p99.push_back(mixed.p99);
    mixed_rate.push_back(static_cast<double>(mixed.tally.calls) / mixed.seconds);
    for (const Tally* t : {&health.tally, &mixed.tally}) {
      failed += t->failed;
      locked += t->locked;
      out_of_order += t->out_of_order;
      unanswered += t->unanswered;
      if (first_failure.empty()) first_failure = t->first_failure;
    }
  }
  Footprint after = footprint((*p)->pid());
  std::printf(
      "%d callers at once, %d rounds each (median of %d runs):\n"
      "  health_check alone: p50 %.2f ms, p99 %.2f ms\n"
      "  mixed reads and writes (save a voucher, list it back, list companies every third round): p50 %.2f ms, "
      "p99 %.2f ms, %.0f calls/s\n"
      "  ratio mixed / health_check alone: p50 %.2f, p99 %.2f\n"
      "  failed calls %ld, \"database is locked\" or busy texts %ld, callers' saves out of order %ld, callers left "
      "waiting %ld (target 0 each)\n"
      "  server after the runs: resident %ld kB, open files %ld\n",
      callers, rounds, runs, median(health_p50), median(health_p99), median(mixed_p50), median(mixed_p99),
      median(mixed_rate), median(mixed_p50) / median(health_p50), median(mixed_p99) / median(health_p99), failed,
      locked, out_of_order, unanswered, after.rss_kb, after.open_files);
  if (!first_failure.empty()) std::printf("  first failure: %s\n", first_failure.c_str());
  (*p)->terminate(std::chrono::seconds(15));
  fs::remove_all(root);
  return failed == 0 && locked == 0 && out_of_order == 0 && unanswered == 0 ? 0 : 1;
}
