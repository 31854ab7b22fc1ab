/*
 * Drives a Bridge over loopback TCP and checks what comes back: who gets through with the token,
 * the reply envelope, event streams, deadlines, connection budgets and shutdown. The fixture
 * builds a Dispatcher from its own command table, starts a Bridge on it, and shares counters, a
 * mutex and a condition variable between the command handlers and the test bodies. Ordinary
 * requests go through httplib, event streams through a reader thread, and partial or oversized
 * requests through a raw socket. Port and token are known only once a bridge has started, so cases
 * carry placeholders or flags that the test body fills in. The last suite sends one message both
 * through route_call and over HTTP and compares the two answers.
 */
#include "bridge/bridge.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include "bridge/http_server.h"
#include "core/app_handle.h"
#include "core/descriptors.h"
#include "dispatch/dispatcher.h"
#include "front_door/call_envelope.h"
#include "front_door/route_call.h"
#include "loopback_socket.h"
#include "records/schema.h"
#include "support/result_assert.h"

namespace sokara::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, since an empty
// pattern is found wherever the search starts and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Each test gets its own fixture, and with it a fresh bridge, token, port and set of counters, so
// counts such as `calls` and `arrived` start from zero and are not reset anywhere.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : app{.data_dir = {}, .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}} {
    // The process id keeps test processes that run side by side out of each other's directory.
    // Clearing it first removes what an earlier process with the same id may have left; a
    // directory that does not exist is no error.
    dir = fs::temp_directory_path() / ("sokara-bridge-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    app.data_dir = dir;
    dispatcher = std::make_unique<Dispatcher>(table(), app);
    // Port 0 lets the system pick a free port, which bridge->port() then reports. The times are
    // short so that tests of expiry finish quickly, and their order matters: untrusted_timeout
    // (200 ms) is below request_deadline (300 ms), which is below idle_timeout (1000 ms), so a
    // test can wait past one of them and stay inside another.
    bridge = std::make_unique<Bridge>(*dispatcher, events,
                                      BridgeOptions{.port = 0,
                                                    .site = {},
                                                    .keep_alive = 50ms,
                                                    .idle_timeout = 1000ms,
                                                    .request_deadline = 300ms,
                                                    .untrusted_timeout = 200ms,
                                                    .max_untrusted = 64});
    EXPECT_OK(bridge->start());
  }
  // A bridge started under a desktop's limit of 1,024 open files, so that it holds some 768 connections, while this
  // process keeps its own higher limit. Connections without the token would outlive any test: only the budget can
  // make room. None when it could not start.
  std::unique_ptr<Bridge> start_under_a_desktop_limit() {
    // The limit belongs to the whole process, so it is lowered only around the start of the new
    // bridge. Lowering it leaves descriptors that are already open untouched; it only restricts
    // opening new ones.
    rlimit desktop{};
    ::getrlimit(RLIMIT_NOFILE, &desktop);
    // The soft limit as it was on entry, which a caller has usually raised beforehand. It has to
    // be saved before the next line overwrites it.
    const rlim_t raised = desktop.rlim_cur;
    desktop.rlim_cur = 1024;
    if (::setrlimit(RLIMIT_NOFILE, &desktop) != 0) return nullptr;
    // Unlike the fixture's bridge, this one leaves max_untrusted at its default, and its times are
    // tens of seconds rather than milliseconds.
    auto tight = std::make_unique<Bridge>(*dispatcher, events,
                                          BridgeOptions{.port = 0,
                                                        .site = {},
                                                        .keep_alive = 15s,
                                                        .idle_timeout = 30s,
                                                        .request_deadline = 10s,
                                                        .untrusted_timeout = 30s});
    const Status started = tight->start();
    // Restored before the result is looked at, so a failed start does not leave the process under
    // the low limit.
    desktop.rlim_cur = raised;
    ::setrlimit(RLIMIT_NOFILE, &desktop);
    return started.ok() ? std::move(tight) : nullptr;
  }

  // The bridge must go first. The handlers it runs use meet_mu, meet_cv and the counters, which
  // are declared after it; left to the usual reverse order of destruction, those would be gone
  // while the bridge was still up.
  ~BridgeTest() override {
    bridge.reset();
    fs::remove_all(dir);
  }

  // The handlers capture the fixture and run while the test body goes on, so whatever both sides
  // touch is either atomic or guarded by meet_mu. A new handler that shares state has to follow
  // the same rule.
  std::vector<CommandEntry> table() {
    std::vector<CommandEntry> t;
    // Echoes the arguments as the dispatcher passes them on. Only `text` is declared, so an
    // undeclared key sent along does not appear in the reply, and a call without `text` is refused
    // before the handler runs.
    t.push_back({"echo_args", {{"text", records::text(), false}}, false, [](CommandContext&, const CallArgs& args) {
                   return Reply::resolve(args.all());
                 }});
    t.push_back({"health_check", {}, false, [](CommandContext&, const CallArgs&) {
                   return Reply::resolve_json(R"({"status":"ok"})");
                 }});
    // The counter lets a test tell a call that was refused from one that ran and whose answer was
    // lost: a refused call must leave it at zero.
    t.push_back({"count_calls", {}, false, [this](CommandContext&, const CallArgs&) {
                   ++calls;
                   return Reply::resolve_json("true");
                 }});
    t.push_back({"rejecting", {}, false, [](CommandContext&, const CallArgs&) {
                   // Quotes, a line break and non-ASCII letters in one text: the reply must escape
                   // the first two for JSON and pass the letters through as they are.
                   return Reply::reject("Lỗi \"thử\"\ndòng 2");
                 }});
    t.push_back({"locked_envelope", {}, false, [](CommandContext&, const CallArgs&) {
                   // The second argument is the code of the reply. It ends up beside "value" in
                   // the answer and not inside it, although the value itself reports a failure.
                   return Reply::resolve_json(R"({"success":false,"data":null,"error":"Kỳ đã khóa sổ","message":null})",
                                              "locked");
                 }});
    // An entry with an empty handler is a known name that cannot run. It is answered with the code
    // not_in_this_build, whereas a name missing from the table is answered as not found.
    t.push_back({"not_built_cmd", {}, false, {}});
    // The return type has to be written out: the body only throws, so it would otherwise be
    // deduced as void and would not fit a handler that returns a Reply.
    t.push_back({"crashing_cmd", {}, false, [](CommandContext&, const CallArgs&) -> Reply {
                   throw std::runtime_error("hỏng");
                 }});
    // Answers true only if a second call arrives while the first still waits: proof that calls overlap.
    t.push_back({"meet_other_call", {}, false, [this](CommandContext&, const CallArgs&) {
                   // Waiting releases the mutex, which is what lets the second call in. With
                   // overlap, the first call sets `arrived` to 1 and waits, the second sets it to
                   // 2 and wakes it, and both answer true. Run one after the other, the first
                   // would give up after 5 s and answer false.
                   std::unique_lock lock(meet_mu);
                   ++arrived;
                   meet_cv.notify_all();
                   bool met = meet_cv.wait_for(lock, 5s, [this] { return arrived >= 2; });
                   return Reply::resolve_json(met ? "true" : "false");
                 }});
    // Waits for its stop flag (at most 60 s) and keeps the reason it was given.
    t.push_back({"wait_for_stop", {}, false, [this](CommandContext& ctx, const CallArgs&) {
                   // Counted before the wait begins, so that wait_for_calls can tell the test body
                   // that the handler is running and a stop will meet a call under way.
                   ++waiting_calls;
                   // If the flag is not raised within the minute, no reason is recorded but the
                   // reply is the same, so a test that cares why the call ended must look at
                   // stopped() and not only at the body.
                   if (ctx.stop->wait_for(60s)) {
                     std::lock_guard lock(meet_mu);
                     stop_reasons.push_back(ctx.stop->check().error());
                   }
                   meet_cv.notify_all();
                   return Reply::resolve_json("\"stopped\"");
                 }});
    // Answers after a short pause.
    t.push_back({"answer_after_pause", {}, false, [this](CommandContext&, const CallArgs&) {
                   ++waiting_calls;
                   // Long enough for the test body to call stop() while this one is still running,
                   // and short against kCallGrace, the bound the test sets on the whole stop.
                   std::this_thread::sleep_for(300ms);
                   return Reply::resolve_json("\"done\"");
                 }});
    // Works on for 6 s whatever happens.
    t.push_back({"ignore_stop", {}, false, [this](CommandContext&, const CallArgs&) {
                   ++waiting_calls;
                   // A plain sleep that does not look at ctx.stop, so asking this call to stop has
                   // no effect and the bridge has to answer its client without it.
                   std::this_thread::sleep_for(6s);
                   return Reply::resolve_json("\"late\"");
                 }});
    return t;
  }

  // The reasons given to wait_for_stop calls, once `count` of them were stopped (at most 20 s).
  std::vector<std::string> stopped(size_t count) {
    // Returns a copy taken under the lock. After the time limit it returns whatever is there,
    // possibly fewer than `count`, so callers compare the whole vector and a missing reason shows
    // up as a mismatch.
    std::unique_lock lock(meet_mu);
    meet_cv.wait_for(lock, 20s, [&] { return stop_reasons.size() >= count; });
    return stop_reasons;
  }
  void wait_for_calls(int count) {
    // Gives up after 2000 rounds of 5 ms, about 10 s, without reporting anything. Callers
    // therefore assert waiting_calls themselves before they rely on it.
    for (int i = 0; i < 2000 && waiting_calls < count; ++i) std::this_thread::sleep_for(5ms);
  }

  // Each call makes a new client, and post() drops its client when it returns, so successive posts
  // use separate connections. Turning off Nagle's algorithm keeps small writes from being held
  // back, which matters to tests that measure time.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", bridge->port());
    c.set_tcp_nodelay(true);
    return c;
  }
  httplib::Headers with_token() { return {{"X-Sokara-Token", bridge->token()}}; }

  httplib::Result post(const std::string& body, const httplib::Headers& headers) {
    return client().Post("/__ipc/invoke", headers, body, "application/json");
  }

  // runtime and events are declared before app because app is initialized from them, and members
  // are built in the order of declaration, not in the order of the initializer list.
  Runtime runtime{4, 1};
  EventBus events;
  AppHandle app;
  fs::path dir;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<Bridge> bridge;
  std::atomic<int> calls{0};
  // Guards `arrived` and `stop_reasons`. The two atomic counters are read without it.
  std::mutex meet_mu;
  std::condition_variable meet_cv;
  int arrived = 0;
  std::atomic<int> waiting_calls{0};
  std::vector<std::string> stop_reasons;
};

