/*
 * Runs a Dispatcher over a table of small commands and checks how a call is looked up, checked,
 * run and answered. The fixture's make() builds the table; its bodies echo their arguments, throw,
 * wait, or say which thread they ran on. Reads are timed on a clock that the commands themselves
 * advance, so whether a read counts as quick does not depend on the machine. The call() helper
 * waits for a reply, while answer() also records which thread gave it and whether that was before
 * invoke returned.
 */
#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/app_handle.h"
#include "core/in_place_budget.h"
#include "records/schema.h"
#include "support/stepping_clock.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the arguments as the command received them, so a test can see what was dropped on the
// way.
Glue echo_glue() {
  return [](CommandContext&, const CallArgs& args) { return Reply::resolve(args.all()); };
}

class DispatcherTest : public ::testing::Test {
 protected:
  // The app is built from runtime and events, which must therefore stay declared above it. The
  // temporary directory is declared below app and does not exist yet at this point, so data_dir is
  // filled in by the body.
  DispatcherTest()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}} {
    dir = tmp.path();
    app.data_dir = dir;
  }

  // Several bodies capture this, so the dispatcher must not outlive the fixture; each test keeps
  // it as a local variable.
  Dispatcher make() {
    std::vector<CommandEntry> table;
    table.push_back({"health_check", {}, false, echo_glue()});
    // The flag in each argument marks it optional: page and size may be left out here, while
    // source and message of the next command may not.
    table.push_back(
        {"lay_thong_bao_app", {{"page", records::u32(), true}, {"size", records::u32(), true}}, false, echo_glue()});
    table.push_back(
        {"report_frontend_crash",
         {{"source", records::text(), false}, {"message", records::text(), false}, {"stack", records::text(), true}},
         false,
         echo_glue()});
    // Declares that it needs state, and the fixture's app is given none, so the echo body should
    // never be reached.
    table.push_back({"needs_state_cmd", {}, true, echo_glue()});
    table.push_back({"not_built_cmd", {}, false, nullptr});
    table.push_back({"crashing_cmd", {}, false, [](CommandContext&, const CallArgs&) -> Reply {
                       throw std::runtime_error("mat_khau bị lộ?");
                     }});
    table.push_back({"slow_command", {}, false, [this](CommandContext&, const CallArgs&) {
                       // Counts the bodies inside at this moment; the loop below raises
                       // max_running to that count unless another thread has already stored a
                       // higher one.
                       int now = ++running;
                       int seen = max_running.load();
                       while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
                       }
                       // Holds the body open long enough for a second call to enter while the
                       // first is still counted.
                       std::this_thread::sleep_for(100ms);
                       --running;
                       return Reply::resolve(OrderedJson(nullptr));
                     }});
    // Answers in place unless `would_wait` is set, then as a task; both say which thread ran them.
    CommandEntry in_place{
        "in_place_cmd", {{"page", records::u32(), false}}, false, [](CommandContext&, const CallArgs&) {
          return Reply::resolve(OrderedJson("task"));
        }};
    in_place.in_place = [this](CommandContext&, const CallArgs&) -> std::optional<Reply> {
      // Read again on each call, so a test can flip would_wait between two calls to the same
      // dispatcher.
      if (would_wait) return std::nullopt;
      return Reply::resolve(OrderedJson("in place"));
    };
    table.push_back(std::move(in_place));
    // The ordinary body would succeed, so a crash reply shows that the in-place one was used.
    CommandEntry crashing_in_place{"crashing_in_place_cmd", {}, false, echo_glue()};
    crashing_in_place.in_place = [](CommandContext&, const CallArgs&) -> std::optional<Reply> {
      throw std::runtime_error("hỏng tại chỗ");
    };
    table.push_back(std::move(crashing_in_place));
    // Reads, which say where they ran: the read pool or the caller's own thread. Each takes its time on the
    // dispatcher's clock: the quick one a little less than the product's mark of a quick read, the slow one a little
    // more.
    for (const char* name : {"quick_read", "slow_read"}) {
      CommandEntry read{name, {}, false, [this, name](CommandContext&, const CallArgs&) {
                          // The two reads land 50 microseconds either side of kQuickRead, close
                          // enough to catch a mark that has moved.
                          clock.advance(std::string_view(name) == "slow_read" ? kQuickRead + 50us : kQuickRead - 50us);
                          return Reply::resolve(OrderedJson(runtime.reads.on_this_pool() ? "read pool" : "caller"));
                        }};
      read.reads_only = true;
      table.push_back(std::move(read));
    }
    // A read over a window of `days`: one day takes no time; a wider one works, a millisecond a step, until an
    // in-place budget stops it, as the store does, and on the read pool reads a second until the test opens
    // `wide_gate`.
    CommandEntry windowed{
        "windowed_read", {{"days", records::u32(), false}}, false, [this](CommandContext&, const CallArgs& args) {
          const bool pool = runtime.reads.on_this_pool();
          if (args.at("days").get<uint32_t>() > 1) {
            // A budget is present when the read runs on the caller's thread. The rejection below
            // must never reach the caller: the dispatcher discards it and runs the read again on
            // the pool.
            if (InPlaceBudget* budget = InPlaceBudget::current()) {
              while (!budget->spent()) clock.advance(1ms);
              return Reply::reject("stopped by the budget");
            }
            wide_gate.wait_for(2s);  // bounded, so a read that kept the caller fails the test rather than hangs it
            // Makes the pool run cost a second on the test's clock, so the command no longer
            // counts as quick afterwards.
            clock.advance(1s);
          }
          return Reply::resolve(OrderedJson(pool ? "read pool" : "caller"));
        }};
    windowed.reads_only = true;
    table.push_back(std::move(windowed));
    // The product's mark of a quick read and its budget, judged on the test's clock, which only the commands move.
    return Dispatcher(std::move(table), app, {.clock = &clock});
  }

  // One call through invoke: its reply, the thread that answered, and whether it was answered before invoke returned.
  struct Answer {
    Reply reply;
    std::thread::id thread;
    bool before_return = false;
  };
  // The callback runs on whichever thread answers, so the thread id is taken there. The returned
  // flag is still false if the reply came during invoke, which is how before_return gets its
  // value.
  Answer answer(Dispatcher& d, std::string_view name, Json args = Json::object()) {
    std::promise<Answer> done;
    std::atomic<bool> returned{false};
    d.invoke(name, {std::move(args), false}, [&](const Reply& r) {
      done.set_value({r, std::this_thread::get_id(), !returned.load()});
    });
    returned = true;
    auto f = done.get_future();
    // A lost reply turns into "<no answer>" after five seconds, so the test fails with a readable
    // text and does not hang.
    if (f.wait_for(5s) != std::future_status::ready) return {Reply::reject("<no answer>"), {}, false};
    return f.get();
  }

  Reply call(Dispatcher& d, std::string_view name, Json args = Json::object()) {
    std::promise<Reply> done;
    d.invoke(name, {std::move(args), false}, [&](const Reply& r) { done.set_value(r); });
    auto f = done.get_future();
    if (f.wait_for(5s) != std::future_status::ready) return Reply::reject("<no answer>");
    return f.get();
  }

  testing::SteppingClock clock;
  Runtime runtime{4, 1};
  EventBus events;
  AppHandle app;
  testing::TempDir tmp;
  fs::path dir;
  std::atomic<int> running{0};
  std::atomic<int> max_running{0};
  std::atomic<bool> would_wait{false};
  // Must stay above wide_gate, which is made from its future. A test opens the gate by setting the
  // value; the shared future lets the read wait on it from another thread.
  std::promise<void> open_wide_gate;
  std::shared_future<void> wide_gate = open_wide_gate.get_future().share();
};

