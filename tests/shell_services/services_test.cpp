// The shell services as the page reaches them: through the permission check, with the recording stand-ins.
#include "shell_services/services.h"

#include <gtest/gtest.h>

#include <future>
#include <tuple>
#include <vector>

#include "support/temp_dir.h"
#include "updater/updater.h"

namespace sokara::shell_services {
namespace {

namespace fs = std::filesystem;

class ShellServicesTest : public ::testing::Test {
 protected:
  ShellServicesTest()
      : app_{.data_dir = root_.path() / "data",
             .resource_dir = {},
             .settings = {},
             .runtime = runtime_,
             .events = events_,
             .states = {}} {
    testing::put(root_.path() / "data" / "ghi-chu.txt", "dữ liệu");
    // "Documents" lies outside both folders of the configuration below, so this file can be read
    // only after it has been picked.
    testing::put(root_.path() / "Documents" / "sao-ke.csv", "a;b");
    ShellServicesConfig config;
    config.folders = {root_.path() / "data", root_.path() / "state"};
    config.window_title = "Sokara";
    services_ = std::make_unique<ShellServices>(app_, ServiceKit{dialogs_, opener_, process_}, config);
  }

  // The whole road: the permission check for the window "main", then the services on a task.
  Reply call(const std::string& name, Json args = Json::object()) {
    // The command table is empty, so an answer with a value has to come from the services and not
    // from a program command.
    Dispatcher dispatcher({}, app_);
    // The promise is shared because the callback holds it too, and a lambda that owned a promise
    // outright could not be copied.
    auto answer = std::make_shared<std::promise<Reply>>();
    front_door::CallEnvelope envelope;
    envelope.id = 1;
    envelope.cmd = name;
    envelope.args = std::move(args);
    front_door::route_call({.window = "main", .webview = "main", .origin = {}}, std::move(envelope),
                           {dispatcher, services_.get()}, [answer](const Reply& r) { answer->set_value(r); });
    // The reply may come from another thread, before or after this line; the future covers both.
    // There is no time limit, so a call that is never answered hangs the test. The dispatcher
    // stays alive until the reply is here.
    return answer->get_future().get();
  }

  // The text is parsed only for a resolved reply, since the text of an error is a plain sentence
  // and not JSON.
  static void expect_value(const Reply& r, const Json& value) {
    EXPECT_TRUE(r.resolved) << r.text;
    if (r.resolved) {
      EXPECT_EQ(Json::parse(r.text), value);
    }
  }
  static void expect_error(const Reply& r, const std::string& text) {
    EXPECT_FALSE(r.resolved);
    EXPECT_EQ(r.text, text);
  }

  // app_ is built from root_, runtime_ and events_, so they are declared before it. services_
  // comes last and is therefore destroyed first, while everything it was given still exists.
  testing::TempDir root_;
  Runtime runtime_{4, 1};
  EventBus events_;
  AppHandle app_;
  std::shared_ptr<QueuedDialogs> dialogs_ = std::make_shared<QueuedDialogs>();
  std::shared_ptr<RecordingUrlOpener> opener_ = std::make_shared<RecordingUrlOpener>();
  std::shared_ptr<RecordingProcessControl> process_ = std::make_shared<RecordingProcessControl>();
  std::unique_ptr<ShellServices> services_;
};

TEST_F(ShellServicesTest, ApplicationInformationAndWindowTitle) {
  expect_value(call("plugin:app|version"), SOKARA_VERSION);
  expect_value(call("plugin:app|name"), "Sokara");
  expect_value(call("plugin:app|identifier"), "com.sokara.app");
  // The title is the one set in the fixture's configuration.
  expect_value(call("plugin:window|title"), "Sokara");
}

// These commands pass the permission check but have no service behind them. The reply names the
// command without its "plugin:" prefix and carries a code of its own, by which a caller can tell
// it from a failure.
TEST_F(ShellServicesTest, GrantedCommandsWithoutALinuxServiceAreNotInThisBuild) {
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"plugin:window|inner_size",
            "Chức năng window|inner_size của cửa sổ ứng dụng chưa có trong bản Sokara này "
            "trên Linux, nên thao tác này không thực hiện được"},
           {"plugin:menu|new",
            "Chức năng menu|new của cửa sổ ứng dụng chưa có trong bản Sokara này trên Linux, nên "
            "thao tác này không thực hiện được"},
           {"plugin:tray|set_title",
            "Chức năng tray|set_title của cửa sổ ứng dụng chưa có trong bản Sokara này trên "
            "Linux, nên thao tác này không thực hiện được"},
           {"plugin:fs|watch",
            "Chức năng fs|watch của cửa sổ ứng dụng chưa có trong bản Sokara này trên Linux, nên "
            "thao tác này không thực hiện được"},
           {"plugin:path|resolve",
            "Chức năng path|resolve của cửa sổ ứng dụng chưa có trong bản Sokara này trên "
            "Linux, nên thao tác này không thực hiện được"},
           {"plugin:app|register_listener",
            "Chức năng app|register_listener của cửa sổ ứng dụng chưa có trong bản "
            "Sokara này trên Linux, nên thao tác này không thực hiện được"},
       }) {
    Reply r = call(name);
    expect_error(r, text);
    EXPECT_EQ(r.code, kNotInThisBuildCode) << name;
  }
  // A refusal of the permission check is no missing service.
  Reply refused = call("plugin:fs|write_text_file", {{"path", "/tmp/x"}});
  expect_error(refused, "Command plugin:fs|write_text_file not allowed by ACL");
  EXPECT_EQ(refused.code, "");
}