TEST_F(BridgeTest, AddressCarriesAFreshLongToken) {
  EXPECT_TRUE(std::regex_match(bridge->address(), std::regex(R"(http://127\.0\.0\.1:\d+/\?k=[0-9a-f]{64})")));
  EXPECT_EQ(bridge->address(), "http://127.0.0.1:" + std::to_string(bridge->port()) + "/?k=" + bridge->token());
  // Runs beside the fixture's bridge with default options. Both listen at the same time, so the
  // ports have to differ, and the tokens show that each bridge draws its own.
  Bridge other(*dispatcher, events);
  ASSERT_OK(other.start());
  EXPECT_NE(other.token(), bridge->token());
  EXPECT_NE(other.port(), bridge->port());
}

// Who gets through: {port} and {token} stand for the running bridge's values.
struct AccessCase {
  const char* what;
  // Values may also hold {other_port}, the bridge's port plus one, and {wrong}, a value with the
  // token's length of 64 characters.
  httplib::Headers headers;
  int status;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same namespace as
// the type. Failures then show the case's name instead of the raw bytes of the struct; the PrintTo
// functions below do the same for their types.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.what; }

class BridgeAccessTest : public BridgeTest, public ::testing::WithParamInterface<AccessCase> {};

// Sends one count_calls per case and checks two things: the status, and through `calls` whether
// the handler ran. The second check catches a bridge that runs the command first and refuses
// afterwards.
TEST_P(BridgeAccessTest, RefusedCallsNeverRun) {
  httplib::Headers headers;
  std::string other_token(64, '0');
  for (auto& [k, v] : GetParam().headers) {
    // The braces are part of the pattern, so "{port}" does not match inside "{other_port}" and the
    // order of the replacements does not matter. On port 40000, "sokara_token_{other_port}"
    // becomes "sokara_token_40001".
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

// The cases differ from an accepted call in one point each. "token prefix" appends one character
// to the real token, so a comparison that stops at the token's length would fail here. The origin
// cases show that scheme, host and port all count, and that "null" is not treated like a missing
// Origin. GoogleTest allows only letters, digits and underscores in case names, hence the
// replacements at the end.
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

void PrintTo(const InvokeCase& c, std::ostream* os) { *os << c.what; }

class BridgeInvokeTest : public BridgeTest, public ::testing::WithParamInterface<InvokeCase> {};

// A 200 is compared byte for byte, so key order and escaping are fixed as well. It also covers
// commands that were rejected: the status says that the envelope was understood, and "ok" tells
// how the command ended.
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

// The 400 cases compare only this beginning, so the text that follows it may change without
// breaking them.
const std::string kBadRequest = "Yêu cầu không hợp lệ";

// "not_found" differs from a real command by one capital letter, which shows that names are
// matched by case. "missing_arg" and "args_absent" expect the same answer: leaving out "args"
// counts as passing an empty object. In "resolves" the undeclared key "extra" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeInvokeTest,
    ::testing::Values(
        InvokeCase{"resolves", R"({"cmd":"echo_args","args":{"text":"xin chào","extra":1}})", 200,
                   R"({"ok":true,"value":{"text":"xin chào"}})"},
        InvokeCase{"rejects", R"({"cmd":"rejecting","args":{}})", 200, R"({"ok":false,"error":"Lỗi \"thử\"\ndòng 2"})"},
        InvokeCase{"envelope_failure_of_a_kind", R"({"cmd":"locked_envelope"})", 200,
                   R"({"ok":true,"value":{"success":false,"data":null,"error":"Kỳ đã khóa sổ","message":null},)"
                   R"("code":"locked"})"},
        InvokeCase{"not_in_this_build", R"({"cmd":"not_built_cmd"})", 200,
                   R"({"ok":false,"error":"Lệnh not_built_cmd chưa có trong phiên bản này của Sokara.",)"
                   R"("code":"not_in_this_build"})"},
        InvokeCase{"not_found", R"({"cmd":"Echo_args","args":{}})", 200,
                   R"({"ok":false,"error":"Command Echo_args not found"})"},
        InvokeCase{"missing_arg", R"({"cmd":"echo_args","args":{}})", 200,
                   R"({"ok":false,"error":"invalid args `text` for command `echo_args`: command echo_args missing )"
                   R"(required key text","code":"invalid_args"})"},
        InvokeCase{"args_absent", R"({"cmd":"echo_args"})", 200,
                   R"({"ok":false,"error":"invalid args `text` for command `echo_args`: command echo_args missing )"
                   R"(required key text","code":"invalid_args"})"},
        InvokeCase{"not_json", "cmd=echo_args", 400, kBadRequest},
        InvokeCase{"not_an_object", R"(["echo_args"])", 400, kBadRequest},
        InvokeCase{"no_cmd", R"({"args":{}})", 400, kBadRequest},
        InvokeCase{"cmd_not_text", R"({"cmd":5})", 400, kBadRequest}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BridgeTest, CrashingCommandIsRejectedAndTheNextCallWorks) {
  auto crashed = post(R"({"cmd":"crashing_cmd"})", with_token());
  ASSERT_TRUE(crashed);
  // The crash text is pasted between quotes as it stands, so the comparison holds only while
  // kCommandCrashedText contains nothing that JSON would escape.
  std::string text = replace_all(kCommandCrashedText, "{name}", "crashing_cmd");
  EXPECT_EQ(crashed->body, R"({"ok":false,"error":")" + text + "\"}");

  // A second command after the exception shows that it ended one call and not the bridge or the
  // thread that ran it.
  auto next = post(R"({"cmd":"echo_args","args":{"text":"còn sống"}})", with_token());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, R"({"ok":true,"value":{"text":"còn sống"}})");
}

