#include "assistant/ask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "assistant/commands.h"
#include "assistant_env_fixture.h"
#include "db/app_state.h"
#include "records/fields.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"

namespace sokara::assistant {
namespace {

namespace fs = std::filesystem;
using testing::AssistantFixture;
using testing::reply_of;
using testing::ScriptedReply;

// The message id is a number here on purpose of the checks below: it is stored as the text "42"
// and does not become the id of the local message.
constexpr const char* kAnswer =
    R"({"answer":"Theo Điều 5","confidence":0.8,"sources":[{"title":"Luật","quote":"q","score":1}],)"
    R"("citations":[{"id":1,"source_type":"law","page":2}],"intent":"tax","assistant_message_id":42,)"
    R"("attached_doc_ids_used":["doc_a"],"guard_passed":true})";

class Ask : public AssistantFixture {
 protected:
  Result<records::ApiResponse> ask(const std::string& question, std::optional<std::string> session = std::nullopt,
                                   std::optional<std::vector<std::string>> attached = std::nullopt) {
    RagQueryParams params;
    params.question = question;
    params.session_id = std::move(session);
    params.attached_doc_ids = std::move(attached);
    // Set to true so that the sent body, which must say false, shows that the caller's value is
    // not passed on.
    params.save_history = true;
    return rag_ask_once(env(), params);
  }

  // A rejected call gets the prefix "rejected: ", so one text comparison tells it from a reply
  // that reports success false.
  std::string envelope(const Result<records::ApiResponse>& reply) {
    return reply ? records::write_api_response_json(*reply) : "rejected: " + reply.error();
  }

