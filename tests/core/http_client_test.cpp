/*
 * Drives the HTTP client against servers on the local machine and checks both what the caller gets
 * back and what the server recorded. Failures of transport, such as a time-out, a refused
 * connection or a bad certificate, must come back as an error Result, while an HTTP status like
 * 404 is an ordinary response. A body over its limit lies between the two: the response succeeds
 * but carries body_error. The streaming tests hand chunks to a callback that can stop the
 * transfer, and the last tests cover the wording shown to people for a status and a refusal.
 */
#include "core/http_client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/case_name.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"
#include "support/test_certificates.h"

namespace sokara::http {
namespace {

using sokara::testing::DeadPort;
using sokara::testing::redirect_to;
using sokara::testing::reply_with;
using sokara::testing::StandInServer;
using sokara::testing::TestCertificates;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Builds a new client for each request, so no connection or setting carries over between calls. A
// failure to create the client comes back the same way as a failed request.
Result<Response> send(Request request) {
  auto client = Client::create();
  if (!client) return client.err();
  return client->send(request);
}

Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

TEST(HttpClient, GetReturnsStatusStandardReasonHeadersAndBody) {
  StandInServer server;
  server.on("GET", "/x", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_header("X-Trace", "abc");
    res.set_content("missing", "text/plain");
  });
  // The route is registered as "/x"; the query must still reach the server, which the recorded
  // target confirms below.
  auto res = send(get(server.url("/x?q=1")));
  ASSERT_OK(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->reason, "Not Found");
  EXPECT_EQ(res->body, "missing");
  EXPECT_FALSE(res->body_error);
  // The server sent "X-Trace", so finding it in lower case shows that the lookup ignores case. The
  // result is a pointer, hence the fatal check before it is dereferenced.
  ASSERT_NE(res->header("x-trace"), nullptr);
  EXPECT_EQ(*res->header("x-trace"), "abc");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/x?q=1");
  EXPECT_EQ(seen[0].header("Content-Type"), "");
}

TEST(HttpClient, PostSendsBodyWithCallerContentTypeOnly) {
  StandInServer server;
  server.on("POST", "/j", reply_with(201, R"({"ok":true})"));
  Request r = get(server.url("/j"));
  r.method = "POST";
  r.headers = {{"Content-Type", "application/json"}, {"X-App-Id", "sokara-rag"}};
  r.body = std::string(5000, 'a');  // large enough that curl would otherwise wait for "100 Continue"
  auto res = send(r);
  ASSERT_OK(res);
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, R"({"ok":true})");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, *r.body);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("X-App-Id"), "sokara-rag");
  // libcurl can add "Expect: 100-continue" to larger uploads and then pause for the interim
  // answer; the server must not see that header.
  EXPECT_EQ(seen[0].header("Expect"), "");
}

// Left to itself, libcurl labels a POST body as application/x-www-form-urlencoded. The client must
// suppress that default and not claim a type the caller never gave.
TEST(HttpClient, PostWithoutContentTypeSendsNone) {
  StandInServer server;
  server.on("POST", "/p", reply_with(204));
  Request r = get(server.url("/p"));
  r.method = "POST";
  r.body = "raw";
  auto res = send(r);
  ASSERT_OK(res);
  EXPECT_EQ(res->status, 204);
  EXPECT_EQ(server.requests().at(0).header("Content-Type"), "");
}

// want_requests shows who handled the redirect: 2 means the client went on from /old to /new, 1
// means it stopped at the 301 and left Location to the caller.
struct RedirectCase {
  bool follow;
  int want_status;
  std::string want_body;
  size_t want_requests;
};

