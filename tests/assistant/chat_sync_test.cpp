#include "assistant/chat_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "assistant_env_fixture.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"

namespace sokara::assistant {
namespace {

using namespace std::chrono_literals;
using testing::AssistantFixture;

constexpr const char* kSync = "/api/v1/rag/chat/sync";

class ChatSync : public AssistantFixture {
 protected:
  // Joins the first column of the rows with commas and writes a NULL as the word NULL, so a
  // session left unmarked shows in the expected string, as in 42,NULL.
  std::string column(const std::string& sql) {
    auto conn = db::Connection::open(ws().chat_db.string());
    auto stmt = conn->prepare(sql);
    std::string out;
    while (*stmt->step()) out += (out.empty() ? "" : ",") + (stmt->is_null(0) ? "NULL" : stmt->column_text(0));
    return out;
  }
};

TEST_F(ChatSync, AnEmptyStoreSendsAnEmptyListAndAnswersTheReply) {
  backend.reply("POST", kSync, 200, R"({"ok":true})");
  auto reply = rag_sync_chat(env());
  ASSERT_OK(reply);
  EXPECT_EQ(records::write_api_response_json(*reply),
            R"({"success":true,"data":{"ok":true},"error":null,"message":"Đã sync chat lên backend"})");
  EXPECT_EQ(bodies_to(kSync), std::vector<Json>{Json::parse(R"({"sessions":[]})")});
}

TEST_F(ChatSync, SendsEverySessionWithItsMessagesAndMarksTheAcknowledgedOnes) {
  ASSERT_OK(rag_context(dir.path(), clock));
  RagChatSession a = *create_chat_session(ws(), clock, "A");
  clock.advance(1s);
  RagChatSession b = *create_chat_session(ws(), clock, "B");
  // B is created a second after A, but A's messages come a second later still, which makes A the
  // more recently active.
  clock.advance(1s);
  NewChatMessage m;
  m.session_id = a.id;
  m.role = "assistant";
  m.content = "trả lời";
  m.sources = {{"Luật", std::nullopt, std::nullopt, "q", 1.0}};
  m.citations = {RagCitation{}};
  m.as_of_date = "2025-01-01";
  m.guard_passed = true;
  NewChatMessage asked;
  asked.session_id = a.id;
  asked.content = "hỏi";
  RagChatMessage question = *append_question(ws(), clock, asked);
  RagChatMessage stored = *append_answer(ws(), clock, question, m);
  // A is acknowledged with 42 and B answered with null, so one reply holds both outcomes.
  backend.reply("POST", kSync, 200,
                R"({"results":[{"local_session_id":")" + a.id +
                    R"(","server_session_id":42},)"
                    R"({"local_session_id":")" +
                    b.id + R"(","server_session_id":null}]})");
  clock.advance(1s);
  ASSERT_OK(rag_sync_chat(env()));

  const Json sent = bodies_to(kSync).at(0);
  ASSERT_EQ(sent["sessions"].size(), 2u);
  EXPECT_EQ(sent["sessions"][0]["local_session_id"], a.id);  // the most recently active first
  EXPECT_EQ(sent["sessions"][1]["messages"], Json::array());
  ASSERT_EQ(sent["sessions"][0]["messages"].size(), 2u);
  EXPECT_EQ(sent["sessions"][0]["messages"][0]["local_id"], question.id);
  // The citations, as_of_date and guard_passed set above are absent from this exact text: they are
  // not posted.
  EXPECT_EQ(write_json(sent["sessions"][0]["messages"][1]),
            R"({"attached_doc_ids":[],"confidence":null,"content":"trả lời","created_at":")" + stored.created_at +
                R"(","intent":null,"local_id":")" + stored.id +
                R"(","reasoning_summary":null,"role":"assistant","sources":[{"article":null,"quote":"q","score":1.0,)"
                R"("title":"Luật","url":null}],"used_web_fallback":false})");
  EXPECT_EQ(column("SELECT server_session_id FROM sessions ORDER BY title"), "42,NULL");
  // Three one-second steps end at 05:00:03, the moment of the sync; B got no server id and stays
  // NULL.
  EXPECT_EQ(column("SELECT synced_at FROM sessions ORDER BY title"), "2025-03-04T05:00:03+00:00,NULL");
  EXPECT_EQ(column("SELECT synced_at FROM messages"), "2025-03-04T05:00:03+00:00,2025-03-04T05:00:03+00:00");
}

TEST_F(ChatSync, AnUnreachableBackendRejectsAndChangesNothing) {
  ASSERT_OK(rag_context(dir.path(), clock));
  (void)create_chat_session(ws(), clock, "A");
  sokara::testing::DeadPort port(sokara::testing::DeadPort::Kind::refusing);
  AssistantEnv e = env();
  e.backend.base_url = port.url("");
  auto reply = rag_sync_chat(e);
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(reply.error().starts_with("Không kết nối được RAG backend: ")) << reply.error();
  EXPECT_EQ(column("SELECT synced_at FROM sessions"), "NULL");
}

}  // namespace
}  // namespace sokara::assistant
