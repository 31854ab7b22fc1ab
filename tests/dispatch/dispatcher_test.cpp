#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>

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
    return Dispatcher(std::move(table), app);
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
  }
}

TEST_F(DispatcherTest, BytesPayloadIsRejectedAtTheFirstArgument) {
  auto d = make();
  Reply r = d.run(*d.find("report_frontend_crash"), {Json(), true});
  EXPECT_EQ(r.text,
            "invalid args `source` for command `report_frontend_crash`: command report_frontend_crash expected a value "
            "for key source but the IPC call used a bytes payload");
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