TEST_F(DispatcherTest, NamesMatchExactlyOrAreRejectedAsSent) {
  auto d = make();
  EXPECT_TRUE(call(d, "health_check").resolved);
  // Near misses of a real name, then lengths and an empty name. Nothing is trimmed, case-folded or
  // matched by prefix, and the reply repeats the name whole, even at 40 characters.
  const std::vector<std::string> names = {"health_check ",      "Health_check",      "health",      "health_chec",
                                          std::string(40, 'a'), std::string(6, 'a'), std::string(), "health_check\n"};
  for (const auto& name : names) {
    Reply r = call(d, name);
    EXPECT_FALSE(r.resolved) << name;
    EXPECT_EQ(r.text, "Command " + name + " not found");
  }
}

TEST_F(DispatcherTest, ArgumentRejectionsNameKeyAndCommand) {
  auto d = make();
  // A null for an optional key counts as not sent, and an undeclared key is dropped: page null,
  // size 7 and extra come back as {"size":7}. A null for a required key is a wrong type, not a
  // missing key. An array has no keys, so it fails at the first required one.
  struct Case {
    const char* name;
    const char* args;
    bool resolved;
    const char* text;
  } cases[] = {
      {"lay_thong_bao_app", "{}", true, "{}"},
      {"lay_thong_bao_app", R"({"page":null,"size":7,"extra":[1]})", true, R"({"size":7})"},
      {"lay_thong_bao_app", R"({"page":-5})", false,
       "invalid args `page` for command `lay_thong_bao_app`: invalid value: integer `-5`, expected u32"},
      {"report_frontend_crash", R"({"message":"x"})", false,
       "invalid args `source` for command `report_frontend_crash`: command report_frontend_crash missing required "
       "key source"},
      {"report_frontend_crash", R"({"source":null,"message":"x"})", false,
       "invalid args `source` for command `report_frontend_crash`: invalid type: null, expected a string"},
      {"report_frontend_crash", "[1,2]", false,
       "invalid args `source` for command `report_frontend_crash`: command report_frontend_crash missing required "
       "key source"},
  };
  for (const auto& c : cases) {
    Reply r = call(d, c.name, Json::parse(c.args));
    EXPECT_EQ(r.resolved, c.resolved) << c.name << " " << c.args;
    EXPECT_EQ(r.text, c.text) << c.name << " " << c.args;
    // The text is for the developer; the code beside it lets the front end show its own sentence instead.
    EXPECT_EQ(r.code, c.resolved ? "" : kInvalidArgsCode) << c.name << " " << c.args;
  }
}

