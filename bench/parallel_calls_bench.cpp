// Calls that wait or read long never hold up another call:
//  - health_check round trips through the dispatcher, first with nothing else running, then while 50
//    lay_thong_bao_app calls wait on a backend that accepts connections and never answers; prints the median, 95th
//    percentile and maximum in milliseconds, and the ratio of the medians;
//  - bystanders over the loopback bridge: 16 keep-alive clients calling health_check (each 1 ms after its reply)
//    while one client alternates narrow voucher lists (ke_toan_list_chung_tu of an empty day, which runs on the
//    bridge's own event thread once its calls prove quick) with a wide one (the year of a company's generated books,
//    about 80,000 vouchers), 60 narrow to one wide, so every wide call comes while the command counts as quick. The
//    bystanders' slowest call against its goal (<= 20 ms), beside the same phase with every read on the read pool (a
//    second bridge over the same store, whose dispatcher never runs a read in place) and with quick reads in place
//    without a budget (a third, as the dispatcher was before it had one); the three take turns run by run.
// Usage: parallel_calls_bench [round_trips] [stall_seconds] [stall_runs]   (defaults 200 5 3)
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "commands/command_table.h"
#include "core/app_handle.h"
#include "db/app_state.h"
#include "db/init_database.h"
#include "dispatch/dispatcher.h"
#include "local_at_rest/key_store.h"
#include "loopback_clients.h"
#include "support/generated_books.h"
#include "support/stand_in_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace sokara;

struct Figures {
  double median, p95, max;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

// `n` health_check calls one after the other, each timed from dispatch to answer; nullopt if one is rejected.
std::optional<std::vector<double>> health_checks(Dispatcher& dispatcher, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    std::promise<Reply> answer;
    const auto start = Clock::now();
    dispatcher.invoke("health_check", CallPayload{Json::object()}, [&](const Reply& r) { answer.set_value(r); });
    const Reply reply = answer.get_future().get();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!reply.resolved) {
      std::printf("health_check rejected: %s\n", reply.text.c_str());
      return std::nullopt;
    }
  }
  return ms;
}

constexpr int kBystanders = 16;
constexpr auto kBystanderThink = std::chrono::milliseconds(1);
// Enough narrow calls after a wide one for the command's recent cost to fall back under the quick mark (the wide one
// counts an eighth), so each wide call starts on the event thread when reads run in place.
constexpr int kNarrowPerWide = 60;
constexpr int64_t kStallLines = 200'000;
constexpr double kBystanderGoalMs = 20;

// One run of the stall phase against one bridge.
struct StallRun {
  std::vector<double> bystander_ms;  // every health_check round trip
  std::vector<double> wide_ms;       // every wide read's round trip
  std::vector<double> narrow_ms;     // every narrow read's round trip
  long narrow = 0;
  long errors = 0;
};

// Sends one call on a blocking keep-alive connection and reads its whole reply; false when it failed.
bool round_trip(int fd, const std::string& request, std::string& in, std::vector<char>& buf) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  for (;;) {
    int status = 0;
    std::string body;
    if (bench::take_reply(in, status, body)) return status == 200 && body.starts_with("{\"ok\":true");
    const ssize_t got = ::recv(fd, buf.data(), buf.size(), 0);
    if (got <= 0) return false;
    in.append(buf.data(), static_cast<size_t>(got));
  }
}