class HttpClientRedirect : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(HttpClientRedirect, FollowsOnlyWhenAsked) {
  const auto& c = GetParam();
  StandInServer server;
  server.on("GET", "/old", redirect_to("/new", 301));
  server.on("GET", "/new", reply_with(200, "landed", "text/plain"));
  Request r = get(server.url("/old"));
  r.follow_redirects = c.follow;
  auto res = send(r);
  ASSERT_OK(res);
  EXPECT_EQ(res->status, c.want_status);
  EXPECT_EQ(res->body, c.want_body);
  EXPECT_EQ(server.requests().size(), c.want_requests);
  if (!c.follow) {
    ASSERT_NE(res->header("Location"), nullptr);
    EXPECT_EQ(*res->header("Location"), "/new");
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, HttpClientRedirect,
                         ::testing::Values(RedirectCase{true, 200, "landed", 2}, RedirectCase{false, 301, "", 1}),
                         [](const auto& info) {
                           return info.param.follow ? std::string("Follow") : std::string("DoNotFollow");
                         });

TEST(HttpClient, TooManyRedirectsIsAnError) {
  StandInServer server;
  server.on("GET", "/loop", redirect_to("/loop"));
  Request r = get(server.url("/loop"));
  r.max_redirects = 3;
  auto res = send(r);
  ASSERT_FALSE(res.ok());
  EXPECT_THAT(res.error(), HasSubstr("redirect"));
  // The first request plus three followed redirects; the fourth redirect answer exceeds the limit
  // and ends the call.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(HttpClient, SilentServerRunsIntoTheTimeOut) {
  DeadPort silent(DeadPort::Kind::silent);
  Request r = get(silent.url());
  r.timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  auto res = send(r);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(res.ok());
  EXPECT_THAT(res.error(), StartsWith("Máy chủ không trả lời trong thời gian chờ ("));
  EXPECT_THAT(res.error(), HasSubstr("timed out"));
  // The lower bound sits a little under the 300 ms limit to allow for timer rounding. It shows
  // that the call really waited and did not fail at once for another reason.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(HttpClient, RefusedConnectionIsAnErrorWithTransportText) {
  DeadPort refused(DeadPort::Kind::refusing);
  auto res = send(get(refused.url()));
  ASSERT_FALSE(res.ok());
  EXPECT_THAT(res.error(), StartsWith("Không kết nối được tới máy chủ ("));
  // The first letter is left out so that both "Connect" and "connect" match in the transport's
  // wording.
  EXPECT_THAT(res.error(), HasSubstr("onnect"));
}

TEST(HttpClient, AServerThatClosesWithoutAnAnswerIsSaidInVietnameseWithTheTransportsWords) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // The port was left at 0, so bind let the kernel choose a free one; getsockname reads it back
  // for the URL. Listening starts before the request is sent, so the connection can queue even if
  // the thread has not reached accept yet.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Takes the request and hangs up.
  std::thread closer([listener] {
    // The request is read before the close because closing a socket with unread data can reset the
    // connection, and the client would then report a receive error in place of an empty reply.
    const int client = ::accept(listener, nullptr, nullptr);
    char buffer[1024];
    if (client >= 0) {
      (void)::recv(client, buffer, sizeof buffer, 0);
      ::close(client);
    }
  });
  auto res = send(get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  // The thread accepts on the listener, so it has to finish before that descriptor is closed.
  closer.join();
  ::close(listener);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), "Máy chủ đóng kết nối mà không trả lời (Empty reply from server)");
}

TEST(HttpClient, UnsupportedSchemeIsRefused) {
  // libcurl can read file URLs itself, so the client has to restrict the schemes; otherwise this
  // could return a local file as a response.
  auto res = send(get("file:///etc/hostname"));
  ASSERT_FALSE(res.ok());
  EXPECT_THAT(res.error(), Not(IsEmpty()));
}

// The limit is inclusive: the served body is 100000 bytes, so a cap of 100000 takes it whole and
// 99999, one byte short, drops it.
struct CapCase {
  size_t cap;
  bool fits;
};

class HttpClientBodyCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(HttpClientBodyCap, LargerBodyLeavesStatusAndBodyError) {
  StandInServer server;
  server.on("GET", "/big", reply_with(200, std::string(100000, 'z'), "text/plain"));
  Request r = get(server.url("/big"));
  r.max_body_bytes = GetParam().cap;
  auto res = send(r);
  // Going over the cap is not a failed call. The caller still learns the status, gets an empty
  // body rather than a cut one, and finds the limit named in body_error.
  ASSERT_OK(res);
  EXPECT_EQ(res->status, 200);
  if (GetParam().fits) {
    EXPECT_EQ(res->body.size(), 100000u);
    EXPECT_FALSE(res->body_error);
  } else {
    EXPECT_THAT(res->body, IsEmpty());
    ASSERT_TRUE(res->body_error);
    EXPECT_THAT(*res->body_error, HasSubstr("99999"));
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, HttpClientBodyCap, ::testing::Values(CapCase{99999, false}, CapCase{100000, true}),
                         [](const auto& info) { return "Cap" + std::to_string(info.param.cap); });

// The server writes its second chunk only after the client has seen the first, so the test passes only when
// chunks reach the sink while the response is still open.
TEST(HttpClient, StreamHandsOutChunksWhileTheBodyIsStillComing) {
  StandInServer server;
  std::promise<void> first_seen;
  // Shared because the handler and the content provider inside it each hold a copy; a plain future
  // can only be moved.
  auto first_seen_future = first_seen.get_future().share();
  server.on("GET", "/sse", [first_seen_future](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [first_seen_future](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("data: a\n\n", 9);
      } else {
        // The wait is bounded so that a client which buffers the whole body fails the test after
        // five seconds instead of blocking forever; returning false aborts the response.
        if (first_seen_future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
        sink.write("data: b\n\n", 9);
        sink.done();
      }
      return true;
    });
  });