TEST_F(DispatcherTest, BytesPayloadIsRejectedAtTheFirstArgument) {
  auto d = make();
  // Goes through run directly, because the helpers always send the bytes flag as false.
  Reply r = d.run(*d.find("report_frontend_crash"), {Json(), true});
  EXPECT_EQ(r.text,
            "invalid args `source` for command `report_frontend_crash`: command report_frontend_crash expected a value "
            "for key source but the IPC call used a bytes payload");
  EXPECT_EQ(r.code, kInvalidArgsCode);
}

TEST_F(DispatcherTest, MissingStateAndMissingBodyAnswerInsteadOfHanging) {
  auto d = make();
  Reply state = call(d, "needs_state_cmd");
  EXPECT_FALSE(state.resolved);
  // Looks for the command's name alone, which leaves the wording of the message free to change.
  EXPECT_NE(state.text.find("needs_state_cmd"), std::string::npos);
  Reply body = call(d, "not_built_cmd");
  EXPECT_FALSE(body.resolved);
  EXPECT_NE(body.text.find("not_built_cmd"), std::string::npos);
}

TEST_F(DispatcherTest, CrashingBodyIsRejectedReportedAndOthersKeepWorking) {
  auto d = make();
  Reply r = call(d, "crashing_cmd");
  EXPECT_FALSE(r.resolved);
  // The exact text also shows that the exception's own message is not passed on to the caller.
  EXPECT_EQ(r.text, std::string("Lệnh crashing_cmd gặp lỗi nghiêm trọng và đã dừng. Chi tiết đã được ghi vào báo "
                                "cáo lỗi (crash_logs)."));
  EXPECT_TRUE(call(d, "health_check").resolved);
  ASSERT_TRUE(fs::is_directory(dir / "crash_logs"));
  // Exactly one report for the one crash; the successful health_check call in between must not add
  // another.
  int reports = 0;
  for (auto& e : fs::directory_iterator(dir / "crash_logs")) {
    ++reports;
    EXPECT_EQ(e.path().filename().string().rfind("crash-backend-panic-", 0), 0u);
  }
  EXPECT_EQ(reports, 1);
}

TEST_F(DispatcherTest, ACommandAnswersInPlaceOnlyWhenItNeedNotWait) {
  auto d = make();
  const auto caller = std::this_thread::get_id();
  // The three checks belong together: which body ran, that the reply came before invoke returned,
  // and that it came on this thread.
  Answer in_place = answer(d, "in_place_cmd", Json::parse(R"({"page":1})"));
  EXPECT_EQ(in_place.reply.text, R"("in place")");
  EXPECT_TRUE(in_place.before_return);
  EXPECT_EQ(in_place.thread, caller);

  would_wait = true;
  Answer waited = answer(d, "in_place_cmd", Json::parse(R"({"page":1})"));
  EXPECT_EQ(waited.reply.text, R"("task")");
  EXPECT_NE(waited.thread, caller);

  Answer task = answer(d, "health_check");
  EXPECT_TRUE(task.reply.resolved);
  EXPECT_NE(task.thread, caller) << "a command without an in-place answer is a task";
}