StallRun stall_run(const bridge::Bridge& b, const std::string& narrow, const std::string& wide, int seconds) {
  StallRun run;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  const std::string narrow_request = bench::invoke_request(b.port(), b.token(), narrow);
  const std::string wide_request = bench::invoke_request(b.port(), b.token(), wide);
  std::atomic<bool> reader_ok{true};
  std::thread reader([&] {
    const int fd = bench::connect_to(b.port());
    std::string in;
    std::vector<char> buf(1 << 20);
    for (long call = 0; fd >= 0 && Clock::now() < until; ++call) {
      const bool is_wide = call % (kNarrowPerWide + 1) == kNarrowPerWide;
      const auto start = Clock::now();
      if (!round_trip(fd, is_wide ? wide_request : narrow_request, in, buf)) {
        reader_ok = false;
        break;
      }
      if (is_wide) {
        run.wide_ms.push_back(bench::ms_since(start));
      } else {
        ++run.narrow;
        run.narrow_ms.push_back(bench::ms_since(start));
      }
    }
    if (fd >= 0) ::close(fd);
  });

  // The bystanders, on one epoll thread: each sends its next call kBystanderThink after its reply.
  const std::string request = bench::invoke_request(b.port(), b.token(), R"({"cmd":"health_check","args":{}})");
  struct Bystander {
    int fd = -1;
    std::string in;
    bool waiting = false;
    Clock::time_point sent, next;
  };
  std::vector<Bystander> all(kBystanders);
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  for (size_t i = 0; i < all.size(); ++i) {
    all[i].fd = bench::connect_to(b.port());
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    if (all[i].fd < 0 || ::epoll_ctl(ep, EPOLL_CTL_ADD, all[i].fd, &ev) != 0) ++run.errors;
    all[i].next = Clock::now();
  }
  std::vector<epoll_event> events(all.size());
  char buf[65536];
  while (Clock::now() < until) {
    const auto now = Clock::now();
    for (auto& c : all) {
      if (c.fd < 0 || c.waiting || c.next > now) continue;
      c.waiting = true;
      c.sent = now;
      if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ++run.errors;
      }
    }
    const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1);
    for (int e = 0; e < n; ++e) {
      Bystander& c = all[events[e].data.u64];
      const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
      if (got <= 0) {
        ++run.errors;
        ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        continue;
      }
      c.in.append(buf, static_cast<size_t>(got));
      int status = 0;
      std::string body;
      while (bench::take_reply(c.in, status, body)) {
        const auto at = Clock::now();
        run.bystander_ms.push_back(bench::ms_between(c.sent, at));
        if (status != 200 || !body.starts_with("{\"ok\":true")) ++run.errors;
        c.waiting = false;
        c.next = at + kBystanderThink;
      }
    }
  }
  // A call still out at the end counts with its wait so far.
  for (auto& c : all) {
    if (c.waiting) run.bystander_ms.push_back(bench::ms_between(c.sent, until));
    if (c.fd >= 0) ::close(c.fd);
  }
  ::close(ep);
  reader.join();
  if (!reader_ok) ++run.errors;
  return run;
}

