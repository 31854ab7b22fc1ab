// The window's command channel: which messages can be answered, and where each call goes.
#include "shell/channel.h"

#include <gtest/gtest.h>

#include <future>

#include "core/app_handle.h"
#include "shell/permissions.h"

namespace sokara::shell {
namespace {

// One message and what must be read from it. When id is empty the other expectations are not
// checked, so those cases leave them as "".
struct ReadCase {
  const char* message;
  std::optional<int64_t> id;
  const char* cmd;
  const char* args;   // compact JSON
  const char* error;  // "" when the call is well formed
};

class ReadWindowCall : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWindowCall, IdCommandAndArguments) {
  const auto& c = GetParam();
  WindowCall call = read_window_call(c.message);
  EXPECT_EQ(call.id, c.id);
  // Without an id no answer can be matched to the call, so what the other fields hold is left
  // open.
  if (!c.id) return;
  EXPECT_EQ(call.cmd, c.cmd);
  EXPECT_EQ(write_json(call.args), c.args);
  EXPECT_EQ(call.error, c.error);
}

constexpr auto kNone = std::nullopt;

// An id must be a whole number from 1 to 2^53, though it may be written as 3.0. Above 2^53 a
// double cannot hold every integer: 9007199254740993 would round to 9007199254740992 and the
// answer would carry another call's id. Missing or null args become {}, while an array is a fault
// that is reported under the id, again with {} as args.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWindowCall,
    ::testing::Values(ReadCase{R"({"id":1,"cmd":"health_check","args":{}})", 1, "health_check", "{}", ""},
                      ReadCase{R"({"id":7,"cmd":"lay_thong_bao_app","args":{"page":1,"size":10}})", 7,
                               "lay_thong_bao_app", R"({"page":1,"size":10})", ""},
                      ReadCase{R"({"id":3.0,"cmd":"health_check"})", 3, "health_check", "{}", ""},
                      ReadCase{R"({"id":2,"cmd":"health_check","args":null})", 2, "health_check", "{}", ""},
                      ReadCase{R"({"id":9007199254740992,"cmd":"x_command"})", int64_t{1} << 53, "x_command", "{}", ""},
                      // Answerable, but malformed.
                      ReadCase{R"({"id":4,"args":{}})", 4, "", "{}", "Lời gọi không hợp lệ: thiếu tên lệnh (cmd)"},
                      ReadCase{R"({"id":4,"cmd":""})", 4, "", "{}", "Lời gọi không hợp lệ: thiếu tên lệnh (cmd)"},
                      ReadCase{R"({"id":5,"cmd":"health_check","args":[1]})", 5, "health_check", "{}",
                               "Lời gọi không hợp lệ: tham số (args) của lệnh health_check phải là một đối tượng JSON"},
                      // No id the page could match: nobody to answer.
                      ReadCase{R"({"cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"({"id":0,"cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"({"id":-1,"cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"({"id":1.5,"cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"({"id":"1","cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"({"id":9007199254740993,"cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"({"id":18446744073709551615,"cmd":"health_check"})", kNone, "", "", ""},
                      ReadCase{R"([1,"health_check"])", kNone, "", "", ""}, ReadCase{"not json", kNone, "", "", ""}));

class RouteWindowCall : public ::testing::Test {
 protected:
  RouteWindowCall()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}},
        dispatcher(table(), app) {}

  // Static because the constructor calls it while the members are still being set up. The one
  // command returns its arguments unchanged, so a test can see exactly what reached the handler.
  static std::vector<CommandSpec> table() {
    std::vector<CommandSpec> t;
    t.push_back({"echo_command", {{"text", records::text(), false}}, false, [](CommandContext&, const CallArgs& args) {
                   return Reply::resolve(args.all());
                 }});
    return t;
  }

  // Blocks until the call is answered, so a message without an id must not be passed in: the wait
  // could go on forever. The promise is shared because it cannot be copied, while the callback
  // that holds it may be. A second answer to the same call would make set_value throw.
  Reply route(const std::string& message) {
    auto answer = std::make_shared<std::promise<Reply>>();
    route_window_call("main", read_window_call(message), dispatcher,
                      [answer](const Reply& r) { answer->set_value(r); });
    return answer->get_future().get();
  }

  // Members are built in the order declared here, whatever the constructor's list says. runtime
  // and events must precede app, and app must precede dispatcher, since each is used to build the
  // next.
  Runtime runtime{2, 1};
  EventBus events;
  AppHandle app;
  Dispatcher dispatcher;
};

TEST_F(RouteWindowCall, ProgramCommandsGoToTheDispatcher) {
  Reply r = route(R"({"id":1,"cmd":"echo_command","args":{"text":"Xin chào"}})");
  EXPECT_TRUE(r.resolved);
  EXPECT_EQ(r.text, R"({"text":"Xin chào"})");

  // A missing key is rejected before the handler runs, with a text that names both the argument
  // and the command. An unknown command is likewise answered with a rejection, so the page is not
  // left waiting.
  r = route(R"({"id":2,"cmd":"echo_command","args":{}})");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "invalid args `text` for command `echo_command`: command echo_command missing required key text");

  r = route(R"({"id":3,"cmd":"khong_co_lenh","args":{}})");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "Command khong_co_lenh not found");
}

TEST_F(RouteWindowCall, ServiceCallsAreRefusedByTheGrantTable) {
  // The prefix "plugin:" alone decides the path. Even "plugin:echo_command", whose ending is a
  // registered command, is refused and does not fall through to the dispatcher, and so is the bare
  // prefix.
  for (const char* name : {"plugin:app|version", "plugin:window|set_title", "plugin:fs|write_text_file",
                           "plugin:shell|open", "plugin:", "plugin:echo_command"}) {
    // The name is pasted into the JSON unescaped, which works because none of these names holds a
    // quote or a backslash.
    Reply r = route(std::string(R"({"id":1,"cmd":")") + name + R"(","args":{}})");
    EXPECT_FALSE(r.resolved) << name;
    EXPECT_EQ(r.text, std::string("Command ") + name + " not allowed by ACL");
  }
}

// The fault found while reading comes back as a rejection with its text unchanged, and not as a
// "not found" for an empty command name.
TEST_F(RouteWindowCall, MalformedCallsAreAnsweredWithTheirFault) {
  Reply r = route(R"({"id":1,"args":{}})");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text, "Lời gọi không hợp lệ: thiếu tên lệnh (cmd)");
}

// Name and window must both match in full: another window is refused, and so is a longer name that
// merely begins with the granted one.
TEST(PluginPermission, AGrantAdmitsItsFullNameForItsWindowOnly) {
  const PluginGrant grants[] = {{"plugin:app|version", "main"}};
  EXPECT_TRUE(check_plugin_permission("plugin:app|version", "main", grants).ok());
  EXPECT_EQ(check_plugin_permission("plugin:app|version", "other", grants).error(),
            "Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(check_plugin_permission("plugin:app|version|x", "main", grants).error(),
            "Command plugin:app|version|x not allowed by ACL");
  // Without a table argument the built-in grants apply, and they do not admit this service even
  // for the main window.
  EXPECT_FALSE(check_plugin_permission("plugin:app|version", "main").ok());
}

}  // namespace
}  // namespace sokara::shell
