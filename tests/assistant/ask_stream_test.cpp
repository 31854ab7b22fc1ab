#include "assistant/ask_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/ask.h"
#include "assistant_env_fixture.h"
#include "db/sqlite.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"

namespace sokara::assistant {
namespace {

using testing::AssistantFixture;
using testing::reply_of;
using testing::ScriptedReply;
using testing::sse_block;
using testing::sse_reply;

constexpr const char* kStreamPath = "/api/v1/rag/query/stream";
constexpr const char* kQueryPath = "/api/v1/rag/query";

class AskStream : public AssistantFixture {
 protected:
  // The default question has to match the default of expect_only_the_question_kept, which compares
  // it with the stored text. The stream id st-1 is the one relayed() expects on the events.
  Result<records::ApiResponse> ask(const std::string& question = "Thuế GTGT là gì?") {
    RagQueryParams params;
    params.question = question;
    return rag_ask_streaming(env(), params, std::string("st-1"));
  }

  // The "rag-stream" events as "event:details" texts, the session and stream ids checked on the way.
  std::vector<std::string> relayed(const std::string& session_id) {
    std::vector<std::string> out;
    for (const auto& e : events_named("rag-stream")) {
      Json p = e.payload;
      EXPECT_EQ(p["stream_id"], "st-1");
      // Some events, such as the fallback status, carry no session id. They are marked "(no
      // session)" in the text and do not fail here, so the expected lists show which ones they
      // are.
      const bool own = p.contains("session_id");
      if (own) {
        EXPECT_EQ(p["session_id"], session_id);
      }
      std::string kind = p["event"];
      // The members checked above are taken out so that the remaining text holds the event's
      // details alone; erasing a key that is not there does nothing.
      p.erase("event");
      p.erase("session_id");
      p.erase("stream_id");
      out.push_back(kind + (own ? "" : "(no session)") + ":" + write_json(p));
    }
    return out;
  }

  // A failed or rejected ask gives no session id to read, so the first listed session stands in
  // for it. With no session at all the result is empty.
  std::string session_of(const Result<records::ApiResponse>& reply) {
    if (reply && reply->success) return reply->data["session_id"];
    auto sessions = list_chat_sessions(ws());
    return sessions && !sessions->empty() ? sessions->at(0).id : "";
  }

  // Counts the messages of the first listed session alone, and gives 0 when there is none or the
  // listing fails.
  int64_t stored_messages() {
    auto sessions = list_chat_sessions(ws());
    return sessions && !sessions->empty() ? sessions->at(0).message_count : 0;
  }