  // A failed listing is recorded but does not end the test, and the result is then empty; check
  // the size before indexing into it.
  std::vector<RagChatMessage> messages(const std::string& session_id) {
    auto listed = list_chat_messages(ws(), session_id);
    EXPECT_OK(listed);
    return listed ? *listed : std::vector<RagChatMessage>{};
  }
};

// The length is taken after trimming: "  ab  " is six bytes but leaves two. The refusal comes so
// early that even the workspace directory is not created.
TEST_F(Ask, AQuestionUnderThreeBytesTouchesNothing) {
  EXPECT_EQ(envelope(ask("  ab  ")), R"({"success":false,"data":null,"error":"Câu hỏi quá ngắn","message":null})");
  EXPECT_FALSE(fs::exists(ws().root));
  EXPECT_TRUE(backend.requests().empty());
}

// The limit counts bytes and not characters: "ế" is one letter but at least three bytes in UTF-8,
// so it passes. A session id of blanks counts as none and opens a new session, and the attached
// ids are trimmed with the empty ones dropped, leaving doc_a.
TEST_F(Ask, AnsweredQuestionIsStoredWithItsAnswerInANewSession) {
  backend.reply("POST", "/api/v1/rag/query", 200, kAnswer);
  auto reply = ask("ế", "  ", std::vector<std::string>{" doc_a ", "", "  "});
  ASSERT_OK(reply);
  ASSERT_TRUE(reply->success) << envelope(reply);
  const OrderedJson& data = reply->data;
  const std::string session = data["session_id"];
  EXPECT_EQ(data["answer"], "Theo Điều 5");
  EXPECT_EQ(data["warnings"], OrderedJson::array());

  auto stored = messages(session);
  ASSERT_EQ(stored.size(), 2u);
  // Both ids in the reply are those of the stored messages, so the caller can find them in the
  // store again.
  EXPECT_EQ(data["user_message_id"], stored[0].id);
  EXPECT_EQ(data["assistant_message_id"], stored[1].id);
  EXPECT_EQ(stored[0].content, "ế");
  EXPECT_EQ(stored[0].attached_doc_ids, std::vector<std::string>{"doc_a"});
  EXPECT_EQ(stored[1].attached_doc_ids, std::vector<std::string>{"doc_a"});
  EXPECT_EQ(stored[1].intent, "tax");
  EXPECT_EQ(stored[1].guard_passed, true);
  ASSERT_EQ(stored[1].citations.size(), 1u);
  EXPECT_EQ(stored[1].citations[0].page, 2);
  EXPECT_EQ(list_chat_sessions(ws())->at(0).title, "ế");

  // The server's own id for the answer is kept in a column beside the local id, read here straight
  // from the table.
  auto conn = db::Connection::open(ws().chat_db.string());
  auto row = conn->prepare("SELECT server_message_id FROM messages WHERE role = 'assistant'");
  ASSERT_TRUE(*row->step());
  EXPECT_EQ(row->column_text(0), "42");

  auto bodies = bodies_to("/api/v1/rag/query");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["session_id"], session);
  EXPECT_EQ(bodies[0]["attached_doc_ids"], Json::array({"doc_a"}));
  EXPECT_EQ(bodies[0]["save_history"], false);
}

// The id is matched exactly: the second call uses an existing session's id with a blank on either
// side and is refused too. Nothing is trimmed here, although an id made of blanks alone counts as
// none.
TEST_F(Ask, ASessionIdWithoutASessionIsRefusedBeforeAnythingIsSent) {
  RagChatSession s = *create_chat_session(ws(), clock, "x");
  EXPECT_EQ(envelope(ask("câu hỏi", "khong-co")), "rejected: Session không tồn tại");
  EXPECT_EQ(envelope(ask("câu hỏi", " " + s.id + " ")), "rejected: Session không tồn tại");
  EXPECT_TRUE(backend.requests().empty());
}

struct FailureCase {
  std::string name;
  std::vector<ScriptedReply> replies;
  std::string error_start;
};

// Ask already brings gtest's Test base, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class AskFailure : public Ask, public ::testing::WithParamInterface<FailureCase> {};

// A failed ask keeps the question, stored before it was sent and marked unanswered, and stores no reply.
TEST_P(AskFailure, KeepsTheQuestionUnansweredAndStoresNoReply) {
  backend.script("POST", "/api/v1/rag/query", GetParam().replies);
  AssistantEnv e = env();
  // A short limit keeps the case whose reply stalls from holding up the run.
  e.backend.call_limit = std::chrono::milliseconds(400);
  RagQueryParams params;
  params.question = "  thuế GTGT  ";
  params.attached_doc_ids = std::vector<std::string>{"doc_a"};
  auto reply = rag_ask_once(e, params);
  ASSERT_OK(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_TRUE(reply->error->starts_with(GetParam().error_start)) << *reply->error;
  auto sessions = *list_chat_sessions(ws());
  ASSERT_EQ(sessions.size(), 1u);
  // The title and the stored question are both the trimmed text; the given one has two blanks on
  // each side.
  EXPECT_EQ(sessions[0].title, "thuế GTGT");
  auto stored = messages(sessions[0].id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].role, "user");
  EXPECT_EQ(stored[0].content, "thuế GTGT");
  EXPECT_EQ(stored[0].attached_doc_ids, std::vector<std::string>{"doc_a"});
  EXPECT_TRUE(stored[0].unanswered);
}

// All of these failures open with the same network notice, even when the server did answer, as
// with 500, 404 or a 200 whose body is not JSON. What follows the notice tells them apart. The
// lambdas are called on the spot, because those replies need their ending changed before they go
// into the list.
INSTANTIATE_TEST_SUITE_P(
    Replies, AskFailure,
    ::testing::Values(
        FailureCase{"ServerError",
                    {reply_of(500, "hỏng")},
                    "Cần kết nối mạng để hỏi mới. Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ): hỏng"},
        FailureCase{"NotFound",
                    {reply_of(404, R"({"detail":"Not Found"})")},
                    "Cần kết nối mạng để hỏi mới. Máy chủ trợ lý trả lời mã 404"},
        FailureCase{"TimedOut",
                    {[] {
                      ScriptedReply r = reply_of(200, R"({"answer":"muộn"})");
                      r.end = ScriptedReply::End::stall;
                      return r;
                    }()},
                    "Cần kết nối mạng để hỏi mới. "},
        FailureCase{"NotJson", {reply_of(200, "ok")}, "Cần kết nối mạng để hỏi mới. Không parse được phản hồi RAG: "},
        FailureCase{"CutOff",
                    {[] {
                      // The two pieces together are still unfinished JSON, but the connection
                      // breaks first, so the error has to speak of reading the reply and not of
                      // parsing it.
                      ScriptedReply r = reply_of(200, R"({"answer":)");
                      r.pieces.push_back("\"x\"");
                      r.end = ScriptedReply::End::abrupt_close;
                      return r;
                    }()},
                    "Cần kết nối mạng để hỏi mới. Không đọc hết phản hồi RAG: "}),
    [](const auto& info) { return info.param.name; });

// No server answers at all here: the port refuses the connection, and the text names the
// connection as the cause.
TEST_F(Ask, AnUnreachableBackendNeedsTheNetwork) {
  sokara::testing::DeadPort port(sokara::testing::DeadPort::Kind::refusing);
  AssistantEnv e = env();
  e.backend.base_url = port.url("");
  RagQueryParams params;
  params.question = "thuế GTGT";
  auto reply = rag_ask_once(e, params);
  ASSERT_OK(reply);
  EXPECT_TRUE(reply->error->starts_with("Cần kết nối mạng để hỏi mới. Không kết nối được RAG backend: "))
      << *reply->error;
}

// An empty body with status 200 is an answer with default members, unlike the body "ok" above,
// which fails to parse. The empty intent is stored as absent, while the confidence of 0.0 is
// stored as a value.
TEST_F(Ask, AnEmptyReplyIsAnEmptyAnswerAndIsStored) {
  backend.reply("POST", "/api/v1/rag/query", 200, "");
  auto reply = ask("thuế GTGT");
  ASSERT_TRUE(reply.ok() && reply->success) << envelope(reply);
  EXPECT_EQ(reply->data["answer"], "");
  EXPECT_EQ(reply->data["confidence"], 0.0);
  auto stored = messages(reply->data["session_id"]);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].content, "");
  EXPECT_EQ(stored[1].confidence, 0.0);
  EXPECT_EQ(stored[1].intent, std::nullopt);
}