// The stall phase: the bridge whose quick reads run in place beside one whose reads all run on the read pool, and
// beside one whose quick reads run in place without a budget (as before the budget), all over one store of the
// generated books; which goes first turns run by run.
int time_stall(const std::filesystem::path& data_dir, int seconds, int runs) {
  Runtime runtime;
  EventBus events;
  AppHandle app{data_dir / "stall", {}, {}, runtime, events, {}};
  InMemoryKeyStore keys;
  InitDatabaseOptions options;
  options.key_store = &keys;
  auto state = init_database(app, options);
  if (!state) {
    std::printf("the store did not open: %s\n", state.error().c_str());
    return 1;
  }
  testing::BookGeneratorOptions books;
  books.lines = kStallLines;
  books.first_year = 2024;
  books.years = 1;
  int64_t vouchers = 0;
  {
    auto conn = (*state)->db->acquire();
    auto made = conn ? testing::generate_books(**conn, books) : Result<testing::GeneratedBooks>(conn.err());
    if (!made) {
      std::printf("the books were not written: %s\n", made.error().c_str());
      return 1;
    }
    vouchers = made->vouchers;
  }
  auto list = [&](const char* from, const char* to) {
    return fmt::format(R"({{"cmd":"ke_toan_list_chung_tu","args":{{"mst":"{}","tuNgay":"{}","denNgay":"{}"}}}})",
                       books.mst, from, to);
  };
  const std::string narrow = list("2023-06-01", "2023-06-01");
  const std::string wide = list("2024-01-01", "2024-12-31");

  Dispatcher in_place(build_command_table(), app);
  Dispatcher on_pool(build_command_table(), app, {.quick_read = std::chrono::nanoseconds(0)});
  Dispatcher unbounded(build_command_table(), app, {.budget = std::chrono::hours(1)});
  bridge::Bridge quick(in_place, events), pooled(on_pool, events), before(unbounded, events);
  for (bridge::Bridge* b : {&quick, &pooled, &before}) {
    if (auto st = b->start(); !st) return std::printf("%s\n", st.error().c_str()), 1;
    stall_run(*b, narrow, wide, 1);  // warms each
  }

  std::vector<StallRun> ours, theirs, unbudgeted;
  const std::pair<bridge::Bridge*, std::vector<StallRun>*> arms[] = {
      {&quick, &ours}, {&pooled, &theirs}, {&before, &unbudgeted}};
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < std::size(arms); ++i) {
      const auto& [b, into] = arms[(static_cast<size_t>(r) + i) % std::size(arms)];
      into->push_back(stall_run(*b, narrow, wide, seconds));
    }
  }
  std::printf(
      "%d bystanders calling health_check (%lld ms after each reply) while one client alternates %d narrow "
      "ke_toan_list_chung_tu (an empty day) with one wide (the year, %lld vouchers), %d runs of %d s taking turns "
      "(medians of the runs):\n",
      kBystanders, static_cast<long long>(kBystanderThink.count()), kNarrowPerWide, static_cast<long long>(vouchers),
      runs, seconds);
  struct Line {
    double max, p99, p50, wide, narrow;
    long wides, narrows, errors;
  };
  auto line = [](const std::vector<StallRun>& rs) {
    std::vector<double> max, p99, p50, wide, narrow;
    Line out{0, 0, 0, 0, 0, 0, 0, 0};
    for (const StallRun& r : rs) {
      max.push_back(bench::quantile(r.bystander_ms, 1.0));
      p99.push_back(bench::quantile(r.bystander_ms, 0.99));
      p50.push_back(bench::median(r.bystander_ms));
      wide.push_back(bench::median(r.wide_ms));
      narrow.push_back(bench::median(r.narrow_ms));
      out.wides += static_cast<long>(r.wide_ms.size());
      out.narrows += r.narrow;
      out.errors += r.errors;
    }
    out.max = bench::median(max);
    out.p99 = bench::median(p99);
    out.p50 = bench::median(p50);
    out.wide = bench::median(wide);
    out.narrow = bench::median(narrow);
    return out;
  };
  const Line a = line(ours), b = line(theirs), c = line(unbudgeted);
  for (auto [label, l] : {std::pair{"quick reads in place", &a}, std::pair{"every read on pool  ", &b},
                          std::pair{"in place, no budget ", &c}}) {
    std::printf(
        "  %s  bystanders: max %7.2f ms  p99 %6.2f ms  p50 %6.3f ms; wide read %7.1f ms, narrow %6.3f ms (%ld "
        "wide, %ld narrow); %ld errors\n",
        label, l->max, l->p99, l->p50, l->wide, l->narrow, l->wides, l->narrows, l->errors);
  }
  std::printf("  in place / on pool: bystander max %.2f, p99 %.2f, wide read %.2f, narrow read %.2f\n", a.max / b.max,
              a.p99 / b.p99, a.wide / b.wide, a.narrow / b.narrow);
  std::printf("  in place without a budget / on pool: bystander max %.2f, p99 %.2f\n", c.max / b.max, c.p99 / b.p99);
  std::printf("  goal: the bystanders' slowest call <= %.0f ms: %s\n", kBystanderGoalMs,
              a.max <= kBystanderGoalMs && a.errors == 0 ? "met" : "not met");
  for (bridge::Bridge* br : {&quick, &pooled, &before}) br->stop();
  return a.errors == 0 && b.errors == 0 && c.errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int round_trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int stall_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int stall_runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  constexpr int kPending = 50;

  std::string pattern = (std::filesystem::temp_directory_path() / "sokara-calls-bench-XXXXXX").string();
  const std::filesystem::path data_dir = ::mkdtemp(pattern.data());
  Runtime runtime;
  EventBus events;
  AppHandle app{data_dir, {}, {}, runtime, events, {}};
  auto state = std::make_shared<AppState>();
  state->data_dir = data_dir;
  state->db = db::Pool::open((data_dir / "sokara.db").string()).value();
  app.states.set(state);
  std::optional<sokara::testing::DeadPort> backend(std::in_place, sokara::testing::DeadPort::Kind::silent);
  app.settings.service_backend_url = backend->url("");
  Dispatcher dispatcher(build_command_table(), app);

  auto idle = health_checks(dispatcher, round_trips);
  if (!idle) return 1;

  std::mutex mu;
  std::condition_variable cv;
  int notices_answered = 0;
  for (int i = 0; i < kPending; ++i) {
    dispatcher.invoke("lay_thong_bao_app", CallPayload{Json::object()}, [&](const Reply&) {
      std::lock_guard lock(mu);
      ++notices_answered;
      cv.notify_all();
    });
  }
  auto busy = health_checks(dispatcher, round_trips);
  if (!busy) return 1;
  int answered_meanwhile;
  {
    std::lock_guard lock(mu);
    answered_meanwhile = notices_answered;
  }

  const Figures a = figures(*idle);
  const Figures b = figures(*busy);
  std::printf("health_check round trip, %d calls each (ms)      median      p95      max\n", round_trips);
  std::printf("  nothing else running                       %8.3f %8.3f %8.3f\n", a.median, a.p95, a.max);
  std::printf("  while %d lay_thong_bao_app calls hang      %8.3f %8.3f %8.3f\n", kPending, b.median, b.p95, b.max);
  std::printf("  ratio of medians: %.2f; notice calls answered meanwhile: %d of %d; task threads: %zu\n",
              b.median / a.median, answered_meanwhile, kPending, runtime.tasks.size());

  // Closing the port resets the waiting connections; every notice call answers before the handle goes away.
  backend.reset();
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return notices_answered == kPending; });
  }
  std::printf("\n");
  const int rc = time_stall(data_dir, stall_seconds, stall_runs);
  std::filesystem::remove_all(data_dir);
  return rc;
}
