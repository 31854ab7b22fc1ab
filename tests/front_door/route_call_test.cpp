// Where a read call goes: every call through the permission check, shell services to the services behind it,
// everything else to the dispatcher, which names an unknown command before it reads any argument.
#include "front_door/route_call.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "front_door/permissions.h"
#include "records/fields.h"
#include "support/result_assert.h"

namespace sokara::front_door {
namespace {

// Answers every service call with what reached it: service, command and the number of grants it passed with.
class EchoServices : public ServiceHost {
 public:
  // Responds before returning, on the caller's thread, and sends the grants as a count rather than
  // a list. OrderedJson keeps the members in the order written here, and the service cases compare
  // the reply's text whole, so reordering these members breaks them.
  void call(ServiceCall call, Responder respond) override {
    respond(Reply::resolve(OrderedJson{
        {"service", call.service}, {"command", call.command}, {"grants", call.grants.size()}, {"args", call.args}}));
  }
};

struct Case {
  const char* name;
  const char* message;
  // True sends the call from a local page with an empty address, false from a page of another
  // origin. The same service call, `plugin:app|version`, appears with both values and is answered
  // only for the local page.
  bool local;
  bool resolved;
  // Compared in full with the reply: compact JSON when `resolved` is true, the plain refusal text
  // otherwise.
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct; a failing case then prints its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Serves both the parameterised cases and a plain TEST_F below. Every test gets a fresh dispatcher
// and service host, so no case can depend on what another one did.
class RouteCall : public ::testing::TestWithParam<Case> {
 protected:
  RouteCall()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}},
        dispatcher(table(), app) {}

  // Static because it runs in the constructor's initialiser list, while the fixture is still being
  // built; its handlers capture nothing from the fixture.
  static std::vector<CommandEntry> table() {
    std::vector<CommandEntry> t;
    // Sends its arguments back as the handler sees them, which makes the reader's work visible:
    // with `{"text":"a","z":{...}}` the reply is `{"text":"a"}`, so the undeclared `z` never
    // reached the handler.
    t.push_back({"echo_command", {{"text", records::text(), false}}, false, [](CommandContext&, const CallArgs& args) {
                   return Reply::resolve(args.all());
                 }});
    // Declares no arguments, so there is no key to miss: a call with `[1,2]` as its arguments
    // still resolves, whereas the same list sent to `echo_command` is refused for lacking `text`.
    t.push_back({"health_check", {}, false, [](CommandContext&, const CallArgs&) {
                   return Reply::resolve_json(R"({"status":"ok"})");
                 }});
    return t;
  }

  // Turns the callback into a return value, so the reply may come from this thread or another. The
  // promise is shared because a promise cannot be copied, while the responder holding it may have
  // to be. A second reply would make `set_value` throw, and a reply that never comes leaves
  // `get()` waiting for good, so a lost answer shows up as a hanging test. `host` may be null,
  // which stands for a build without shell services.
  Reply route(const std::string& message, const CallSource& source, ServiceHost* host) {
    auto answer = std::make_shared<std::promise<Reply>>();
    route_call(source, read_call_envelope(message), {dispatcher, host},
               [answer](const Reply& r) { answer->set_value(r); });
    return answer->get_future().get();
  }

