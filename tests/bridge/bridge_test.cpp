#include "bridge/bridge.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include "core/app_handle.h"
#include "dispatch/dispatcher.h"
#include "records/schema.h"

namespace sokara::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}} {
    dir = fs::temp_directory_path() / ("sokara-bridge-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    app.data_dir = dir;
    dispatcher = std::make_unique<Dispatcher>(table(), app);
    bridge = std::make_unique<Bridge>(*dispatcher, events, BridgeOptions{.port = 0, .site = {}, .keep_alive = 50ms});
    EXPECT_TRUE(bridge->start().ok());
  }
  ~BridgeTest() override {
    bridge.reset();
    fs::remove_all(dir);
  }

  std::vector<CommandSpec> table() {
    std::vector<CommandSpec> t;
    t.push_back({"echo_args", {{"text", records::text(), false}}, false, [](CommandContext&, const CallArgs& args) {
                   return Reply::resolve(args.all());
                 }});
    t.push_back({"count_calls", {}, false, [this](CommandContext&, const CallArgs&) {
                   ++calls;
                   return Reply::resolve_json("true");
                 }});
    t.push_back({"rejecting", {}, false, [](CommandContext&, const CallArgs&) {
                   return Reply::reject("Lỗi \"thử\"\ndòng 2");
                 }});
    t.push_back({"crashing_cmd", {}, false, [](CommandContext&, const CallArgs&) -> Reply {
                   throw std::runtime_error("hỏng");
                 }});
    // Answers true only if a second call arrives while the first still waits: proof that calls overlap.
    t.push_back({"meet_other_call", {}, false, [this](CommandContext&, const CallArgs&) {
                   std::unique_lock lock(meet_mu);
                   ++arrived;
                   meet_cv.notify_all();
                   bool met = meet_cv.wait_for(lock, 5s, [this] { return arrived >= 2; });
                   return Reply::resolve_json(met ? "true" : "false");
                 }});
    return t;
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", bridge->port());
    c.set_tcp_nodelay(true);
    return c;
  }
  httplib::Headers with_token() { return {{"X-Sokara-Token", bridge->token()}}; }

  httplib::Result post(const std::string& body, const httplib::Headers& headers) {
    return client().Post("/__ipc/invoke", headers, body, "application/json");
  }

  Runtime runtime{4, 1};
  EventBus events;
  AppHandle app;
  fs::path dir;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<Bridge> bridge;
  std::atomic<int> calls{0};
  std::mutex meet_mu;
  std::condition_variable meet_cv;
  int arrived = 0;
};

TEST_F(BridgeTest, AddressCarriesAFreshLongToken) {
  EXPECT_TRUE(std::regex_match(bridge->address(), std::regex(R"(http://127\.0\.0\.1:\d+/\?k=[0-9a-f]{64})")));
  EXPECT_EQ(bridge->address(), "http://127.0.0.1:" + std::to_string(bridge->port()) + "/?k=" + bridge->token());
  Bridge other(*dispatcher, events);
  ASSERT_TRUE(other.start().ok());
  EXPECT_NE(other.token(), bridge->token());
  EXPECT_NE(other.port(), bridge->port());
}

// Who gets through: {port} and {token} stand for the running bridge's values.
struct AccessCase {
  const char* what;
  httplib::Headers headers;
  int status;
};

class BridgeAccessTest : public BridgeTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(BridgeAccessTest, RefusedCallsNeverRun) {
  httplib::Headers headers;
  std::string other_token(64, '0');
  for (auto& [k, v] : GetParam().headers) {
    std::string value = replace_all(v, "{port}", std::to_string(bridge->port()));
    value = replace_all(value, "{other_port}", std::to_string(bridge->port() + 1));
    value = replace_all(value, "{wrong}", other_token);
    headers.emplace(k, replace_all(value, "{token}", bridge->token()));
  }
  auto res = post(R"({"cmd":"count_calls"})", headers);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, GetParam().status);
  EXPECT_EQ(calls.load(), GetParam().status == 200 ? 1 : 0);
  if (GetParam().status == 200) {
    EXPECT_EQ(res->body, R"({"ok":true,"value":true})");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeAccessTest,
    ::testing::Values(
        AccessCase{"no token", {}, 403}, AccessCase{"wrong token", {{"X-Sokara-Token", "{wrong}"}}, 403},
        AccessCase{"token prefix", {{"X-Sokara-Token", "{token}x"}}, 403},
        AccessCase{"header token", {{"X-Sokara-Token", "{token}"}}, 200},
        AccessCase{"cookie token", {{"Cookie", "a=b; sokara_token_{port}={token}"}}, 200},
        AccessCase{"cookie of another port", {{"Cookie", "sokara_token_{other_port}={token}"}}, 403},
        AccessCase{"wrong cookie", {{"Cookie", "sokara_token_{port}={wrong}"}}, 403},
        AccessCase{"localhost host", {{"X-Sokara-Token", "{token}"}, {"Host", "localhost:{port}"}}, 200},
        AccessCase{"evil host", {{"X-Sokara-Token", "{token}"}, {"Host", "evil.example:{port}"}}, 403},
        AccessCase{"host without port", {{"X-Sokara-Token", "{token}"}, {"Host", "127.0.0.1"}}, 403},
        AccessCase{"own origin", {{"X-Sokara-Token", "{token}"}, {"Origin", "http://127.0.0.1:{port}"}}, 200},
        AccessCase{"localhost origin", {{"X-Sokara-Token", "{token}"}, {"Origin", "http://localhost:{port}"}}, 200},
        AccessCase{"foreign origin", {{"X-Sokara-Token", "{token}"}, {"Origin", "http://evil.example"}}, 403},
        AccessCase{"origin of another port",
                   {{"X-Sokara-Token", "{token}"}, {"Origin", "http://127.0.0.1:{other_port}"}},
                   403},
        AccessCase{"opaque origin", {{"X-Sokara-Token", "{token}"}, {"Origin", "null"}}, 403},
        AccessCase{"https origin", {{"X-Sokara-Token", "{token}"}, {"Origin", "https://127.0.0.1:{port}"}}, 403}),
    [](const auto& info) { return replace_all(replace_all(info.param.what, " ", "_"), "-", "_"); });