TEST_F(BridgeTest, TwoSlowCallsRunAtTheSameTime) {
  // Each post blocks until its answer is there, so both need a thread of their own; made in
  // sequence, the first would wait for a partner that had not been sent yet.
  auto a = std::async(std::launch::async, [&] { return post(R"({"cmd":"meet_other_call"})", with_token()); });
  auto b = std::async(std::launch::async, [&] { return post(R"({"cmd":"meet_other_call"})", with_token()); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->body, R"({"ok":true,"value":true})");
  EXPECT_EQ(rb->body, R"({"ok":true,"value":true})");
}

// A page that stops waiting for its call (a closed tab, an aborted request) has its call asked to stop.
TEST_F(BridgeTest, ACallWhoseClientHangsUpIsAskedToStop) {
  auto c = client();
  // The handler waits up to 60 s, so this read runs out first and Post comes back empty, which is
  // the failure expected here. stop() then closes the client's side. The exact reason in the final
  // check tells this ending from a bridge that is closing.
  c.set_read_timeout(std::chrono::milliseconds(300));
  EXPECT_FALSE(c.Post("/__ipc/invoke", with_token(), R"({"cmd":"wait_for_stop"})", "application/json"));
  c.stop();
  EXPECT_EQ(stopped(1), std::vector<std::string>{kCallerGoneText});
}

// Stopping gives calls under way a grace, then asks them to stop, and answers one that works on regardless itself.
TEST_F(BridgeTest, StopEndsCallsUnderWayAfterAShortGrace) {
  auto patient_post = [&](const char* body) {
    auto c = client();
    // Longer than the 6 s that ignore_stop works on, so that the client is still listening
    // whichever way the call ends.
    c.set_read_timeout(30s);
    return c.Post("/__ipc/invoke", with_token(), body, "application/json");
  };
  auto stoppable = std::async(std::launch::async, [&] { return patient_post(R"({"cmd":"wait_for_stop"})"); });
  auto stubborn = std::async(std::launch::async, [&] { return patient_post(R"({"cmd":"ignore_stop"})"); });
  // Both handlers must be running before stop() is called; otherwise the stop might find nothing
  // under way and the test would check nothing.
  wait_for_calls(2);
  ASSERT_EQ(waiting_calls, 2);
  const auto start = std::chrono::steady_clock::now();
  bridge->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // One reason is expected although two calls were running, because ignore_stop records none.
  EXPECT_EQ(stopped(1), std::vector<std::string>{kClosingText});
  auto a = stoppable.get();
  ASSERT_TRUE(a);
  // The call that obeys still delivers its own reply through the normal envelope. The one that
  // does not is answered by the bridge, with a plain text and 503, before the handler is done.
  EXPECT_EQ(a->body, R"({"ok":true,"value":"stopped"})");
  auto b = stubborn.get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->status, 503);
  EXPECT_EQ(b->body, kStoppingText);
}