// A question that failed is asked again in place: the same stored question is sent, answered and no longer marked,
// and no second copy of it is stored.
TEST_F(Ask, AQuestionAskedAgainIsAnsweredInPlace) {
  // The first ask uses up the 500 and the retry gets the 200, so the order of the two replies
  // matters.
  backend.script("POST", "/api/v1/rag/query", {reply_of(500, "hỏng"), reply_of(200, kAnswer)});
  auto failed = ask("Thuế GTGT đầu vào khấu trừ khi nào?", std::nullopt, std::vector<std::string>{"doc_a"});
  ASSERT_OK(failed);
  ASSERT_FALSE(failed->success);
  const std::string session = list_chat_sessions(ws())->at(0).id;
  const RagChatMessage question = messages(session).at(0);
  ASSERT_TRUE(question.unanswered);

  RagQueryParams params;
  params.question = "Thuế GTGT đầu vào khấu trừ khi nào?";
  params.session_id = session;
  // The retry passes no attached ids. That doc_a is still in the second request's body shows that
  // they are taken from the stored question.
  params.retry_message_id = question.id;
  auto answered = rag_ask_once(env(), params);
  ASSERT_TRUE(answered.ok() && answered->success) << envelope(answered);
  EXPECT_EQ(answered->data["user_message_id"], question.id);

  auto stored = messages(session);
  // Still two messages: the retry clears the mark on the old question and adds the answer alone.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].id, question.id);
  EXPECT_FALSE(stored[0].unanswered);
  EXPECT_EQ(stored[1].role, "assistant");
  EXPECT_EQ(stored[1].content, "Theo Điều 5");
  auto bodies = bodies_to("/api/v1/rag/query");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["question"], "Thuế GTGT đầu vào khấu trừ khi nào?");
  EXPECT_EQ(bodies[1]["attached_doc_ids"], Json::array({"doc_a"}));

  // Answered now: asking it again in place is refused and sends nothing.
  auto again = rag_ask_once(env(), params);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kQuestionToRetryMissingText);
  EXPECT_EQ(bodies_to("/api/v1/rag/query").size(), 2u);
}