  auto client = Client::create();
  ASSERT_OK(client);
  std::vector<std::string> chunks;
  int seen_status = 0;
  bool signalled = false;
  auto res = client->stream(get(server.url("/sse")), [&](const Response& head, std::string_view chunk) {
    seen_status = head.status;
    chunks.emplace_back(chunk);
    // The sink runs once per chunk, but a promise can be fulfilled only once: a second set_value
    // would throw.
    if (!signalled) {
      signalled = true;
      first_seen.set_value();
    }
    return true;
  });
  ASSERT_OK(res);
  EXPECT_FALSE(res->body_error);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(seen_status, 200);
  // Streamed bytes go to the sink alone; the returned response keeps the status but not a second
  // copy of the body.
  EXPECT_THAT(res->body, IsEmpty());
  std::string all;
  for (const auto& c : chunks) all += c;
  // Chunk boundaries are up to the transport, so the joined text is compared. The count has only a
  // lower bound, which holds because the second event is not written until the first has arrived.
  EXPECT_EQ(all, "data: a\n\ndata: b\n\n");
  EXPECT_GE(chunks.size(), 2u);
}

TEST(HttpClient, StreamStopsWhenTheSinkSaysSo) {
  StandInServer server;
  // Atomic because the provider reads it on a server thread while the test thread clears it.
  std::atomic<bool> writing = true;
  server.on("GET", "/endless", [&writing](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&writing](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return writing.load() && sink.write("tick", 4);
    });
  });
  auto client = Client::create();
  ASSERT_OK(client);
  int calls = 0;
  Request r = get(server.url("/endless"));
  r.timeout = std::chrono::seconds(10);
  // The third call returns false and ends the transfer. Stopping on the caller's wish is a
  // success: the result is ok and body_error stays empty, although the body was never finished.
  auto res = client->stream(r, [&](const Response&, std::string_view) { return ++calls < 3; });
  // Makes the provider return false on its next turn, so the response has an end on the server's
  // side too.
  writing = false;
  ASSERT_OK(res);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(res->body_error);
  EXPECT_EQ(res->status, 200);
}

// The fixture is built anew for each test, so each one gets its own certificates, and they outlive
// the servers declared in the test body.
class HttpClientTls : public ::testing::Test {
 protected:
  TestCertificates certs;
};

TEST_F(HttpClientTls, TrustsAServerIssuedByTheGivenAuthority) {
  StandInServer server(certs.trusted_server());
  server.on("GET", "/secure", reply_with(200, "ok", "text/plain"));
  Request r = get(server.url("/secure"));
  r.ca_file = certs.ca_file();
  auto res = send(r);
  ASSERT_OK(res);
  EXPECT_EQ(res->body, "ok");
}

TEST_F(HttpClientTls, RefusesAServerOutsideTheTrustedAuthorities) {
  StandInServer untrusted(certs.untrusted_server());
  StandInServer trusted(certs.trusted_server());
  for (auto* server : {&untrusted, &trusted}) server->on("GET", "/secure", reply_with(200, "ok", "text/plain"));

  Request self_signed = get(untrusted.url("/secure"));
  self_signed.ca_file = certs.ca_file();
  // Without the override the system store applies, which has never heard of the test authority.
  Request system_store = get(trusted.url("/secure"));
  // The two requests fail for opposite reasons: the first trusts the test authority but meets a
  // server it did not issue, the second meets a properly issued server without trusting its
  // authority.
  for (const auto& r : {self_signed, system_store}) {
    auto res = send(r);
    ASSERT_FALSE(res.ok()) << r.url;
    EXPECT_THAT(res.error(), HasSubstr("certificate")) << r.url;
  }
  // The certificate is checked during the TLS handshake, before any HTTP is sent, so a refused
  // server must not have seen the request or its headers.
  EXPECT_THAT(untrusted.requests(), IsEmpty());
  EXPECT_THAT(trusted.requests(), IsEmpty());
}