// A stopping bridge waits for the replies of calls under way only as long as they take: once the last is answered
// (and sent) it ends, without sitting out the grace it would give a slower call.
TEST_F(BridgeTest, StopEndsAsSoonAsTheCallsUnderWayAreAnswered) {
  auto answered = std::async(std::launch::async, [&] {
    auto c = client();
    c.set_read_timeout(30s);
    return c.Post("/__ipc/invoke", with_token(), R"({"cmd":"answer_after_pause"})", "application/json");
  });
  wait_for_calls(1);
  ASSERT_EQ(waiting_calls, 1);
  const auto start = std::chrono::steady_clock::now();
  bridge->stop();
  // The handler needs 300 ms at most from here, so a stop that sat out the full grace would exceed
  // this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kCallGrace);
  auto reply = answered.get();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, R"({"ok":true,"value":"done"})");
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
            // Returning false makes httplib give up the request. It is asked only when data
            // arrives, so leave() takes effect with the next piece, at the latest the next
            // heartbeat, every 50 ms in the fixture.
            return !leave_;
          });
      std::lock_guard lock(mu_);
      if (res && status_ == 0) status_ = res->status;
      // Set however the request ended, so that waiting callers wake at once instead of sitting out
      // their time limit. A request that failed before any answer leaves the status at 0.
      ended_ = true;
      cv_.notify_all();
    });
  }
  // Joining waits until the stream ends or brings one more piece of data, for the flag is looked
  // at only then. On a stream that stayed open and quiet this would block.
  ~StreamReader() {
    {
      std::lock_guard lock(mu_);
      leave_ = true;
    }
    thread_.join();
  }
  // Waits until the stream's text holds `part`; returns the text so far.
  std::string wait_for(const std::string& part) {
    // Also returns when the stream has ended or 5 s have passed, so the text may lack `part`.
    // Callers that depend on it have to search the result again.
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
  // The greeting shows that the stream is open; the event is emitted only after it.
  ASSERT_NE(reader.wait_for(": connected\n\n").find(": connected\n\n"), std::string::npos);

  // The keys are given as z, a and expected as a, z: the JSON type keeps its keys sorted, so the
  // frame does not depend on the order in which they are written here.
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
  // The client knows that it has left before the bridge does, so the count is polled instead of
  // checked once. The emitted events give the stream something to carry in the meantime.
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
  // The stream would otherwise go on without end, so a prompt return together with the reader's
  // end shows that stop() closed it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(reader.wait_ended(2s));
}

TEST_F(BridgeTest, TokenLinkSetsTheCookieThatOpensTheCommands) {
  auto c = client();
  // Has the right length and alphabet but the wrong value. The missing Set-Cookie matters as much
  // as the 403, since the cookie would open the commands.
  auto wrong = c.Get("/?k=" + std::string(64, 'a'));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));

  auto res = c.Get("/?k=" + bridge->token());
  ASSERT_TRUE(res);
  // The redirect to "/" takes the token out of the page's address. The client does not follow
  // redirects unless told to, so the 303 and its cookie can be examined here.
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

  auto head = c.Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());

  auto missing = c.Get("/assets/app.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // The page asks for no token, but the Host header is checked all the same.
  auto evil = c.Get("/", {{"Host", "evil.example:" + std::to_string(bridge->port())}});
  ASSERT_TRUE(evil);
  EXPECT_EQ(evil->status, 403);
}

TEST_F(BridgeTest, SiteHookServesEveryPageButTheCommandPaths) {
  // The hook captures both by reference and is called by the bridge, so they are declared before
  // site_bridge and outlive it.
  std::vector<std::string> asked;
  std::mutex asked_mu;
  Bridge site_bridge(*dispatcher, events,
                     {.port = 0, .site = [&](const std::string& path) {
                        std::lock_guard lock(asked_mu);
                        asked.push_back(path);
                        return PageResponse{200, "text/javascript", "x()", {{"Content-Security-Policy", "p"}}};
                      }});
  ASSERT_OK(site_bridge.start());
  httplib::Client c("127.0.0.1", site_bridge.port());
  auto res = c.Get("/assets/app%20x.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "x()");
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "p");

  auto ipc = c.Get("/__ipc/other", {{"X-Sokara-Token", site_bridge.token()}});
  ASSERT_TRUE(ipc);
  EXPECT_EQ(ipc->status, 404);
  // The hook sees the decoded path, with %20 turned into a space. Exactly one entry also shows
  // that the unknown path under /__ipc/ was answered without asking the hook.
  EXPECT_EQ(asked, std::vector<std::string>{"/assets/app x.js"});
}