// Request body -> exact answer.
struct InvokeCase {
  const char* what;
  std::string body;
  int status;
  std::string answer;  // exact body for 200; the start of the text for 400
};

class BridgeInvokeTest : public BridgeTest, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(BridgeInvokeTest, AnswersInTheEnvelope) {
  auto res = post(GetParam().body, with_token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, GetParam().status);
  if (GetParam().status == 200) {
    EXPECT_EQ(res->body, GetParam().answer);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  } else {
    EXPECT_TRUE(res->body.starts_with(GetParam().answer)) << res->body;
  }
}

const std::string kBadRequest = "Yêu cầu không hợp lệ";

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeInvokeTest,
    ::testing::Values(
        InvokeCase{"resolves", R"({"cmd":"echo_args","args":{"text":"xin chào","extra":1}})", 200,
                   R"({"ok":true,"value":{"text":"xin chào"}})"},
        InvokeCase{"rejects", R"({"cmd":"rejecting","args":{}})", 200, R"({"ok":false,"error":"Lỗi \"thử\"\ndòng 2"})"},
        InvokeCase{"not_found", R"({"cmd":"Echo_args","args":{}})", 200,
                   R"({"ok":false,"error":"Command Echo_args not found"})"},
        InvokeCase{"missing_arg", R"({"cmd":"echo_args","args":{}})", 200,
                   R"({"ok":false,"error":"invalid args `text` for command `echo_args`: command echo_args missing )"
                   R"(required key text"})"},
        InvokeCase{"args_absent", R"({"cmd":"echo_args"})", 200,
                   R"({"ok":false,"error":"invalid args `text` for command `echo_args`: command echo_args missing )"
                   R"(required key text"})"},
        InvokeCase{"not_json", "cmd=echo_args", 400, kBadRequest},
        InvokeCase{"not_an_object", R"(["echo_args"])", 400, kBadRequest},
        InvokeCase{"no_cmd", R"({"args":{}})", 400, kBadRequest},
        InvokeCase{"cmd_not_text", R"({"cmd":5})", 400, kBadRequest}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BridgeTest, CrashingCommandIsRejectedAndTheNextCallWorks) {
  auto crashed = post(R"({"cmd":"crashing_cmd"})", with_token());
  ASSERT_TRUE(crashed);
  std::string text = replace_all(kCommandCrashedText, "{name}", "crashing_cmd");
  EXPECT_EQ(crashed->body, R"({"ok":false,"error":")" + text + "\"}");

  auto next = post(R"({"cmd":"echo_args","args":{"text":"còn sống"}})", with_token());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, R"({"ok":true,"value":{"text":"còn sống"}})");
}

TEST_F(BridgeTest, TwoSlowCallsRunAtTheSameTime) {
  auto a = std::async(std::launch::async, [&] { return post(R"({"cmd":"meet_other_call"})", with_token()); });
  auto b = std::async(std::launch::async, [&] { return post(R"({"cmd":"meet_other_call"})", with_token()); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->body, R"({"ok":true,"value":true})");
  EXPECT_EQ(rb->body, R"({"ok":true,"value":true})");
}

// Reads an event stream on its own thread until `until` is found in what arrived or the client is told to leave.
class StreamReader {
 public:
  StreamReader(httplib::Client& client, httplib::Headers headers) {
    thread_ = std::thread([this, &client, headers] {
      auto res = client.Get(
          "/__ipc/events", headers,
          [this](const httplib::Response& r) {
            std::lock_guard lock(mu_);
            status_ = r.status;
            cv_.notify_all();
            return true;
          },
          [this](const char* data, size_t n) {
            std::lock_guard lock(mu_);
            text_.append(data, n);
            cv_.notify_all();
            return !leave_;
          });
      std::lock_guard lock(mu_);
      if (res && status_ == 0) status_ = res->status;
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~StreamReader() {
    {
      std::lock_guard lock(mu_);
      leave_ = true;
    }
    thread_.join();
  }
  // Waits until the stream's text holds `part`; returns the text so far.
  std::string wait_for(const std::string& part) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 5s, [&] { return text_.find(part) != std::string::npos || ended_; });
    return text_;
  }
  int wait_status() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 5s, [&] { return status_ != 0 || ended_; });
    return status_;
  }
  void leave() {
    std::lock_guard lock(mu_);
    leave_ = true;
  }
  bool wait_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return ended_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  int status_ = 0;
  bool leave_ = false;
  bool ended_ = false;
  std::thread thread_;
};

