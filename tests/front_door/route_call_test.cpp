// Where a read call goes: shell services through the grant table, everything else to the dispatcher, which names
// an unknown command before it reads any argument.
#include "front_door/route_call.h"

#include <gtest/gtest.h>

#include <future>

#include "core/app_handle.h"
#include "front_door/permissions.h"

namespace sokara::front_door {
namespace {

struct Case {
  const char* name;
  const char* message;
  bool resolved;
  const char* text;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RouteCall : public ::testing::TestWithParam<Case> {
 protected:
  RouteCall()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}},
        dispatcher(table(), app) {}

  static std::vector<CommandSpec> table() {
    std::vector<CommandSpec> t;
    t.push_back({"echo_command", {{"text", records::text(), false}}, false, [](CommandContext&, const CallArgs& args) {
                   return Reply::resolve(args.all());
                 }});
    t.push_back({"health_check", {}, false, [](CommandContext&, const CallArgs&) {
                   return Reply::resolve_json(R"({"status":"ok"})");
                 }});
    return t;
  }

  Reply route(const std::string& message, std::string_view window = "main") {
    auto answer = std::make_shared<std::promise<Reply>>();
    route_call(window, read_call_envelope(message), dispatcher, [answer](const Reply& r) { answer->set_value(r); });
    return answer->get_future().get();
  }

  Runtime runtime{2, 1};
  EventBus events;
  AppHandle app;
  Dispatcher dispatcher;
};

TEST_P(RouteCall, AnswersOnce) {
  Reply r = route(GetParam().message);
  EXPECT_EQ(r.resolved, GetParam().resolved);
  EXPECT_EQ(r.text, GetParam().text);
}

constexpr const char* kMissingText =
    "invalid args `text` for command `echo_command`: command echo_command missing required key text";

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteCall,
    ::testing::Values(
        Case{"ProgramCommand", R"({"id":1,"cmd":"echo_command","args":{"text":"Xin chào"}})", true,
             R"({"text":"Xin chào"})"},
        Case{"MissingArgument", R"({"id":2,"cmd":"echo_command","args":{}})", false, kMissingText},
        Case{"UnknownCommand", R"({"id":3,"cmd":"khong_co_lenh","args":{}})", false, "Command khong_co_lenh not found"},
        // Arguments that are not an object: the name is checked first, then every declared key is missing.
        Case{"UnknownCommandWithListArgs", R"({"id":4,"cmd":"khong_co_lenh","args":[1,2]})", false,
             "Command khong_co_lenh not found"},
        Case{"ListArgsLackEveryKey", R"({"id":5,"cmd":"echo_command","args":[1,2]})", false, kMissingText},
        Case{"NumberArgsLackEveryKey", R"({"id":6,"cmd":"echo_command","args":5})", false, kMissingText},
        Case{"ListArgsWithoutDeclaredArguments", R"({"id":7,"cmd":"health_check","args":[1,2]})", true,
             R"({"status":"ok"})"},
        Case{"NoCommand", R"({"id":8,"args":{}})", false, kMissingCommandText},
        // Shell services: nothing is granted in this build.
        Case{"GrantedNowhere", R"({"id":9,"cmd":"plugin:app|version","args":{}})", false,
             "Command plugin:app|version not allowed by ACL"},
        Case{"WritingService", R"({"id":10,"cmd":"plugin:fs|write_text_file","args":[1,2]})", false,
             "Command plugin:fs|write_text_file not allowed by ACL"},
        Case{"ServiceWithoutCommand", R"({"id":11,"cmd":"plugin:","args":{}})", false,
             "Command plugin: not allowed by ACL"},
        Case{"ProgramNameAsService", R"({"id":12,"cmd":"plugin:echo_command","args":{}})", false,
             "Command plugin:echo_command not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginPermission, AGrantAdmitsItsFullNameForItsWindowOnly) {
  const PluginGrant grants[] = {{"plugin:app|version", "main"}};
  EXPECT_TRUE(check_plugin_permission("plugin:app|version", "main", grants).ok());
  EXPECT_EQ(check_plugin_permission("plugin:app|version", "other", grants).error(),
            "Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(check_plugin_permission("plugin:app|version", "main2", grants).error(),
            "Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(check_plugin_permission("plugin:app|version|x", "main", grants).error(),
            "Command plugin:app|version|x not allowed by ACL");
  EXPECT_FALSE(check_plugin_permission("plugin:app|version", "main").ok());
}

}  // namespace
}  // namespace sokara::front_door