// A plain TCP connection to the bridge, for requests no HTTP client library would send.
class RawConnection {
 public:
  // A failed connection is only remembered, not reported. Success means that the system completed
  // the connection, which can happen before the bridge has accepted it.
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice, possibly hitting another
  // file that had been given the same number since.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // Sends as much as the bridge takes; a refusal may close the connection before everything is sent.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
      // end the test process. A short write is continued with what is left.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Reads until `part` has arrived, the bridge closed the connection, or `limit` passed; returns what arrived.
  std::string read_until(std::string_view part, std::chrono::milliseconds limit = 5s) {
    return read_until_times(part, 1, limit);
  }
  // The same, until `part` has arrived `times` times in all.
  std::string read_until_times(std::string_view part, size_t times, std::chrono::milliseconds limit = 5s) {
    // Counts matches in everything received since the connection was made, not since the last
    // call. A caller that has seen one reply and wants the next asks for 2. `part` must not be
    // empty, or the count would not end.
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto arrived = [&] {
      size_t n = 0;
      for (size_t at = got_.find(part); at != std::string::npos; at = got_.find(part, at + part.size())) ++n;
      return n >= times;
    };
    while (!arrived() && !closed_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      // Waits in slices of 10 ms so that the deadline is looked at again even when nothing
      // arrives.
      if (::poll(&p, 1, 10) <= 0) continue;
      char buf[16384];
      ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
      // An orderly close (0) and an error such as a reset both count as closed, because a refusal
      // may end in either.
      if (n <= 0) {
        closed_ = true;
      } else {
        got_.append(buf, static_cast<size_t>(n));
      }
    }
    return got_;
  }
  // Whether the bridge closes the connection within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    // Looks for a marker that the replies do not contain, so only a close or the time limit ends
    // the wait. Reading is needed for this, since a close shows only after the data before it has
    // been taken. If the connection stays open, the call lasts the full limit.
    read_until("\x01never\x01", limit);
    return closed_;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string got_;
};

// Leaves the header block open: the caller adds the empty line, or omits it to send a request that
// is not complete. Each line in `more_headers` must bring its own line end.
std::string request_head(const std::string& method, const std::string& path, int port,
                         const std::string& more_headers = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more_headers;
}

TEST_F(BridgeTest, HeaderBlockOverTheLimitIsRefused) {
  RawConnection big(bridge->port());
  // 100 KiB must be refused and 8 KiB below must pass, so the test leaves the exact limit between
  // them open.
  big.send(request_head("GET", "/", bridge->port(), "X-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n"));
  EXPECT_TRUE(big.read_until("\r\n").starts_with("HTTP/1.1 431")) << big.read_until("\r\n");

  // A large but ordinary header block (a browser's cookies) still passes.
  RawConnection large(bridge->port());
  large.send(request_head("GET", "/", bridge->port(), "Cookie: a=" + std::string(8 * 1024, 'b') + "\r\n\r\n"));
  EXPECT_TRUE(large.read_until("\r\n").starts_with("HTTP/1.1 200")) << large.read_until("\r\n");
}

TEST_F(BridgeTest, BodyOverTheLimitIsRefusedBeforeItIsSent) {
  RawConnection c(bridge->port());
  // Announces one byte more than is allowed and sends no body at all. An answer can therefore come
  // only from the header, and a bridge that waited for the body would fail here.
  c.send(request_head("POST", "/__ipc/invoke", bridge->port(),
                      "X-Sokara-Token: " + bridge->token() +
                          "\r\nContent-Length: " + std::to_string(front_door::kMaxEnvelopeBytes + 1) + "\r\n\r\n"));
  const std::string refusal = body_too_large_text(front_door::kMaxEnvelopeBytes);
  std::string answer = c.read_until(refusal);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  EXPECT_NE(answer.find(refusal), std::string::npos) << answer;
  EXPECT_TRUE(c.closed_within(2s));
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(BridgeTest, RefusedCallIsAnsweredWithoutReadingItsBody) {
  RawConnection c(bridge->port());
  c.send(request_head("POST", "/__ipc/invoke", bridge->port(), "Content-Length: 1000000\r\n\r\n"));
  std::string answer = c.read_until("\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << answer;
}

TEST_F(BridgeTest, SlowHeaderBlockIsCutAtItsDeadlineWhileCallsGoOn) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Forty stays below the fixture's max_untrusted of 64, so it is time and not number that ends
  // these connections.
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawConnection>(bridge->port()));
    slow.back()->send(request_head("GET", "/", bridge->port()));
  }
  // Each sends one more header line now and then, but never ends its block.
  for (int round = 0; round < 3; ++round) {
    // Keeps each connection active for three rounds without the empty line that would complete the
    // request. The call after it must be answered while all forty are still being fed.
    for (auto& c : slow) c->send("X-Slow: 1\r\n");
    auto answer = post(R"({"cmd":"count_calls"})", with_token());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"({"ok":true,"value":true})");
    std::this_thread::sleep_for(50ms);
  }
  for (auto& c : slow) EXPECT_TRUE(c->closed_within(5s));
}

TEST_F(BridgeTest, IdleConnectionsAreClosed) {
  // Two kinds of idleness: a connection that has not sent a byte, and one that was served in full
  // and then kept open without a further request.
  RawConnection silent(bridge->port());
  ASSERT_TRUE(silent.connected());

  RawConnection kept(bridge->port());
  kept.send(request_head("GET", "/", bridge->port(), "\r\n"));
  ASSERT_TRUE(kept.read_until("</html>").starts_with("HTTP/1.1 200"));

  EXPECT_TRUE(silent.closed_within(5s));
  EXPECT_TRUE(kept.closed_within(5s));
}

// Requests that take no body and announce one anyway: refused before a byte of the body is read, then closed.
struct UnwantedBodyCase {
  const char* what;
  const char* method;
  const char* path;
  bool token;
  // One header line with its line end; the test adds the empty line that completes the block.
  const char* body_headers;
};

void PrintTo(const UnwantedBodyCase& c, std::ostream* os) { *os << c.what; }

class BridgeUnwantedBodyTest : public BridgeTest, public ::testing::WithParamInterface<UnwantedBodyCase> {};