TEST_F(BridgeTest, EventStreamCarriesEmittedEventsInSseFraming) {
  auto c = client();
  // A browser asks for compression; frames must still arrive one by one.
  auto headers = with_token();
  headers.emplace("Accept-Encoding", "gzip, deflate");
  StreamReader reader(c, headers);
  ASSERT_EQ(reader.wait_status(), 200);
  ASSERT_NE(reader.wait_for(": connected\n\n").find(": connected\n\n"), std::string::npos);

  events.emit("rag-stream", Json{{"z", "tiếng Việt"}, {"a", Json::array({1, 2})}});
  std::string frame = "event: rag-stream\ndata: {\"a\":[1,2],\"z\":\"tiếng Việt\"}\n\n";
  std::string text = reader.wait_for(frame);
  EXPECT_EQ(text.substr(text.find("event:")), frame) << text;
  EXPECT_NE(reader.wait_for(": keep-alive\n\n").find(": keep-alive\n\n"), std::string::npos);
}

TEST_F(BridgeTest, EventStreamEndsWhenTheClientLeaves) {
  auto c = client();
  StreamReader reader(c, with_token());
  reader.wait_for(": connected");
  EXPECT_EQ(bridge->open_streams(), 1u);
  reader.leave();
  ASSERT_TRUE(reader.wait_ended(5s));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (bridge->open_streams() != 0 && std::chrono::steady_clock::now() < deadline) {
    events.emit("tick", Json::object());
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(bridge->open_streams(), 0u);
}

TEST_F(BridgeTest, EventStreamNeedsTheToken) {
  auto c = client();
  StreamReader reader(c, {});
  EXPECT_EQ(reader.wait_status(), 403);
  EXPECT_EQ(bridge->open_streams(), 0u);
}

TEST_F(BridgeTest, StopEndsOpenStreamsPromptly) {
  auto c = client();
  StreamReader reader(c, with_token());
  reader.wait_for(": connected");
  auto started = std::chrono::steady_clock::now();
  bridge->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(reader.wait_ended(2s));
}

TEST_F(BridgeTest, TokenLinkSetsTheCookieThatOpensTheCommands) {
  auto c = client();
  auto wrong = c.Get("/?k=" + std::string(64, 'a'));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));

  auto res = c.Get("/?k=" + bridge->token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  std::string cookie = res->get_header_value("Set-Cookie");
  std::string pair = "sokara_token_" + std::to_string(bridge->port()) + "=" + bridge->token();
  EXPECT_EQ(cookie, pair + "; Path=/; HttpOnly; SameSite=Strict");

  auto call = post(R"({"cmd":"count_calls"})", {{"Cookie", pair}});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body, R"({"ok":true,"value":true})");
}

TEST_F(BridgeTest, PlaceholderPageNeedsNoTokenAndForbidsEverything) {
  auto c = client();
  auto res = c.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(res->get_header_value("Content-Security-Policy").starts_with("default-src 'none'"));
  EXPECT_NE(res->body.find("chưa được đóng gói"), std::string::npos);

  auto missing = c.Get("/assets/app.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto evil = c.Get("/", {{"Host", "evil.example:" + std::to_string(bridge->port())}});
  ASSERT_TRUE(evil);
  EXPECT_EQ(evil->status, 403);
}

TEST_F(BridgeTest, SiteHookServesEveryPageButTheCommandPaths) {
  std::vector<std::string> asked;
  std::mutex asked_mu;
  Bridge site_bridge(*dispatcher, events,
                     {.port = 0, .site = [&](const std::string& path) {
                        std::lock_guard lock(asked_mu);
                        asked.push_back(path);
                        return PageResponse{200, "text/javascript", "x()", {{"Content-Security-Policy", "p"}}};
                      }});
  ASSERT_TRUE(site_bridge.start().ok());
  httplib::Client c("127.0.0.1", site_bridge.port());
  auto res = c.Get("/assets/app%20x.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "x()");
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "p");

  auto ipc = c.Get("/__ipc/other", {{"X-Sokara-Token", site_bridge.token()}});
  ASSERT_TRUE(ipc);
  EXPECT_EQ(ipc->status, 404);
  EXPECT_EQ(asked, std::vector<std::string>{"/assets/app x.js"});
}

}  // namespace
}  // namespace sokara::bridge