  // Declaration order matters: members are initialised in this order, and `app` is built from
  // `runtime` and `events`, then `dispatcher` from `app`. Destruction goes the other way, so the
  // dispatcher is gone before what it was built on.
  Runtime runtime{2, 1};
  EventBus events;
  AppHandle app;
  Dispatcher dispatcher;
  EchoServices services;
};

// Takes the raw message through envelope reading, the permission check and the dispatcher or the
// services. An envelope that could not be read takes the same path: its error text is expected
// back as an unresolved reply, as in the NoCommand case.
TEST_P(RouteCall, AnswersOnce) {
  PageOrigin origin{GetParam().local, GetParam().local ? "" : "https://evil.example/"};
  Reply r = route(GetParam().message, {.window = "main", .webview = "main", .origin = origin}, &services);
  EXPECT_EQ(r.resolved, GetParam().resolved);
  EXPECT_EQ(r.text, GetParam().text);
}

// Shared by the empty object, the list and the number given as arguments: all three lack the
// declared key, and the caller must get the same words for each.
constexpr const char* kMissingText =
    "invalid args `text` for command `echo_command`: command echo_command missing required key text";

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and made of letters, digits or underscores. The `grants` number in a service reply comes
// from the application's real grant table: adding a grant for `plugin:app|version` would change
// the expected 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteCall,
    ::testing::Values(
        Case{"ProgramCommand", R"({"id":1,"cmd":"echo_command","args":{"text":"Xin chào"}})", true, true,
             R"({"text":"Xin chào"})"},
        Case{"MissingArgument", R"({"id":2,"cmd":"echo_command","args":{}})", true, false, kMissingText},
        Case{"UnknownCommand", R"({"id":3,"cmd":"khong_co_lenh","args":{}})", true, false,
             "Command khong_co_lenh not found"},
        // Arguments that are not an object: the name is checked first, then every declared key is missing.
        Case{"UnknownCommandWithListArgs", R"({"id":4,"cmd":"khong_co_lenh","args":[1,2]})", true, false,
             "Command khong_co_lenh not found"},
        Case{"ListArgsLackEveryKey", R"({"id":5,"cmd":"echo_command","args":[1,2]})", true, false, kMissingText},
        Case{"NumberArgsLackEveryKey", R"({"id":6,"cmd":"echo_command","args":5})", true, false, kMissingText},
        Case{"ListArgsWithoutDeclaredArguments", R"({"id":7,"cmd":"health_check","args":[1,2]})", true, true,
             R"({"status":"ok"})"},
        Case{"NoCommand", R"({"id":8,"args":{}})", true, false, kMissingCommandText},
        // A member given twice fails the argument it lies in; one under an undeclared key is never read.
        Case{"MemberGivenTwice", R"({"id":17,"cmd":"echo_command","args":{"text":{"doc_id":"a","doc_id":"b"}}})", true,
             false, "invalid args `text` for command `echo_command`: duplicate field `doc_id`"},
        Case{"ArgumentGivenTwice", R"({"id":18,"cmd":"echo_command","args":{"text":"a","text":"b"}})", true, false,
             "invalid args `text` for command `echo_command`: duplicate field `text`"},
        Case{"RepeatUnderAnUndeclaredKey", R"({"id":19,"cmd":"echo_command","args":{"text":"a","z":{"q":1,"q":2}}})",
             true, true, R"({"text":"a"})"},
        Case{"EnvelopeMemberGivenTwice", R"({"id":20,"cmd":"health_check","cmd":"echo_command"})", true, false,
             kNotAnEnvelopeText},
        // Shell services: granted ones reach the services with their grants, the rest are refused unrun.
        Case{"GrantedService", R"({"id":9,"cmd":"plugin:app|version","args":{}})", true, true,
             R"({"service":"app","command":"version","grants":1,"args":{}})"},
        Case{"GrantedTwice", R"({"id":10,"cmd":"plugin:shell|open","args":{"path":"https://ab"}})", true, true,
             R"({"service":"shell","command":"open","grants":2,"args":{"path":"https://ab"}})"},
        Case{"WindowChangeRefused", R"({"id":11,"cmd":"plugin:window|set_title","args":{}})", true, false,
             "Command plugin:window|set_title not allowed by ACL"},
        Case{"WritingService", R"({"id":12,"cmd":"plugin:fs|write_text_file","args":[1,2]})", true, false,
             "Command plugin:fs|write_text_file not allowed by ACL"},
        Case{"ServiceWithoutCommand", R"({"id":13,"cmd":"plugin:","args":{}})", true, false,
             "Command plugin: not allowed by ACL"},
        Case{"ProgramNameAsService", R"({"id":14,"cmd":"plugin:echo_command","args":{}})", true, false,
             "Command plugin:echo_command not allowed by ACL"},
        // A page of another origin calls nothing at all.
        Case{"RemoteProgramCommand", R"({"id":15,"cmd":"health_check","args":{}})", false, false,
             "Command health_check not allowed by ACL"},
        Case{"RemoteService", R"({"id":16,"cmd":"plugin:app|version","args":{}})", false, false,
             "Command plugin:app|version not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

// A TEST_F on a parameterised fixture has no parameter, so GetParam() must not be called here. The
// call has to pass the permission check first, since a refusal there would give the ACL text
// instead; what is left to report is that no host exists to run it.
TEST_F(RouteCall, WithoutServicesAPassingServiceCallIsNotFound) {
  Reply r =
      route(R"({"id":1,"cmd":"plugin:app|version"})", {.window = "main", .webview = "main", .origin = {}}, nullptr);
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.text,
            "Chức năng app|version của cửa sổ ứng dụng chưa có trong bản Sokara này trên Linux, nên thao tác này không "
            "thực hiện được");
  // The code lets a caller tell a service that this build lacks from other failures without
  // comparing the Vietnamese text.
  EXPECT_EQ(r.code, kNotInThisBuildCode);
}

// The check itself, over the application's table.
struct GrantCase {
  const char* name;
  const char* command;
  // Used as both the window's and the webview's label when the call source is built.
  const char* window;
  bool local;
  int grants;  // -1: refused
};

void PrintTo(const GrantCase& c, std::ostream* os) { *os << c.name; }

class AppGrants : public ::testing::TestWithParam<GrantCase> {};

// Asks the permission check directly, with no dispatcher, so a command named here need not be
// implemented. Zero grants is not a refusal: a local `health_check` succeeds with an empty list,
// while -1 expects an error.
TEST_P(AppGrants, Check) {
  const auto& c = GetParam();
  CallSource source{.window = c.window, .webview = c.window, .origin = {c.local, c.local ? "" : "https://x.example"}};
  auto grants = check_call(app_grant_table(), c.command, source);
  if (c.grants < 0) {
    ASSERT_FALSE(grants.ok());
    EXPECT_EQ(grants.error(), "Command " + std::string(c.command) + " not allowed by ACL");
  } else {
    ASSERT_OK(grants);
    EXPECT_EQ(static_cast<int>(grants->size()), c.grants);
  }
}

// Labels and command names must match whole: `main2` gets nothing from a grant for `main`, and
// `plugin:app|version|x` gets nothing from the one for `plugin:app|version`. The counts follow the
// grant table, so a change to that table has to be matched here.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppGrants,
    ::testing::Values(GrantCase{"WindowTitle", "plugin:window|title", "main", true, 1},
                      GrantCase{"WindowSetTitle", "plugin:window|set_title", "main", true, -1},
                      GrantCase{"WebviewCreate", "plugin:webview|create_webview", "main", true, -1},
                      GrantCase{"FsReadText", "plugin:fs|read_text_file", "main", true, 3},
                      GrantCase{"FsStat", "plugin:fs|stat", "main", true, 2},
                      GrantCase{"FsMkdir", "plugin:fs|mkdir", "main", true, 1},
                      GrantCase{"FsWrite", "plugin:fs|write_text_file", "main", true, -1},
                      GrantCase{"FsRemove", "plugin:fs|remove", "main", true, -1},
                      GrantCase{"DialogMessage", "plugin:dialog|message", "main", true, 2},
                      GrantCase{"DialogOpen", "plugin:dialog|open", "main", true, 2},
                      GrantCase{"DialogSave", "plugin:dialog|save", "main", true, 1},
                      GrantCase{"DialogAsk", "plugin:dialog|ask", "main", true, -1},
                      GrantCase{"ShellExecute", "plugin:shell|execute", "main", true, -1},
                      GrantCase{"ShellSpawn", "plugin:shell|spawn", "main", true, -1},
                      GrantCase{"ProcessRestart", "plugin:process|restart", "main", true, 1},
                      GrantCase{"UpdaterCheck", "plugin:updater|check", "main", true, 1},
                      GrantCase{"ResourcesClose", "plugin:resources|close", "main", true, 1},
                      GrantCase{"OtherWindow", "plugin:app|version", "settings", true, -1},
                      GrantCase{"WindowLabelOnlyStartsWithMain", "plugin:app|version", "main2", true, -1},
                      GrantCase{"NoBar", "plugin:app", "main", true, -1},
                      GrantCase{"SecondBar", "plugin:app|version|x", "main", true, -1},
                      GrantCase{"LocalProgramCommand", "health_check", "main", true, 0},
                      GrantCase{"RemoteProgramCommand", "health_check", "main", false, -1},
                      GrantCase{"RemoteService", "plugin:app|version", "main", false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the shape of the whole table, so that a grant added with a scope, another window, a webview
// list or remote access fails here until the change is made on purpose. The scope value 1 is the
// key under which the URL patterns are looked up in `command_scopes` further down.
TEST(AppGrantTable, OnlyTheSecondGrantOfShellOpenCarriesTheUrlScope) {
  const GrantTable& table = app_grant_table();
  const auto& open = table.allowed.at("plugin:shell|open");
  ASSERT_EQ(open.size(), 2u);
  EXPECT_FALSE(open[0].scope.has_value());
  EXPECT_EQ(open[1].scope, 1u);
  for (const auto& [name, grants] : table.allowed) {
    for (size_t i = 0; i < grants.size(); ++i) {
      if (name == "plugin:shell|open" && i == 1) continue;
      EXPECT_FALSE(grants[i].scope.has_value()) << name;
      EXPECT_EQ(grants[i].windows, std::vector<std::string>{"main"}) << name;
      EXPECT_TRUE(grants[i].local && grants[i].webviews.empty()) << name;
    }
  }
  const Scope& urls = table.command_scopes.at(1);
  EXPECT_EQ(urls.allow.size(), 6u);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma inside them would otherwise split the macro's argument.
  EXPECT_EQ(urls.allow.front(), (Json{{"url", "https://*"}}));
  EXPECT_EQ(urls.allow.back(), (Json{{"url", "tel:*"}}));
  const Scope& paths = table.global_scopes.at("fs");
  EXPECT_EQ(paths.allow, (std::vector<Json>{Json{{"path", "$APPDATA"}}, Json{{"path", "$APPDATA/**"}},
                                            Json{{"path", "$APPLOCALDATA"}}, Json{{"path", "$APPLOCALDATA/**"}}}));
  EXPECT_TRUE(table.denied.empty());
  // With this false, a program command from a local page passes with no grant at all, which is why
  // LocalProgramCommand above expects 0 and not a refusal.
  EXPECT_FALSE(table.program_commands_need_grant);
}

TEST(PageOrigins, OwnSchemesAreLocalEverythingElseRemote) {
  const std::vector<std::string_view> own{"sokara", "asset"};
  constexpr std::string_view kApp = "sokara://localhost";
  for (const char* local : {"sokara://localhost/index.html", "SOKARA://LocalHost:9/x?y#z", "http://sokara.localhost/",
                            "https://asset.localhost/a"}) {
    EXPECT_TRUE(classify_origin(local, kApp, own).local) << local;
  }
  for (const char* remote :
       {"https://evil.example/", "sokara://evil/", "http://localhost/", "http://evil.localhost/", "about:blank", ""}) {
    PageOrigin origin = classify_origin(remote, kApp, own);
    EXPECT_FALSE(origin.local) << remote;
    // A remote origin keeps its address exactly as given, even when that is empty.
    EXPECT_EQ(origin.address, remote);
  }
}

// Dropping the tail does not let a longer name borrow a shorter one's grant: the permission check
// is given the full name and refuses `plugin:app|version|x` in the cases above.
TEST(ServiceNames, SplitAtTheFirstBarAndDropAnythingAfterASecond) {
  auto parts = split_service_name("plugin:fs|read_text_file|x");
  EXPECT_EQ(parts.service, "fs");
  EXPECT_EQ(parts.command, "read_text_file");
  EXPECT_EQ(split_service_name("plugin:app").command, "");
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("https://*", "https://ab/c"));
  // Here `*` takes `xx` and `?` takes `c`. In the next line `?` has to take the final `d`, which
  // leaves nothing for the pattern's own `d`, so the match fails.
  EXPECT_TRUE(glob_match("a*b?d", "axxbcd"));
  EXPECT_FALSE(glob_match("a*b?d", "axxbd"));
}

// A large call is looked over before it is parsed: a text far longer than its declared argument allows, at any depth,
// is never parsed, and the call is refused with the very words the argument reader gives a text just past the bound;
// the command never runs. A text within its bound, however large, arrives whole.
class OversizedCalls : public ::testing::Test {
 protected:
  // Has two kinds of text with different bounds: `ten` may hold 400 characters, and each entry of
  // the list `ghi_chu` 2000, as the refusals below spell out. The second one shows that the look
  // reaches texts inside lists.
  struct Person {
    std::string ten;
    std::vector<std::string> ghi_chu;
    static constexpr const char* kRecordName = "Person";
    static auto fields() {
      return std::make_tuple(records::field("ten", &Person::ten, records::name_text()),
                             records::field("ghi_chu", &Person::ghi_chu));
    }
  };

  OversizedCalls()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}},
        dispatcher(table(), app) {}

  // Called while the fixture is still under construction, before `ran` is initialised. That works
  // because the handler only stores `this` here and touches the counter when a call runs it.
  std::vector<CommandEntry> table() {
    std::vector<CommandEntry> t;
    t.push_back({"save_person",
                 {{"person", records::type_of<Person>(), false}, {"file", records::bulk_text(), true}},
                 false,
                 [this](CommandContext&, const CallArgs& args) {
                   // Counted before the reply is returned, so once `route` has the answer the test
                   // reads the final count, whichever thread ran the handler.
                   ++ran;
                   const OrderedJson& all = args.all();
                   // Replies with the file's size instead of its text, so the test can check that
                   // megabytes arrived without sending them back. `file` may be absent, hence the
                   // look before reading it.
                   return Reply::resolve(
                       OrderedJson{{"file_bytes", all.contains("file") ? all["file"].get<std::string>().size() : 0}});
                 }});
    return t;
  }

  // Unlike the other fixture's version, this hands the dispatcher's declared arguments to the
  // envelope reader. It needs them to know each text's bound before parsing; the dispatcher
  // therefore has to exist before a message is read.
  Reply route(const std::string& message) {
    auto answer = std::make_shared<std::promise<Reply>>();
    route_call({.window = "main", .webview = "main", .origin = {}},
               read_call_envelope(message, arguments_of(dispatcher)), {dispatcher, nullptr},
               [answer](const Reply& r) { answer->set_value(r); });
    return answer->get_future().get();
  }

  // Leaves `file` out altogether when it is empty. No id is sent, because the reply comes back
  // through the callback and is not matched by id.
  static std::string call(const Json& person, const std::string& file = "") {
    Json args{{"person", person}};
    if (!file.empty()) args["file"] = file;
    return write_json(Json{{"cmd", "save_person"}, {"args", args}});
  }

  Runtime runtime{2, 1};
  EventBus events;
  AppHandle app;
  Dispatcher dispatcher;
  int ran = 0;
};

TEST_F(OversizedCalls, AreRefusedUnparsedWithTheReadersWords) {
  const std::string name_text =
      "invalid args `person` for command `save_person`: Trường `ten` dài hơn 400 ký tự cho phép";
  const std::string note_text =
      "invalid args `person` for command `save_person`: Trường `ghi_chu` dài hơn 2000 ký tự cho phép";
  struct Case {
    const char* name;
    std::string message;
    std::string refusal;
  };
  // 15 << 20 is 15,728,640 characters: far past both bounds, yet the envelope must stay under its
  // own size limit, or the refusal would be about the envelope and not name the field.
  const std::string flood(size_t{15} << 20, 'x');
  // The 401-character name is one past its bound and is the measure for the others: floods caught
  // before parsing must give the same code and words. The case with a file of 524,288 characters
  // checks that a large text allowed by its own argument does not hide the oversized name beside
  // it.
  for (const Case& c : std::vector<Case>{
           {"AFloodedName", call({{"ten", flood}, {"ghi_chu", Json::array()}}), name_text},
           {"ANameJustPastItsBound", call({{"ten", std::string(401, 'x')}, {"ghi_chu", Json::array()}}), name_text},
           {"AFloodedNoteInAList", call({{"ten", "A"}, {"ghi_chu", {"ok", flood}}}), note_text},
           {"AFloodedNameBesideALargeFile",
            call({{"ten", flood}, {"ghi_chu", Json::array()}}, std::string(1 << 19, 'f')), name_text},
       }) {
    const Reply reply = route(c.message);
    EXPECT_FALSE(reply.resolved) << c.name;
    EXPECT_EQ(reply.code, kInvalidValueCode) << c.name;
    EXPECT_EQ(reply.text, c.refusal) << c.name;
  }
  EXPECT_EQ(ran, 0);

  // Looks at the envelope alone, to see how the refusal is carried. The oversized text is left
  // empty in the value and its argument is recorded under the top-level name `person`, not the
  // field `ten`; without that record the name would pass for one that was really empty.
  const CallEnvelope looked =
      read_call_envelope(call({{"ten", flood}, {"ghi_chu", Json::array()}}), arguments_of(dispatcher));
  EXPECT_EQ(looked.args["person"]["ten"], "") << "the flood was never parsed into the value";
  EXPECT_EQ(looked.oversized_args.count("person"), 1u);

  // 12 << 20 is 12,582,912 characters, so the call is about as large as the refused ones. It goes
  // through because `file` is declared as bulk text, which shows that the bound of each text
  // decides and not the size of the call.
  const Reply whole = route(call({{"ten", "Công ty A"}, {"ghi_chu", {"ghi chú"}}}, std::string(12 << 20, 'f')));
  // Has to stop the test on failure, since a refusal's text is not JSON and parsing it on the next
  // line would throw.
  ASSERT_TRUE(whole.resolved) << whole.text;
  EXPECT_EQ(Json::parse(whole.text)["file_bytes"], 12 << 20);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace sokara::front_door
