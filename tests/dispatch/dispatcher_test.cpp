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
#include "records/schema.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Glue echo_glue() {
  return [](CommandContext&, const CallArgs& args) { return Reply::resolve(args.all()); };
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}} {
    dir = tmp.path();
    app.data_dir = dir;
  }

  Dispatcher make() {
    std::vector<CommandEntry> table;
    table.push_back({"health_check", {}, false, echo_glue()});
    table.push_back(
        {"lay_thong_bao_app", {{"page", records::u32(), true}, {"size", records::u32(), true}}, false, echo_glue()});
    table.push_back(
        {"report_frontend_crash",
         {{"source", records::text(), false}, {"message", records::text(), false}, {"stack", records::text(), true}},
         false,
         echo_glue()});
    table.push_back({"needs_state_cmd", {}, true, echo_glue()});
    table.push_back({"not_built_cmd", {}, false, nullptr});
    table.push_back({"crashing_cmd", {}, false, [](CommandContext&, const CallArgs&) -> Reply {
                       throw std::runtime_error("mat_khau bị lộ?");
                     }});
    table.push_back({"slow_command", {}, false, [this](CommandContext&, const CallArgs&) {
                       int now = ++running;
                       int seen = max_running.load();
                       while (now > seen && !max_running.compare_exchange_weak(seen, now)) {
                       }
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
      if (would_wait) return std::nullopt;
      return Reply::resolve(OrderedJson("in place"));
    };
    table.push_back(std::move(in_place));
    CommandEntry crashing_in_place{"crashing_in_place_cmd", {}, false, echo_glue()};
    crashing_in_place.in_place = [](CommandContext&, const CallArgs&) -> std::optional<Reply> {
      throw std::runtime_error("hỏng tại chỗ");
    };
    table.push_back(std::move(crashing_in_place));
    // Reads, which say where they ran: the read pool or the caller's own thread.
    for (const char* name : {"quick_read", "slow_read"}) {
      CommandEntry read{name, {}, false, [this, name](CommandContext&, const CallArgs&) {
                          if (std::string_view(name) == "slow_read") std::this_thread::sleep_for(30ms);
                          return Reply::resolve(OrderedJson(runtime.reads.on_this_pool() ? "read pool" : "caller"));
                        }};
      read.reads_only = true;
      table.push_back(std::move(read));
    }
    // A read counts as quick below 5 ms, far from both reads' own costs, so a loaded machine does not move them.
    return Dispatcher(std::move(table), app, 5ms);
  }

  // One call through invoke: its reply, the thread that answered, and whether it was answered before invoke returned.
  struct Answer {
    Reply reply;
    std::thread::id thread;
    bool before_return = false;
  };
  Answer answer(Dispatcher& d, std::string_view name, Json args = Json::object()) {
    std::promise<Answer> done;
    std::atomic<bool> returned{false};
    d.invoke(name, {std::move(args), false}, [&](const Reply& r) {
      done.set_value({r, std::this_thread::get_id(), !returned.load()});
    });
    returned = true;
    auto f = done.get_future();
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

  Runtime runtime{4, 1};
  EventBus events;
  AppHandle app;
  testing::TempDir tmp;
  fs::path dir;
  std::atomic<int> running{0};
  std::atomic<int> max_running{0};
  std::atomic<bool> would_wait{false};
};

TEST_F(DispatcherTest, NamesMatchExactlyOrAreRejectedAsSent) {
  auto d = make();
  EXPECT_TRUE(call(d, "health_check").resolved);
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
  EXPECT_NE(state.text.find("needs_state_cmd"), std::string::npos);
  Reply body = call(d, "not_built_cmd");
  EXPECT_FALSE(body.resolved);
  EXPECT_NE(body.text.find("not_built_cmd"), std::string::npos);
}

TEST_F(DispatcherTest, CrashingBodyIsRejectedReportedAndOthersKeepWorking) {
  auto d = make();
  Reply r = call(d, "crashing_cmd");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, std::string("Lệnh crashing_cmd gặp lỗi nghiêm trọng và đã dừng. Chi tiết đã được ghi vào báo "
                                "cáo lỗi (crash_logs)."));
  EXPECT_TRUE(call(d, "health_check").resolved);
  ASSERT_TRUE(fs::is_directory(dir / "crash_logs"));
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
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "crash_logs"), fs::directory_iterator()), 1);
  EXPECT_TRUE(answer(d, "in_place_cmd", Json::parse(R"({"page":1})")).reply.resolved);
}

TEST_F(DispatcherTest, AReadRunsOnTheReadPoolUntilItsCallsProveQuickThenOnTheCallersThread) {
  auto d = make();
  Answer first = answer(d, "quick_read");
  EXPECT_EQ(first.reply.text, R"("read pool")") << "a read of unknown cost never holds up the caller";
  for (int i = 0; i < 3; ++i) {
    Answer next = answer(d, "quick_read");
    EXPECT_EQ(next.reply.text, R"("caller")");
    EXPECT_TRUE(next.before_return);
    EXPECT_EQ(next.thread, std::this_thread::get_id());
  }
  for (int i = 0; i < 3; ++i) {
    Answer slow = answer(d, "slow_read");
    EXPECT_EQ(slow.reply.text, R"("read pool")") << "call " << i << " of a read slower than a hand-over";
  }
  EXPECT_EQ(call(d, "health_check").text, "{}") << "other commands still run as tasks";
}

TEST_F(DispatcherTest, CallsOfTheSameCommandRunAtTheSameTime) {
  auto d = make();
  std::promise<void> a, b;
  d.invoke("slow_command", {Json::object(), false}, [&](const Reply&) { a.set_value(); });
  d.invoke("slow_command", {Json::object(), false}, [&](const Reply&) { b.set_value(); });
  a.get_future().wait();
  b.get_future().wait();
  EXPECT_EQ(max_running.load(), 2);
}

}  // namespace
}  // namespace sokara