TEST(HttpStatusText, UsesStandardPhrasesAndMarksUnknownCodes) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  // A code without a standard phrase is marked in status_text, while reason_phrase gives an empty
  // string that callers can test for.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(reason_phrase(599), "");
}

// What a person reads of a status says what it stands for, in Vietnamese, never the reason phrase.
TEST(HttpStatusText, InWordsSaysWhatTheStatusStandsFor) {
  EXPECT_EQ(status_in_words(404),
            "404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai)");
  EXPECT_EQ(status_in_words(503), "503 (máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau)");
  // Codes without wording of their own fall back on their class: 418 gets the general 4xx sentence
  // and 599 the general 5xx one.
  EXPECT_EQ(status_in_words(418), "418 (máy chủ từ chối yêu cầu)");
  EXPECT_EQ(status_in_words(599), "599 (máy chủ gặp lỗi)");
  // Words that only repeat the reason phrase add nothing to them; other words are the server's own.
  for (const char* repeat : {"Not Found", "404 Not Found", "not found.", R"({"detail":"not found"})"}) {
    EXPECT_EQ(refusal_account(404, repeat), "mã " + status_in_words(404)) << repeat;
  }
  EXPECT_EQ(refusal_account(404, "No such hook"), "mã " + status_in_words(404) + ": No such hook");
  // The words are compared with the phrase of this very status. "Not Found" repeats nothing about
  // a 503, so it is kept as the server's own message.
  EXPECT_EQ(refusal_account(503, "Not Found"), "mã " + status_in_words(503) + ": Not Found");
}

// What a refusal tells a person: the status's meaning in Vietnamese and the server's own words when it gave any,
// never an empty JSON object alone nor an error page's markup.
TEST(RefusalAccount, SaysTheCauseAndOnlyReadableWords) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string account;
  };
  // Each row is a kind of body a server or proxy may send. Markup is dropped even with blanks
  // before the doctype. From JSON, detail is used when it is text; in the 500 row it is an array,
  // so message takes its place. A line break in plain text becomes a space, which keeps the
  // account on one line.
  for (const Case& c : std::vector<Case>{
           {"EmptyObject", 404, "{}",
            "mã 404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai)"},
           {"ErrorPage", 414,
            "<html>\r\n<head><title>414 Request-URI Too Large</title></head>\r\n<body><center><h1>414</h1></center>"
            "<hr><center>nginx</center></body>\r\n</html>",
            "mã 414 (địa chỉ yêu cầu quá dài)"},
           {"DoctypePage", 502, "  <!DOCTYPE html><p>Bad gateway</p>",
            "mã 502 (cổng vào máy chủ không nhận được trả lời hợp lệ)"},
           {"DetailOfAJsonReply", 422, R"({"detail":"thiếu câu hỏi","code":7})",
            "mã 422 (dữ liệu gửi đi không hợp lệ): thiếu câu hỏi"},
           {"MessageWhenNoDetail", 500, R"({"detail":[1,2],"message":"Hết bộ nhớ"})",
            "mã 500 (máy chủ gặp lỗi nội bộ): Hết bộ nhớ"},
           {"PlainTextOnOneLine", 503, "bảo trì\nđến 22h",
            "mã 503 (máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau): bảo trì đến 22h"},
           {"NothingAtAll", 429, "", "mã 429 (gửi quá nhiều yêu cầu, hãy thử lại sau ít phút)"},
           {"AnUnknownCode", 599, "x", "mã 599 (máy chủ gặp lỗi): x"},
       }) {
    EXPECT_EQ(refusal_account(c.status, c.body), c.account) << c.name;
  }
  const std::string long_words = refusal_account(400, std::string(5000, 'a'));
  // The bound covers the whole account, status wording included, and size() counts bytes, so
  // accented Vietnamese letters weigh more than one each.
  EXPECT_LE(long_words.size(), 400u);
}

}  // namespace
}  // namespace sokara::http