TEST_P(BridgeUnwantedBodyTest, IsRefusedUnreadAndClosed) {
  const auto& c = GetParam();
  RawConnection raw(bridge->port());
  std::string token = c.token ? "X-Sokara-Token: " + bridge->token() + "\r\n" : "";
  raw.send(request_head(c.method, c.path, bridge->port(), token + c.body_headers + "\r\n"));
  raw.send(std::string(64 * 1024, 'x'));                   // the start of a body that would never end
  const bool head = std::string_view(c.method) == "HEAD";  // a reply to HEAD carries no body
  // A HEAD reply carries no text to look for, so the end of its header block is the mark. For the
  // other methods it is the refusal itself.
  std::string answer = raw.read_until(head ? "\r\n\r\n" : kBodyNotTakenText);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
  if (!head) {
    EXPECT_NE(answer.find(kBodyNotTakenText), std::string::npos) << answer;
  }
  EXPECT_TRUE(raw.closed_within(2s));
}

// The events case sends the token, so its 400 can only be about the body and not about access. The
// lengths exceed or fall short of the 64 KiB sent, and the chunked case announces none, so the
// refusal has to rest on the header alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeUnwantedBodyTest,
    ::testing::Values(UnwantedBodyCase{"PageGetWithLength", "GET", "/", false, "Content-Length: 16777216\r\n"},
                      UnwantedBodyCase{"PageHeadWithLength", "HEAD", "/", false, "Content-Length: 1000\r\n"},
                      UnwantedBodyCase{"PageGetChunked", "GET", "/assets/app.js", false,
                                       "Transfer-Encoding: chunked\r\n"},
                      UnwantedBodyCase{"EventsWithLength", "GET", "/__ipc/events", true, "Content-Length: 10\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BridgeTest, TricklingBodyIsCutAtTheRequestDeadline) {
  RawConnection c(bridge->port());
  c.send(request_head("POST", "/__ipc/invoke", bridge->port(),
                      "X-Sokara-Token: " + bridge->token() + "\r\nContent-Length: 100\r\n\r\n{\"cmd\":"));
  const auto started = std::chrono::steady_clock::now();
  bool closed = false;
  // The body is announced as 100 bytes; 7 are sent with the header and at most 60 follow, so it
  // stays incomplete. A byte every 50 ms keeps the connection from being idle for 1000 ms, which
  // leaves the request deadline of 300 ms to end it.
  for (int i = 0; i < 60 && !closed; ++i) {
    c.send(" ");
    closed = c.closed_within(50ms);
  }
  EXPECT_TRUE(closed) << "still open after a byte every 50 ms for 3 s";
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(BridgeTest, ConnectionsWithoutTheTokenNeverTakeTheSlotsOfOurOwn) {
  // A caller with the token, on a keep-alive connection opened before the flood.
  RawConnection own(bridge->port());
  const std::string call = R"({"cmd":"count_calls"})";
  const std::string request = request_head("POST", "/__ipc/invoke", bridge->port(),
                                           "X-Sokara-Token: " + bridge->token() +
                                               "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n") +
                              call;
  own.send(request);
  ASSERT_NE(own.read_until(R"({"ok":true,"value":true})").find(R"({"ok":true,"value":true})"), std::string::npos);
  // 300 ms lies past untrusted_timeout (200 ms) and well inside idle_timeout (1000 ms), so staying
  // open here is owed to the token.
  EXPECT_FALSE(own.closed_within(300ms)) << "a connection with the token outlives those without it";

  // Far more connections than may stay open without the token, each with the first byte of a request that never
  // comes whole (one that sends nothing is not even taken in: see the flood below).
  std::vector<std::unique_ptr<RawConnection>> flood;
  // 400 against a max_untrusted of 64. The byte sent on each makes it a request that has begun,
  // not a silent connection.
  for (int i = 0; i < 400; ++i) {
    flood.push_back(std::make_unique<RawConnection>(bridge->port()));
    flood.back()->send("G");
  }
  // The caller that came before calls again once the flood is in, so that what follows stays well within its own
  // idle time however long the flood took to open.
  own.send(request);
  ASSERT_NE(own.read_until_times(R"({"ok":true,"value":true})", 2).find(R"({"ok":true,"value":true})"),
            std::string::npos);

  // A newcomer with the token is answered at once, and so is the caller that came before, past the time a
  // connection without the token may stay.
  const auto asked = std::chrono::steady_clock::now();
  auto answer = post(call, with_token());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"ok":true,"value":true})");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  std::this_thread::sleep_for(300ms);
  own.send(request);
  const std::string replies = own.read_until_times(R"({"ok":true,"value":true})", 3);
  // All replies on this connection gather in one text, so the three requests sent on it must show
  // up as three matches.
  size_t answered = 0;
  for (size_t at = replies.find(R"({"ok":true,"value":true})"); at != std::string::npos;
       at = replies.find(R"({"ok":true,"value":true})", at + 1)) {
    ++answered;
  }
  EXPECT_EQ(answered, 3u) << "the connection with the token was closed with the others";

  size_t still_open = 0;
  // Each check waits at most 10 ms, so these connections must have been closed by now, give or
  // take the time the loop itself needs.
  for (auto& c : flood) still_open += c->closed_within(10ms) ? 0 : 1;
  EXPECT_EQ(still_open, 0u) << "connections without the token outlive their time";
}

TEST_F(BridgeTest, ManyOpenConnectionsDoNotKeepACallWaiting) {
  // More connections than a thread-per-connection server would have threads, all waiting mid-request.
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(bridge->port()));
    waiting.back()->send(request_head("GET", "/", bridge->port()));
  }
  auto answer = post(R"({"cmd":"count_calls"})", with_token());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"ok":true,"value":true})");
}