// The first ask runs on its own thread and is held by a stalled reply, up to its limit of 1500 ms.
// The retry has to arrive within that time to meet it still waiting.
TEST_F(Ask, AQuestionIsNotAskedAgainWhileItsFirstAskWaits) {
  ScriptedReply stalled = reply_of(200, kAnswer);
  stalled.end = ScriptedReply::End::stall;
  backend.script("POST", "/api/v1/rag/query", {stalled});
  AssistantEnv slow = env();
  slow.backend.call_limit = std::chrono::milliseconds(1500);
  std::thread first([&] {
    RagQueryParams params;
    params.question = "thuế GTGT";
    (void)rag_ask_once(slow, params);
  });
  // Waits at most 300 times 10 ms, about 3 s, for the first request to reach the server. From then
  // on the question is stored and its ask is under way, so the session and message can be looked
  // up.
  for (int i = 0; i < 300 && backend.requests_to("/api/v1/rag/query").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(backend.requests_to("/api/v1/rag/query").size(), 1u);
  const std::string session = list_chat_sessions(ws())->at(0).id;
  RagQueryParams params;
  params.question = "thuế GTGT";
  params.session_id = session;
  params.retry_message_id = messages(session).at(0).id;
  auto retry = rag_ask_once(env(), params);
  EXPECT_FALSE(retry.ok());
  EXPECT_EQ(retry.error(), kStillAskingText);
  // The kind Locked lets a caller tell a question that is still being asked from other refusals
  // without reading the text.
  EXPECT_EQ(retry.kind(), ErrorKind::Locked);
  // The thread uses slow by reference, so it must end before this scope does. Counting the
  // requests after the join also shows that the retry sent nothing, not even late.
  first.join();
  EXPECT_EQ(backend.requests_to("/api/v1/rag/query").size(), 1u);
  // A message to retry is looked for within a session, so leaving the session out is refused with
  // a text of its own.
  params.session_id.reset();
  EXPECT_EQ(rag_ask_once(env(), params).error(), kRetryWithoutSessionText);
}

// The two command names answer alike through the command table.
TEST_F(Ask, RagQueryAndRagAskAreOneCommand) {
  backend.reply("POST", "/api/v1/rag/query", 200, R"({"answer":"a","assistant_message_id":"null"})");
  auto state = std::make_shared<AppState>();
  state->data_dir = dir.path();
  sokara::testing::CommandRunner runner(commands(), state, backend.settings());
  for (const char* name : {"rag_ask", "rag_query"}) {
    Reply reply = runner.call(name, {{"params", {{"question", "thuế GTGT"}}}});
    ASSERT_TRUE(reply.resolved) << reply.text;
    Json data = Json::parse(reply.text)["data"];
    EXPECT_EQ(data["answer"], "a") << name;
    EXPECT_FALSE(data["assistant_message_id"].is_null());
  }
  // Params may also come as an array, read by position. Two elements where the struct has 11 are
  // refused, and the error names the command and both lengths.
  EXPECT_EQ(runner.call("rag_query", {{"params", Json::array({"a", nullptr})}}).text,
            "invalid args `params` for command `rag_query`: invalid length 2, expected struct RagQueryParams with 11 "
            "elements");
}

}  // namespace
}  // namespace sokara::assistant