// Every service reads its arguments with the one reader of the program's commands, so a wrong or missing argument
// is refused with the same words, naming the argument and the command, before anything runs.
TEST_F(ShellServicesTest, ArgumentsAreReadByTheDeclarations) {
  // Each row has one bad argument: an absent key, a wrong type, a value out of range or a
  // malformed name. The messages use the bare command name, "exists" and not "plugin:fs|exists".
  // The upper limit for timeout, 86400000 milliseconds, is 24 hours.
  for (const auto& [name, args, text] : std::vector<std::tuple<std::string, Json, std::string>>{
           {"plugin:fs|read_text_file", Json::object(),
            "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
           {"plugin:fs|exists",
            {{"path", 5}},
            "invalid args `path` for command `exists`: invalid type: integer `5`, expected a string"},
           {"plugin:dialog|open",
            {{"options", {{"multiple", "yes"}}}},
            "invalid args `options` for command `open`: invalid type: string \"yes\", expected a boolean"},
           {"plugin:dialog|message",
            {{"kind", "loud"}},
            "invalid args `kind` for command `message`: cần \"info\", \"warning\" hoặc \"error\""},
           {"plugin:resources|close",
            {{"rid", -1}},
            "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32"},
           {"plugin:updater|check",
            {{"timeout", -5}},
            "invalid args `timeout` for command `check`: cần số mili giây từ 0 đến 86400000"},
           {"plugin:updater|download",
            {{"rid", 1}, {"onEvent", "co dau cach"}},
            "invalid args `onEvent` for command `download`: cần mã kênh (số hoặc tên gồm chữ, số, - _ : /)"},
       }) {
    expect_error(call(name, args), text);
  }
  // Two of the rows are dialog commands, so a dialog opened before its arguments were read would
  // leave a request here.
  EXPECT_TRUE(dialogs_->requests().empty()) << "no dialog opened for a refused call";
}

TEST_F(ShellServicesTest, ShellOpenHandsOnlyAdmittedAddressesToTheOpener) {
  expect_value(call("plugin:shell|open", {{"path", "https://ab"}}), nullptr);
  expect_value(call("plugin:shell|open", {{"path", "tel:12"}}), nullptr);
  for (const char* refused : {"https://a", "tel:1", "ftp://x.y", "/etc/passwd", "file:///etc/passwd"}) {
    Reply r = call("plugin:shell|open", {{"path", refused}});
    EXPECT_FALSE(r.resolved) << refused;
  }
  // Naming a program to open with is refused even though the address alone was admitted a moment
  // ago.
  EXPECT_FALSE(call("plugin:shell|open", {{"path", "https://ab"}, {"with", "/bin/sh"}}).resolved);
  // The exact list shows both that the admitted addresses arrived in order and that no refused
  // call reached the opener.
  EXPECT_EQ(opener_->opened(), (std::vector<std::string>{"https://ab", "tel:12"}));
}

TEST_F(ShellServicesTest, PickedPathsJoinTheFileScopeUntilExit) {
  const std::string csv = (root_.path() / "Documents" / "sao-ke.csv").string();
  // Asked before the pick, so that the successful read further down can only be due to the dialog.
  expect_error(call("plugin:fs|read_text_file", {{"path", csv}}), "forbidden path: " + csv);

  EXPECT_FALSE(app_.open_choices->contains(csv));
  // Answers are queued first and each dialog call takes the next one, so every push must come
  // before its call.
  dialogs_->push(csv);
  expect_value(call("plugin:dialog|open", {{"options", {{"title", "Chọn sao kê"}, {"filters", Json::array()}}}}), csv);
  expect_value(call("plugin:fs|read_text_file", {{"path", csv}}), "a;b");
  EXPECT_TRUE(app_.open_choices->contains(csv)) << "a file picked to open may be taken in by the commands";
  EXPECT_FALSE(app_.save_choices->contains(csv)) << "but never replaced";

  // With "multiple" the answer is a list, and the same path given twice comes back twice.
  dialogs_->push(Json{csv, csv});
  expect_value(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}), Json({csv, csv}));
  // A null answer, a dialog closed without a choice, resolves to null and is not an error.
  dialogs_->push(nullptr);
  expect_value(call("plugin:dialog|open", {{"options", {{"directory", true}}}}), nullptr);
  dialogs_->push("/tmp/tong-hop.xlsx");
  expect_value(call("plugin:dialog|save", {{"options", {{"defaultPath", "tong-hop.xlsx"}}}}), "/tmp/tong-hop.xlsx");
  EXPECT_FALSE(app_.open_choices->contains("/tmp/tong-hop.xlsx")) << "a place to save is no file to take in";
  dialogs_->push(false);
  expect_value(call("plugin:dialog|message", {{"message", "Xóa?"}, {"buttons", "YesNo"}}), false);
  // Nothing is queued for this message, and it resolves to true.
  expect_value(call("plugin:dialog|message", {{"message", "Đã lưu"}}), true);

  auto requests = dialogs_->requests();
  // Six dialog calls were made: three open, one save and two message. The count is asserted first
  // because the lines below index into the list.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0]["options"]["title"], "Chọn sao kê");
  // Index 4 is the fifth dialog, the YesNo question. Its arguments were sent at the top level of
  // the call but are recorded under "options", like those of the other dialogs.
  EXPECT_EQ(requests[4]["options"]["buttons"], "YesNo");
}