TEST_F(BridgeTest, ABurstOfSilentConnectionsPastTheBudgetLeavesRoomForACallWithTheToken) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  // Both ends of the connections live in this process: 2,000 client sockets and up to 768 held by
  // the bridge make 2,768, which fits under 4,096.
  if (raise_open_file_limit() < 4096) GTEST_SKIP() << "this process may not open 4,096 files";
  auto bridge_under_limit = start_under_a_desktop_limit();
  ASSERT_TRUE(bridge_under_limit);
  Bridge& tight = *bridge_under_limit;

  // Far more silent connections than that, all at once.
  std::vector<pollfd> silent;
  for (int i = 0; i < 2000; ++i) {
    const int fd = sokara::testing::connect_to(tight.port());
    // POLLRDHUP reports that the other side has closed, so polling these descriptors later shows
    // which connections the bridge ended.
    if (fd >= 0) silent.push_back(pollfd{.fd = fd, .events = POLLRDHUP, .revents = 0});
  }
  ASSERT_EQ(silent.size(), 2000u);

  httplib::Client c("127.0.0.1", tight.port());
  // 3 s is far below the 30 s that a connection without the token may stay, so the call cannot
  // succeed merely by waiting for the others to expire.
  c.set_connection_timeout(3s);
  c.set_read_timeout(3s);
  auto answer =
      c.Post("/__ipc/invoke", {{"X-Sokara-Token", tight.token()}}, R"({"cmd":"count_calls"})", "application/json");
  ASSERT_TRUE(answer) << "the call waited behind the silent connections";
  EXPECT_EQ(answer->body, R"({"ok":true,"value":true})");
  // Connections that never sent a byte are not even taken in: none of them holds a slot, so none had to go.
  EXPECT_EQ(::poll(silent.data(), silent.size(), 0), 0) << "silent connections were taken in";
  for (const pollfd& p : silent) ::close(p.fd);
  ::setrlimit(RLIMIT_NOFILE, &own);
}

// Past the open-file budget and past what the system's queue of made connections holds, a flood of connections
// that never send a byte, opened again as soon as the bridge lets one go: the token holder's fresh connection is
// still taken on its first packet (the system never had to send it again) and answered.
TEST_F(BridgeTest, AFreshConnectionOfTheTokenHolderGetsInOnItsFirstPacketWhateverTheFlood) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  // Linux caps a listener's queue at this setting. Where it cannot be read, 4096 is assumed; the
  // flood is then 768 + 4096 + 1500 = 6364 connections, and the test asks for 6876 open files.
  int queue = 4096;
  if (std::ifstream somaxconn("/proc/sys/net/core/somaxconn"); !(somaxconn >> queue)) queue = 4096;
  const int flood_size = 768 + queue + 1500;
  if (raise_open_file_limit() < static_cast<rlim_t>(flood_size + 512)) {
    GTEST_SKIP() << "this process may not open " << flood_size + 512 << " files";
  }
  auto bridge_under_limit = start_under_a_desktop_limit();
  ASSERT_TRUE(bridge_under_limit);
  Bridge& tight = *bridge_under_limit;

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(tight.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Non-blocking, so connect returns at once even when the queue is full and the connection cannot
  // complete yet. Its result is ignored because a pending connection is part of the load.
  const auto open_silent = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) (void)::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    return fd;
  };
  std::vector<pollfd> silent;
  for (int i = 0; i < flood_size; ++i) {
    if (const int fd = open_silent(); fd >= 0) silent.push_back(pollfd{.fd = fd, .events = POLLRDHUP, .revents = 0});
  }
  // Each one the bridge lets go is opened again at once, from a second before the token holder comes until it is
  // answered.
  std::atomic<bool> churning{true};
  std::thread churn([&] {
    while (churning) {
      // The 10 ms limit makes the loop look at `churning` again when nothing happens. Until it is
      // joined, this thread alone may touch `silent`.
      if (::poll(silent.data(), silent.size(), 10) <= 0) continue;
      for (pollfd& p : silent) {
        // POLLHUP and POLLERR are reported without being asked for. If reopening fails, the entry
        // holds -1, which poll skips.
        if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
        ::close(p.fd);
        p.fd = open_silent();
        p.revents = 0;
      }
    }
  });
  // Has to run before the sockets are closed below. Until then the checks must be EXPECT and not
  // ASSERT: an early return would destroy a thread that was not joined, which ends the process.
  const auto stop_churning = [&] {
    churning = false;
    churn.join();
  };
  std::this_thread::sleep_for(1s);

  // One fresh connection of the token holder: whether its first packet was taken, and whether it was answered.
  const std::string call = R"({"cmd":"count_calls"})";
  const std::string request = request_head("POST", "/__ipc/invoke", tight.port(),
                                           "X-Sokara-Token: " + tight.token() +
                                               "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n") +
                              call;
  const auto token_holder_connects = [&](bool& first_packet_taken) {
    const int fd = sokara::testing::connect_to(tight.port());
    if (fd < 0) return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    // Read before the request is sent, so the count of resent packets covers only the opening of
    // the connection. Zero means that its first packet was accepted.
    first_packet_taken = ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_total_retrans == 0;
    bool answered = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    // Limits each recv to 10 s. When it runs out, recv returns -1, the loop ends and the final
    // search reports the missing reply.
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; answered && reply.find(R"({"ok":true,"value":true})") == std::string::npos &&
                    (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answered && reply.find(R"({"ok":true,"value":true})") != std::string::npos;
  };
  // Every connection is answered. A loaded machine may now and then resend a first packet for reasons of its own, so
  // the first packet must be taken in at least one of three connections; with a full queue it is taken in none.
  int first_packets_taken = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool first_packet_taken = false;
    EXPECT_TRUE(token_holder_connects(first_packet_taken)) << "connection " << attempt << " was not answered";
    if (first_packet_taken) ++first_packets_taken;
  }
  EXPECT_GT(first_packets_taken, 0) << "the first packet of every connection was dropped";
  stop_churning();
  for (const pollfd& p : silent) ::close(p.fd);
  ::setrlimit(RLIMIT_NOFILE, &own);
}

struct MethodCase {
  const char* what;
  const char* method;
  const char* path;
  bool token;
  int status;
  const char* allow;  // "" when no Allow header is expected
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.what; }