TEST_F(DispatcherTest, AnInPlaceCallIsCheckedAndRejectedAsATaskIs) {
  auto d = make();
  // A missing, a negative and a wrongly typed page. The expected text is taken from run on the
  // same arguments, so the in-place path cannot drift from the ordinary one.
  for (const char* args : {"{}", R"({"page":-1})", R"({"page":"1"})"}) {
    Answer in_place = answer(d, "in_place_cmd", Json::parse(args));
    Reply task = d.run(*d.find("in_place_cmd"), {Json::parse(args), false});
    EXPECT_FALSE(in_place.reply.resolved) << args;
    EXPECT_TRUE(in_place.before_return) << args;
    EXPECT_EQ(in_place.reply.text, task.text) << args;
  }
  Answer crashed = answer(d, "crashing_in_place_cmd");
  EXPECT_TRUE(crashed.before_return);
  EXPECT_EQ(crashed.reply.text, std::string("Lệnh crashing_in_place_cmd gặp lỗi nghiêm trọng và đã dừng. Chi tiết đã "
                                            "được ghi vào báo cáo lỗi (crash_logs)."));
  // The three refused calls above left no report; the one file is from the crash.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "crash_logs"), fs::directory_iterator()), 1);
  EXPECT_TRUE(answer(d, "in_place_cmd", Json::parse(R"({"page":1})")).reply.resolved);
}

TEST_F(DispatcherTest, AReadRunsOnTheReadPoolUntilItsCallsProveQuickThenOnTheCallersThread) {
  auto d = make();
  // One call is enough to prove this read quick: it costs kQuickRead less 50 microseconds, and the
  // calls after it are answered on this thread.
  Answer first = answer(d, "quick_read");
  EXPECT_EQ(first.reply.text, R"("read pool")") << "a read of unknown cost never holds up the caller";
  for (int i = 0; i < 3; ++i) {
    Answer next = answer(d, "quick_read");
    EXPECT_EQ(next.reply.text, R"("caller")");
    EXPECT_TRUE(next.before_return);
    EXPECT_EQ(next.thread, std::this_thread::get_id());
  }
  // Repeated to show that a slow read never moves over, however often it is called.
  for (int i = 0; i < 3; ++i) {
    Answer slow = answer(d, "slow_read");
    EXPECT_EQ(slow.reply.text, R"("read pool")") << "call " << i << " of a read slower than a hand-over";
  }
  EXPECT_EQ(call(d, "health_check").text, "{}") << "other commands still run as tasks";
}

// The next call of a read that proved quick may ask for far more (a wider window): on the caller's thread it stops at
// the budget and runs again on the read pool, and the caller's thread answers its next call meanwhile.
TEST_F(DispatcherTest, AQuickReadThatTurnsSlowGivesTheCallersThreadBackForTheNextCall) {
  auto d = make();
  const Json narrow = Json::parse(R"({"days":1})");
  answer(d, "windowed_read", narrow);  // its first call, on the read pool
  // Brings the command to the caller's thread first; without that, the wide call below would go
  // straight to the pool and never meet a budget.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(answer(d, "windowed_read", narrow).reply.text, R"("caller")");

  std::promise<Answer> wide_done;
  std::atomic<bool> returned{false};
  // Calls invoke itself because answer() would wait for the reply, and this reply cannot come
  // before the gate is opened further down.
  d.invoke("windowed_read", {Json::parse(R"({"days":365})"), false}, [&](const Reply& r) {
    wide_done.set_value({r, std::this_thread::get_id(), !returned.load()});
  });
  returned = true;
  // The wide read still reads on the read pool; the caller's thread is free for the next call.
  Answer next = answer(d, "in_place_cmd", Json::parse(R"({"page":1})"));
  EXPECT_EQ(next.reply.text, R"("in place")");
  EXPECT_TRUE(next.before_return);
  auto wide = wide_done.get_future();
  // A poll without waiting: the wide read must still be held at the gate, which shows that the
  // call above was answered while it was under way.
  EXPECT_NE(wide.wait_for(0s), std::future_status::ready);
  open_wide_gate.set_value();
  ASSERT_EQ(wide.wait_for(5s), std::future_status::ready);
  Answer got = wide.get();
  EXPECT_EQ(got.reply.text, R"("read pool")") << "the whole read, not the one the budget stopped";
  EXPECT_FALSE(got.before_return);
  // The pool run cost a second on the test's clock, so even the one-day window has to prove itself
  // on the pool again.
  EXPECT_EQ(answer(d, "windowed_read", narrow).reply.text, R"("read pool")")
      << "the command stays off the caller's thread until its calls prove quick again";
}

TEST_F(DispatcherTest, CallsOfTheSameCommandRunAtTheSameTime) {
  auto d = make();
  std::promise<void> a, b;
  d.invoke("slow_command", {Json::object(), false}, [&](const Reply&) { a.set_value(); });
  d.invoke("slow_command", {Json::object(), false}, [&](const Reply&) { b.set_value(); });
  // Both replies are awaited before the test ends, since the callbacks refer to the local
  // promises.
  a.get_future().wait();
  b.get_future().wait();
  // The count can reach 2 only if the second body started before the first one finished.
  EXPECT_EQ(max_running.load(), 2);
}

}  // namespace
}  // namespace sokara