  // The newest session holds the question alone, stored as asked and marked unanswered: no answer, not a part of one.
  void expect_only_the_question_kept(const std::string& question = "Thuế GTGT là gì?") {
    auto sessions = list_chat_sessions(ws());
    ASSERT_TRUE(sessions.ok() && !sessions->empty());
    auto messages = list_chat_messages(ws(), sessions->at(0).id);
    ASSERT_OK(messages);
    ASSERT_EQ(messages->size(), 1u);
    EXPECT_EQ(messages->at(0).role, "user");
    EXPECT_EQ(messages->at(0).content, question);
    EXPECT_TRUE(messages->at(0).unanswered);
  }
};

// The empty delta and the token whose data is a plain JSON string relay nothing and add nothing to
// the answer. The ping with unreadable data is still relayed, with null as its data. The last
// token lacks the blank line that closes an event, so its text must show up neither in the events
// nor in the answer.
TEST_F(AskStream, TokensSourcesAndDoneAreRelayedInOrderAndTheAnswerStored) {
  const std::string body = sse_block("status", R"({"stage":"retrieving","message":"Đang tìm"})") +
                           sse_block("token", R"({"delta":"Thuế "})") + sse_block("token", R"({"delta":""})") +
                           sse_block("token", R"("không phải object")") + sse_block("token", R"({"delta":"GTGT"})") +
                           sse_block("sources", R"({"sources":[{"title":"Luật","quote":"q","score":0.5}]})") +
                           sse_block("ping", "không phải JSON") +
                           sse_block("done", R"({"answer":"","confidence":0.9,"assistant_message_id":"srv-1"})") +
                           "event: token\ndata: {\"delta\":\"muộn\"}\n";  // never closed: never relayed
  backend.script("POST", kStreamPath, {sse_reply(body, {30, 61, 62})});
  auto reply = ask();
  ASSERT_TRUE(reply.ok() && reply->success) << (reply ? *reply->error : reply.error());
  const std::string session = session_of(reply);
  // The first status is not in the scripted body: it is sent by the ask itself before the server's
  // events. The source is written out again in full, so its missing article and url appear as
  // null.
  EXPECT_EQ(
      relayed(session),
      (std::vector<std::string>{
          R"(status:{"message":"Đang gửi câu hỏi...","stage":"starting"})",
          R"(status:{"message":"Đang tìm","stage":"retrieving"})", R"(token:{"delta":"Thuế "})",
          R"(token:{"delta":"GTGT"})",
          R"(sources:{"sources":[{"article":null,"quote":"q","score":0.5,"title":"Luật","url":null}]})",
          R"(ping:{"data":null})", R"(done:{"data":{"answer":"","assistant_message_id":"srv-1","confidence":0.9}})"}));
  // The done event has an empty answer, so the joined tokens "Thuế " and "GTGT" stand as the
  // answer, while the confidence is taken from done.
  EXPECT_EQ(reply->data["answer"], "Thuế GTGT");
  EXPECT_EQ(reply->data["confidence"], 0.9);
  EXPECT_EQ(reply->data["sources"].size(), 1u);
  auto stored = *list_chat_messages(ws(), session);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].content, "Thuế GTGT");
  // The reply names the stored message's id, not the srv-1 that the server sent.
  EXPECT_EQ(reply->data["assistant_message_id"], stored[1].id);
  auto sent = backend.requests_to(kStreamPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Accept"), "text/event-stream");
  EXPECT_EQ(sent[0].header("X-App-Id"), "sokara-rag");
}

// The connection ends in good order here, and only the done event is missing. That gives a reply
// with success false, unlike the abrupt close tested further down, which rejects the call. The
// half sentence must not be stored as an answer.
TEST_F(AskStream, AStreamCutBeforeItsDoneEventFailsAndKeepsOnlyTheQuestion) {
  backend.script("POST", kStreamPath, {sse_reply(sse_block("token", R"({"delta":"Thuế suất là "})"))});
  auto reply = ask();
  ASSERT_OK(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_EQ(reply->error, kStreamCutShortText);
  expect_only_the_question_kept();
  // Text has already been relayed, so the question is not sent a second time through the plain
  // query.
  EXPECT_TRUE(backend.requests_to(kQueryPath).empty());
}

// Bodies that carry no answer text: nothing was relayed, so the plain request answers instead; when it fails too,
// the call fails, and the question alone stays, unanswered.
TEST_F(AskStream, AStreamWithoutAnswerTextFallsBackToThePlainQuery) {
  const std::string bodies[] = {
      "",
      "not an event stream at all",
      "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>",
      sse_block("status", R"({"stage":"retrieving"})"),
      sse_block("token", "garbage") + sse_block("done", R"({"answer":""})"),
  };
  // The server keeps its list of requests across the loop, so the expected count grows by one with
  // each body; a body that caused no fallback, or two, would break it.
  size_t asked_plainly = 0;
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    backend.script("POST", kStreamPath, {sse_reply(body)});
    backend.script("POST", kQueryPath, {reply_of(200, R"({"answer":"Thuế suất là 10%."})")});
    auto reply = ask();
    ASSERT_TRUE(reply.ok() && reply->success) << (reply.ok() ? reply->error.value_or("") : reply.error());
    EXPECT_EQ(reply->data["answer"], "Thuế suất là 10%.");
    EXPECT_EQ(backend.requests_to(kQueryPath).size(), ++asked_plainly);
  }
  backend.script("POST", kStreamPath, {sse_reply("")});
  backend.script("POST", kQueryPath, {reply_of(503, "bận")});
  // The loop has already left several sessions behind, because an ask without a session id starts
  // a new one. The sum over all sessions shows that the failing ask adds one message and not two.
  auto all_messages = [&] {
    auto sessions = list_chat_sessions(ws());
    int64_t n = 0;
    if (sessions)
      for (const auto& session : *sessions) n += session.message_count;
    return n;
  };
  const int64_t before = all_messages();
  clock.advance(std::chrono::seconds(1));  // its session is the newest
  auto reply = ask();
  ASSERT_OK(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_TRUE(reply->error.value_or("").starts_with(kStreamWithoutAnswerText)) << reply->error.value_or("");
  EXPECT_EQ(all_messages(), before + 1) << "the question, and no answer";
  expect_only_the_question_kept();
}

// A done event does not end the reading: the later one gives the answer "hai" in place of both
// "một" and the streamed "nháp". A sources event without a sources member leaves the list empty
// but is relayed all the same.
TEST_F(AskStream, ADoneAnswerReplacesTheStreamedTextAndTheLastDoneCounts) {
  backend.script("POST", kStreamPath,
                 {sse_reply(sse_block("token", R"({"delta":"nháp"})") + sse_block("done", R"({"answer":"một"})") +
                            sse_block("sources", R"({"other":1})") + sse_block("done", R"({"answer":"hai"})"))});
  auto reply = ask();
  ASSERT_TRUE(reply.ok() && reply->success);
  EXPECT_EQ(reply->data["answer"], "hai");
  EXPECT_EQ(reply->data["sources"], OrderedJson::array());
  // The starting status plus the four events of the body.
  EXPECT_EQ(events_named("rag-stream").size(), 5u);
}

// An error event does not stop the relay: the token after it still goes out. Without a detail the
// message is used, and a missing code becomes stream_error. The second error has a detail that is
// present but empty; it is kept as it is, and being the last one it becomes the reply's error.
TEST_F(AskStream, AnErrorEventFailsTheAnswerOnceTheStreamHasEnded) {
  backend.script("POST", kStreamPath,
                 {sse_reply(sse_block("error", R"({"message":"quá tải"})") + sse_block("token", R"({"delta":"x"})") +
                            sse_block("error", R"({"detail":"","code":"E1"})"))});
  auto reply = ask();
  ASSERT_OK(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_EQ(reply->error, "");
  auto events = relayed(session_of(reply));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], R"(error:{"code":"stream_error","detail":"quá tải"})");
  EXPECT_EQ(events[2], R"(token:{"delta":"x"})");
  EXPECT_EQ(events[3], R"(error:{"code":"E1","detail":""})");
  expect_only_the_question_kept();
}

// The acceptance case: 405 from the stream endpoint.
TEST_F(AskStream, AStreamEndpointThatIsMissingFallsBackToThePlainQuery) {
  backend.reply("POST", kStreamPath, 405, R"({"detail":"Method Not Allowed"})");
  backend.reply("POST", kQueryPath, 200, R"({"answer":"trả lời thường"})");
  auto reply = ask();
  ASSERT_TRUE(reply.ok() && reply->success);
  EXPECT_EQ(reply->data["answer"], "trả lời thường");
  EXPECT_EQ(relayed(session_of(reply)),
            (std::vector<std::string>{
                R"(status:{"message":"Đang gửi câu hỏi...","stage":"starting"})",
                R"(status(no session):{"message":"BE chưa hỗ trợ stream, dùng /rag/query","stage":"fallback"})"}));
  // The fallback sends the very same body as the stream request did, so neither the question nor
  // the session may change between the two.
  EXPECT_EQ(bodies_to(kQueryPath), bodies_to(kStreamPath));
  // One question and one answer: falling back does not store the question again.
  EXPECT_EQ(stored_messages(), 2);
}

// The reply joins both failures with " | fallback: ", the stream's first. The same text goes out
// as a last event with the code http_error, so a listener to the events and the caller read the
// same words.
TEST_F(AskStream, AServerErrorWhoseFallbackFailsTooReportsBoth) {
  backend.script("POST", kStreamPath, {reply_of(500, "")});
  backend.reply("POST", kQueryPath, 503, "bận");
  auto reply = ask();
  ASSERT_OK(reply);
  const std::string text =
      "RAG stream lỗi 500 Internal Server Error: (empty body) | fallback: Máy chủ trợ lý trả lời mã 503 (máy chủ đang "
      "quá tải hoặc bảo trì, hãy thử lại sau): bận";
  EXPECT_EQ(reply->error, text);
  auto events = relayed(session_of(reply));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(
      events[1],
      R"(status(no session):{"message":"Stream lỗi 500 Internal Server Error, chuyển /rag/query","stage":"fallback"})");
  EXPECT_EQ(events[2], "error(no session):" + write_json(Json{{"code", "http_error"}, {"detail", text}}));
  expect_only_the_question_kept();
}

// What the server said stands as the detail only where a person can read it: an error page's markup never does.
TEST_F(AskStream, AServerErrorNamesOnlyTheReadableWordsOfItsBody) {
  struct Case {
    const char* body;
    const char* detail;
  };
  // The HTML page counts as an empty body, a JSON body gives its detail member, and plain text is
  // used with its outer blanks trimmed.
  for (const Case& c :
       {Case{"<html><body><h1>502 Bad Gateway</h1></body></html>", "(empty body)"},
        Case{R"({"detail":"Mô hình đang tải lại"})", "Mô hình đang tải lại"}, Case{"  quá tải\n", "quá tải"}}) {
    backend.script("POST", kStreamPath, {reply_of(500, c.body)});
    backend.reply("POST", kQueryPath, 503, "bận");
    auto reply = ask();
    ASSERT_OK(reply);
    EXPECT_TRUE(reply->error->starts_with(std::string("RAG stream lỗi 500 Internal Server Error: ") + c.detail + " | "))
        << *reply->error;
    // Searches the whole error, so markup must not slip in through the fallback's half either.
    EXPECT_EQ(reply->error->find('<'), std::string::npos) << *reply->error;
  }
}

// Both requests go to a port that refuses connections. The text after the network notice must not
// begin with the plain query's connection failure, since the stream's failure came first and is
// the one to name.
TEST_F(AskStream, AnUnreachableBackendNeedsTheNetworkAndNamesTheStreamFailure) {
  sokara::testing::DeadPort port(sokara::testing::DeadPort::Kind::refusing);
  AssistantEnv e = env();
  e.backend.base_url = port.url("");
  RagQueryParams params;
  params.question = "Thuế GTGT";
  auto reply = rag_ask_streaming(e, params, std::string("st-1"));
  ASSERT_OK(reply);
  EXPECT_TRUE(reply->error->starts_with("Cần kết nối mạng để hỏi mới. ")) << *reply->error;
  EXPECT_FALSE(reply->error->starts_with("Cần kết nối mạng để hỏi mới. Không kết nối được RAG backend"))
      << *reply->error;
}

// The connection breaks after a token, which is a read failure: the call returns an error and no
// reply at all. As text was relayed, the plain query is not tried.
TEST_F(AskStream, AStreamCutOffIsRejectedAndKeepsOnlyTheQuestion) {
  backend.script("POST", kStreamPath,
                 {sse_reply(sse_block("token", R"({"delta":"a"})"), {}, ScriptedReply::End::abrupt_close)});
  auto reply = ask();
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(reply.error().starts_with("Lỗi đọc SSE: ")) << reply.error();
  expect_only_the_question_kept();
  EXPECT_TRUE(backend.requests_to(kQueryPath).empty());
}

// Four questions in one session, the third answer cut off mid-stream: the store, read by a connection of its own,
// holds the four questions in order, each answer right after its question and the third question unanswered.
TEST_F(AskStream, ACutAnswerLeavesItsQuestionUnansweredAmongTheOthers) {
  // The streamed token "x" differs from the final answer, so an answer stored from the tokens
  // would show up in the list at the end.
  const auto done = [](const std::string& answer) {
    return sse_reply(sse_block("token", R"({"delta":"x"})") + sse_block("done", write_json(Json{{"answer", answer}})));
  };
  // The four replies are used up in order, one for each question; the third breaks off after its
  // token.
  backend.script(
      "POST", kStreamPath,
      {done("một"), done("hai"),
       sse_reply(sse_block("token", R"({"delta":"ba"})"), {}, ScriptedReply::End::abrupt_close), done("bốn")});
  std::string session;
  for (int i = 1; i <= 4; ++i) {
    RagQueryParams params;
    params.question = "Câu hỏi số " + std::to_string(i);
    // The first ask has no session id and opens the session; the later ones continue it.
    if (!session.empty()) params.session_id = session;
    auto reply = rag_ask_streaming(env(), params, std::string("st-1"));
    // The third ask is rejected and has no data to read, so the session id from the second one is
    // carried on to the fourth.
    if (i == 3) {
      EXPECT_FALSE(reply.ok());
    } else {
      ASSERT_TRUE(reply.ok() && reply->success);
      session = reply->data["session_id"];
    }
  }
  auto conn = db::Connection::open(ws().chat_db.string());
  ASSERT_OK(conn);
  // The rowid settles the order of messages with the same created_at, and COALESCE reads a NULL
  // mark as not unanswered.
  auto stmt = conn->prepare("SELECT role, content, COALESCE(unanswered, 0) FROM messages ORDER BY created_at, rowid");
  ASSERT_OK(stmt);
  std::vector<std::string> stored;
  while (*stmt->step()) {
    stored.push_back(stmt->column_text(0) + "|" + stmt->column_text(1) +
                     (stmt->column_int64(2) != 0 ? "|unanswered" : ""));
  }
  EXPECT_EQ(stored,
            (std::vector<std::string>{"user|Câu hỏi số 1", "assistant|một", "user|Câu hỏi số 2", "assistant|hai",
                                      "user|Câu hỏi số 3|unanswered", "user|Câu hỏi số 4", "assistant|bốn"}));
}

// Trimmed, the question is two bytes long. It is turned down before the starting status is sent,
// and as a reply with success false, not as a rejected call.
TEST_F(AskStream, AShortQuestionSendsNoEvent) {
  auto reply = ask(" ab ");
  ASSERT_OK(reply);
  EXPECT_EQ(reply->error, "Câu hỏi quá ngắn");
  EXPECT_TRUE(events_named("rag-stream").empty());
}

}  // namespace
}  // namespace sokara::assistant