class BridgeMethodTest : public BridgeTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(BridgeMethodTest, OnlyTheMethodsOfEachPath) {
  const auto& c = GetParam();
  RawConnection raw(bridge->port());
  std::string token = c.token ? "X-Sokara-Token: " + bridge->token() + "\r\n" : "";
  // A length of 0 announces no body, so requests that take none are judged by method and path, not
  // refused for a body.
  raw.send(request_head(c.method, c.path, bridge->port(), token + "Content-Length: 0\r\n\r\n"));
  std::string answer = raw.read_until("\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status))) << answer;
  if (*c.allow) {
    // The line end is part of the match, so the list must be complete: "Allow: GET" followed by a
    // line end is not found in "Allow: GET, HEAD".
    EXPECT_NE(answer.find(std::string("Allow: ") + c.allow + "\r\n"), std::string::npos) << answer;
  }
  EXPECT_EQ(calls.load(), 0);
}

// The two PUT requests to the invoke path show the order of the checks: without the token the
// answer is 403 and names no methods, with it 405. The page paths reveal theirs to anyone.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeMethodTest,
                         ::testing::Values(MethodCase{"PageGet", "GET", "/", false, 200, ""},
                                           MethodCase{"PageHead", "HEAD", "/", false, 200, ""},
                                           MethodCase{"PagePost", "POST", "/", false, 405, "GET, HEAD"},
                                           MethodCase{"PagePut", "PUT", "/assets/app.js", false, 405, "GET, HEAD"},
                                           MethodCase{"PageDelete", "DELETE", "/", false, 405, "GET, HEAD"},
                                           MethodCase{"PageOptions", "OPTIONS", "/", false, 405, "GET, HEAD"},
                                           MethodCase{"InvokeGet", "GET", "/__ipc/invoke", true, 405, "POST"},
                                           MethodCase{"InvokePut", "PUT", "/__ipc/invoke", true, 405, "POST"},
                                           MethodCase{"InvokePutWithoutToken", "PUT", "/__ipc/invoke", false, 403, ""},
                                           MethodCase{"EventsPost", "POST", "/__ipc/events", true, 405, "GET"},
                                           MethodCase{"OtherCommandPath", "POST", "/__ipc/other", true, 404, ""}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(BridgeTest, DeadEventStreamIsNoticedWithoutWaitingForAHeartbeat) {
  // With an hour between heartbeats, no periodic write could run into the closed connection during
  // the test, so the bridge must notice the close by other means.
  Bridge quiet(*dispatcher, events, {.port = 0, .site = {}, .keep_alive = std::chrono::hours(1)});
  ASSERT_OK(quiet.start());
  {
    RawConnection stream(quiet.port());
    stream.send(request_head("GET", "/__ipc/events", quiet.port(), "X-Sokara-Token: " + quiet.token() + "\r\n\r\n"));
    ASSERT_NE(stream.read_until(": connected\n\n").find(": connected\n\n"), std::string::npos);
    EXPECT_EQ(quiet.open_streams(), 1u);
  }  // the page goes away without a word
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (quiet.open_streams() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(quiet.open_streams(), 0u);
}

// One call message, as the window's page and a browser on the bridge send it.
struct DoorCase {
  const char* what;
  const char* message;
};

void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.what; }

class BothDoorsTest : public BridgeTest, public ::testing::WithParamInterface<DoorCase> {};

TEST_P(BothDoorsTest, AnswerAlike) {
  // The callback shares ownership of the promise, so it stays valid whichever thread calls it and
  // whenever. It must be called once only, since a second set_value would throw.
  auto answer = std::make_shared<std::promise<Reply>>();
  front_door::route_call({.window = "main", .webview = "main", .origin = {}},
                         front_door::read_call_envelope(GetParam().message), {*dispatcher, nullptr},
                         [answer](const Reply& r) { answer->set_value(r); });
  Reply window = answer->get_future().get();

  auto res = post(GetParam().message, with_token());
  ASSERT_TRUE(res);
  if (res->status == 400) {
    // A refusal of the envelope itself: plain text, the same the window rejects with.
    EXPECT_FALSE(window.resolved);
    // Over HTTP the refusal text ends with a line break that the window's reply does not have.
    EXPECT_EQ(res->body, window.text + "\n");
  } else {
    ASSERT_EQ(res->status, 200);
    // The code beside a rejection travels through both doors alike.
    std::string code = window.code.empty() ? "" : R"(,"code":)" + write_json(Json(window.code));
    // A resolved text is JSON already and goes in as it stands; a rejection is plain text and must
    // be written as a JSON string first. A rejection "x" with code "y" becomes
    // {"ok":false,"error":"x","code":"y"}.
    std::string expected = window.resolved ? R"({"ok":true,"value":)" + window.text + "}"
                                           : R"({"ok":false,"error":)" + write_json(Json(window.text)) + code + "}";
    EXPECT_EQ(res->body, expected);
  }
}

// The cases name no expected answer, because the test only requires both ways in to agree. They
// concentrate on malformed or unusual envelopes, such as "args" as a list or null, where two
// separate readers would be most likely to differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, BothDoorsTest,
    ::testing::Values(DoorCase{"NoArgumentsWithListArgs", R"({"id":1,"cmd":"health_check","args":[1,2]})"},
                      DoorCase{"ListArgsLackEveryKey", R"({"id":2,"cmd":"echo_args","args":[1,2]})"},
                      DoorCase{"UnknownNameBeforeArguments", R"({"id":3,"cmd":"khong_co_lenh","args":[1,2]})"},
                      DoorCase{"NullArgs", R"({"id":4,"cmd":"echo_args","args":null})"},
                      DoorCase{"Resolves", R"({"id":5,"cmd":"echo_args","args":{"text":"xin chào"}})"},
                      DoorCase{"ServiceRefused", R"({"id":6,"cmd":"plugin:window|set_title","args":{}})"},
                      DoorCase{"NoCommand", R"({"id":7,"args":{}})"},
                      DoorCase{"CommandNotText", R"({"id":8,"cmd":["health_check"]})"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace sokara::bridge