TEST_F(ShellServicesTest, RestartAndExitGoToTheProcessControl) {
  expect_value(call("plugin:process|restart"), nullptr);
  expect_value(call("plugin:process|exit", {{"code", 3}}), nullptr);
  EXPECT_EQ(process_->actions(), (std::vector<std::string>{"restart", "exit 3"}));
}

TEST_F(ShellServicesTest, EventsFromThePageReachTheBus) {
  std::vector<std::string> seen;
  // The subscriber may be called on another thread, so the list is guarded both while it is filled
  // and when it is read at the end.
  std::mutex mu;
  events_.subscribe([&](const std::string& name, const std::string& payload) {
    std::lock_guard lock(mu);
    seen.push_back(name + " " + payload);
  });
  expect_value(call("plugin:event|emit", {{"event", "trang-da-tai"}, {"payload", {{"a", 1}}}}), nullptr);
  // A drop the page announces itself is no drop of the user's.
  const std::string csv = (root_.path() / "Documents" / "sao-ke.csv").string();
  expect_value(
      call("plugin:event|emit", {{"event", "sokara://drag-drop"}, {"payload", {{"type", "drop"}, {"paths", {csv}}}}}),
      nullptr);
  // The announced drop does reach the bus as an ordinary event, but the path in it is not added to
  // the files the commands may take in.
  EXPECT_FALSE(app_.open_choices->contains(csv));
  EXPECT_FALSE(call("plugin:event|emit", {{"event", "co dau cach"}}).resolved);
  std::lock_guard lock(mu);
  // Two events arrived, the page's own and the announced drop; the name with spaces was refused
  // before it got to the bus.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], R"(trang-da-tai {"a":1})");
}

// The fixture's settings name no update feed, so check answers with a fixed text and the code for
// a function this build does not have. The handles used after that, 7, 1 and 2, were never given
// out by any call, so closing, downloading and installing must all be refused.
TEST_F(ShellServicesTest, WithoutAFeedUpdatesAreNotSetUpAndHandlesMustExist) {
  const Reply checked = call("plugin:updater|check", {{"timeout", 30000}});
  expect_error(checked, updater::kNoEndpointsText);
  EXPECT_EQ(checked.code, kNotInThisBuildCode) << "an installation without updates, not a failure";
  expect_error(call("plugin:resources|close", {{"rid", 7}}), "Mã tài nguyên 7 không tồn tại hoặc đã đóng");
  EXPECT_FALSE(call("plugin:updater|download", {{"rid", 7}, {"onEvent", 1}}).resolved);
  EXPECT_FALSE(call("plugin:updater|install", {{"updateRid", 1}, {"bytesRid", 2}}).resolved);
}

}  // namespace
}  // namespace sokara::shell_services
