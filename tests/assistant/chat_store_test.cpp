/*
 * Checks the local chat store at two levels: directly through the store functions, and through the
 * commands the front end calls. The store tests share a temporary workspace and a hand-moved
 * clock, append questions and answers through the fixture, then read back the listings; some
 * change the database file with raw SQL in between to force a failure or plant odd column values.
 * An answer is stored against the question it belongs to, so a question has to come first. The
 * command tests compare whole reply texts, which fixes the shape and wording the front end
 * receives.
 */
#include "assistant/chat_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assistant/chat_commands.h"
#include "assistant/commands.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::assistant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::CommandRunner;
using testing::TempDir;

class ChatStore : public ::testing::Test {
 protected:
  // `ws` is built from `dir`, so `dir` must stay declared before it. The clock starts at 05:06:07
  // on 4 March 2025 and moves only when a test or helper advances it.
  ChatStore() : ws(rag_workspace(dir.path())), clock(sys_days{2025y / March / 4} + 5h + 6min + 7s) {}

  // Moves the clock on by 1 ms after creating the session, so the next row gets a later time and
  // the order by activity is definite. On failure it records the error and returns an empty
  // session, since a fatal assertion cannot be used in a function that returns a value.
  RagChatSession session(const std::string& title = kDefaultSessionTitle) {
    auto made = create_chat_session(ws, clock, title);
    EXPECT_OK(made);
    clock.advance(1ms);
    return made.ok() ? *made : RagChatSession{};
  }

  // A question ("user") as the ask stores it, or an answer ("assistant") to the question stored last.
  Result<RagChatMessage> append(const std::string& session_id, const std::string& role, const std::string& content) {
    NewChatMessage m;
    m.session_id = session_id;
    m.role = role;
    m.content = content;
    // Questions are passed without a title for a new session, so `session_id` must name an
    // existing one. An answer goes to `last_question`, whichever session that belongs to.
    auto stored = role == "user" ? append_question(ws, clock, m) : append_answer(ws, clock, last_question, m);
    // A question that fails to store leaves the earlier one in place.
    if (stored.ok() && role == "user") last_question = *stored;
    clock.advance(1ms);
    return stored;
  }

  std::string title_of(const std::string& id) {
    // The named result keeps the list alive through the loop; looping over the dereferenced
    // temporary would leave the range dangling.
    const auto sessions = list_chat_sessions(ws);
    for (const auto& s : *sessions)
      if (s.id == id) return s.title;
    return "<none>";
  }

  // Uses a connection of its own on the store file, whose tables must already exist. A failed
  // assertion here ends only this helper, not the test that called it.
  void exec(const std::string& sql) {
    auto conn = db::Connection::open(ws.chat_db.string());
    ASSERT_OK(conn->exec_script(sql)) << conn->last_error();
  }

  TempDir dir;
  RagWorkspace ws;
  FakeClock clock;
  RagChatMessage last_question;
};

TEST_F(ChatStore, AppendingToAMissingSessionStoresNothing) {
  const RagChatSession s = session();
  // The second id is the real one with a blank on each side. The store matches ids exactly;
  // trimming is done by the commands.
  for (const std::string& id : {std::string("nope"), " " + s.id + " "}) {
    auto stored = append(id, "user", "câu hỏi");
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(), "Session không tồn tại");
  }
  EXPECT_TRUE(list_chat_messages(ws, s.id)->empty());
  // The clock has moved on since the session was made, so an update by the refused appends would
  // show here.
  EXPECT_EQ(list_chat_sessions(ws)->at(0).updated_at, s.updated_at);
}

struct TitleCase {
  std::string name;
  std::string created_with;
  std::vector<std::pair<std::string, std::string>> messages;  // role, content
  std::string title;
};

// `ChatStore` is already a test class, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SessionTitle : public ChatStore, public ::testing::WithParamInterface<TitleCase> {};

// The title is compared after the whole list of messages is stored, so a case also shows which
// later messages leave the title alone.
TEST_P(SessionTitle, FollowsTheFirstQuestionOfADefaultTitledSession) {
  const RagChatSession s = session(GetParam().created_with);
  for (const auto& [role, content] : GetParam().messages) ASSERT_OK(append(s.id, role, content));
  EXPECT_EQ(title_of(s.id), GetParam().title);
}

// Has 66 characters. The first 48 end inside "mua", after "mu", which shows that the cut counts
// characters, not bytes, and does not look for a word boundary.
const std::string kSixty = "Hóa đơn điện tử được lập sai mã số thuế người mua thì xử lý ra sao";

// A blank title counts as the default one, and a given title is trimmed, while a title taken from
// a question keeps its blanks. What decides is whether the current title is still the default, not
// the number of messages: after a first question equal to the default title, the second question,
// "lần hai", still becomes the title.
INSTANTIATE_TEST_SUITE_P(
    Titles, SessionTitle,
    ::testing::Values(TitleCase{"First48Characters",
                                kDefaultSessionTitle,
                                {{"user", kSixty}},
                                "Hóa đơn điện tử được lập sai mã số thuế người mu"},
                      TitleCase{"ShortQuestionWholeWithBlanks", "   ", {{"user", "\n  Thuế GTGT?"}}, "\n  Thuế GTGT?"},
                      TitleCase{"EmptyQuestionEmptyTitle", kDefaultSessionTitle, {{"user", ""}}, ""},
                      TitleCase{
                          "SecondQuestionLeavesIt", kDefaultSessionTitle, {{"user", "một"}, {"user", "hai"}}, "một"},
                      TitleCase{"AnswerLeavesIt",
                                kDefaultSessionTitle,
                                {{"user", kDefaultSessionTitle}, {"assistant", "trả lời"}},
                                kDefaultSessionTitle},
                      TitleCase{"QuestionEqualToTheDefaultTitle",
                                kDefaultSessionTitle,
                                {{"user", kDefaultSessionTitle}, {"user", "lần hai"}},
                                "lần hai"},
                      TitleCase{"GivenTitleStays", "  Thuế GTGT  ", {{"user", "câu hỏi"}}, "Thuế GTGT"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ChatStore, SessionsAreListedByLatestActivityWithTheirMessageCounts) {
  const RagChatSession oldest = session("a");
  const RagChatSession middle = session("b");
  const RagChatSession newest = session("c");
  // The sessions were made at 0, 1 and 2 ms after the start. The question is stored at 3 ms and
  // the answer at 4 ms, which moves the oldest session to the front.
  ASSERT_OK(append(oldest.id, "user", "q"));
  auto answer = append(oldest.id, "assistant", "a");
  ASSERT_OK(answer);
  auto listed = *list_chat_sessions(ws);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, oldest.id);
  EXPECT_EQ(listed[0].message_count, 2);
  EXPECT_EQ(listed[0].updated_at, answer->created_at);
  EXPECT_EQ(listed[1].id, newest.id);
  EXPECT_EQ(listed[2].id, middle.id);
  EXPECT_EQ(listed[2].message_count, 0);
}

TEST_F(ChatStore, AMessageReadsBackAsItWasStored) {
  const RagChatSession s = session();
  RagCitation citation;
  citation.id = 1;
  citation.source_type = "law";
  citation.page = 3;
  citation.title = "Nghị định";
  NewChatMessage m;
  m.session_id = s.id;
  m.role = "assistant";
  m.content = "Theo Điều 5...";
  // 0.75 here and 0.5 below are exact in binary, so the comparison of JSON texts cannot fail
  // through rounding.
  m.sources = {{"Luật Thuế", std::nullopt, "https://x/1", "trích", 0.75}};
  m.citations = {citation};
  m.attached_doc_ids = {"doc_a"};
  m.confidence = 0.5;
  m.intent = "tax";
  m.as_of_date = "2025-01-01";
  m.server_message_id = "42";
  m.used_web_fallback = true;
  m.guard_passed = false;
  auto question = append(s.id, "user", "Điều 5 nói gì?");
  ASSERT_OK(question);
  auto stored = append_answer(ws, clock, *question, m);
  ASSERT_OK(stored);
  auto listed = *list_chat_messages(ws, s.id);
  ASSERT_EQ(listed.size(), 2u);
  // Comparing the two records as JSON covers every field that the record form writes, without
  // naming each one here.
  EXPECT_EQ(write_json(records::to_record_json(listed[1])), write_json(records::to_record_json(*stored)));
  auto conn = db::Connection::open(ws.chat_db.string());
  // Reads the columns directly to fix the stored form itself: the keys in field order, and a
  // missing article written as null instead of being left out.
  auto row = conn->prepare("SELECT sources_json, server_message_id FROM messages WHERE role = 'assistant'");
  ASSERT_TRUE(*row->step());
  EXPECT_EQ(row->column_text(0),
            R"([{"title":"Luật Thuế","article":null,"url":"https://x/1","quote":"trích","score":0.75}])");
  EXPECT_EQ(row->column_text(1), "42");
}

TEST_F(ChatStore, AFailedSessionUpdateLeavesNoMessage) {
  const RagChatSession s = session();
  // The trigger can be created only once the sessions table exists, so the session comes first.
  // RAISE(ABORT) undoes just the failing statement; a message inserted before it would stay unless
  // the store rolls back the whole transaction.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'từ chối'); END");
  auto stored = append(s.id, "user", "câu hỏi");
  ASSERT_FALSE(stored.ok());
  EXPECT_NE(stored.error().find("từ chối"), std::string::npos) << stored.error();
  EXPECT_TRUE(list_chat_messages(ws, s.id)->empty());
}

// A question is stored before it is sent, marked unanswered, in a session made with it; its answer clears the mark.
TEST_F(ChatStore, AQuestionWaitsMarkedUntilItsAnswerIsStored) {
  NewChatMessage q;
  q.content = "Thuế GTGT đầu vào khấu trừ khi nào?";
  q.attached_doc_ids = {"doc_a"};
  // `session_id` is left empty; the title passed as the last argument asks for a new session. The
  // question has 35 characters, under the cut at 48, so it becomes the session's title whole.
  auto question = append_question(ws, clock, q, std::string(kDefaultSessionTitle));
  ASSERT_OK(question);
  EXPECT_TRUE(question->unanswered);
  auto sessions = *list_chat_sessions(ws);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, question->session_id);
  EXPECT_EQ(sessions[0].title, q.content);
  // The lookup must return the same record as the append did, so that asking again starts from
  // what was first stored.
  auto waiting = unanswered_question(ws, question->session_id, question->id);
  ASSERT_OK(waiting);
  EXPECT_EQ(write_json(records::to_record_json(*waiting)), write_json(records::to_record_json(*question)));

  clock.advance(1s);
  NewChatMessage a;
  a.session_id = question->session_id;
  a.role = "assistant";
  a.content = "Khi có hóa đơn hợp pháp.";
  ASSERT_OK(append_answer(ws, clock, *question, a));
  auto listed = *list_chat_messages(ws, question->session_id);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_FALSE(listed[0].unanswered);
  EXPECT_FALSE(listed[1].unanswered);
  // The same ids that found the question before the answer now give an error, so an answered
  // question cannot be asked again.
  auto again = unanswered_question(ws, question->session_id, question->id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kQuestionToRetryMissingText);
  // An answer is never a question to ask again, nor a question of another session.
  EXPECT_FALSE(unanswered_question(ws, question->session_id, listed[1].id).ok());
  EXPECT_FALSE(unanswered_question(ws, "khac", question->id).ok());
}

// A session made for a question whose storing fails goes with it: no session is left without its question.
TEST_F(ChatStore, AQuestionThatCannotBeStoredLeavesNoSession) {
  // Nothing has created the store yet, and the trigger needs the messages table, so the context is
  // opened first.
  ASSERT_OK(rag_context(dir.path(), clock));
  exec("CREATE TRIGGER refuse BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'đĩa đầy'); END");
  NewChatMessage q;
  q.content = "câu hỏi";
  auto question = append_question(ws, clock, q, std::string(kDefaultSessionTitle));
  ASSERT_FALSE(question.ok());
  EXPECT_NE(question.error().find("đĩa đầy"), std::string::npos) << question.error();
  // An empty list shows that the new session and its question are stored together or not at all.
  EXPECT_TRUE(list_chat_sessions(ws)->empty());
}

// An answer whose question went with its session is not stored.
TEST_F(ChatStore, AnAnswerWithoutItsQuestionIsNotStored) {
  const RagChatSession s = session();
  NewChatMessage q;
  q.session_id = s.id;
  q.content = "câu hỏi";
  auto question = append_question(ws, clock, q);
  ASSERT_OK(question);
  ASSERT_OK(delete_chat_session(ws, s.id));
  NewChatMessage a;
  a.session_id = s.id;
  a.role = "assistant";
  a.content = "trả lời";
  // The question is still held in memory, but its row went with the session, so the append has to
  // check the database and not the record it is given.
  auto stored = append_answer(ws, clock, *question, a);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), kSessionMissingText);
}

struct ColumnCase {
  std::string name;
  std::string column;
  std::string sql_value;  // an SQL literal
  std::string listed;     // the JSON text of that list in the listed message
};

// Each case plants one raw value in a list column of a stored answer. Text that cannot be read as
// the expected list gives an empty list, and the message itself is still listed.
class StoredListColumn : public ChatStore, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(StoredListColumn, IsReadLenientlyAndNeverFailsTheListing) {
  const RagChatSession s = session();
  ASSERT_OK(append(s.id, "user", "q"));
  ASSERT_OK(append(s.id, "assistant", "a"));
  // The value goes into the statement as it stands, so a case brings its own SQL quotes, or a bare
  // NULL. Only the answer's row is changed, and being the later message it is the last one listed.
  exec("UPDATE messages SET " + GetParam().column + " = " + GetParam().sql_value + " WHERE role = 'assistant'");
  auto listed = list_chat_messages(ws, s.id);
  ASSERT_OK(listed);
  // The ordered form keeps the record's field order, on which the expected texts depend.
  OrderedJson message = records::to_record_json(listed->back());
  const std::string key = GetParam().column == "attached_doc_ids_json" ? "attached_doc_ids"
                          : GetParam().column == "sources_json"        ? "sources"
                                                                       : "citations";
  EXPECT_EQ(write_json(message[key]), GetParam().listed);
}

// The twelve values of a citation in field order: the id, the source type and ten nulls. The case
// that uses it wraps them in brackets to store a citation as an array.
const std::string kCitation12 = R"(1,"law",null,null,null,null,null,null,null,null,null,null)";

// An element may be an object or an array of its values in field order; an array one value short
// is refused. Unknown keys are ignored, but a repeated key is an error. Numbers are strict in one
// direction: a score of 2 is read as 2.0, while a page of 3.0 or an id of 1e2 is refused although
// its value is whole. One bad element empties the whole list, as ["a",1] shows.
INSTANTIATE_TEST_SUITE_P(
    Columns, StoredListColumn,
    ::testing::Values(
        ColumnCase{"SourcesNullJson", "sources_json", "'null'", "[]"},
        ColumnCase{"SourcesEmptyObject", "sources_json", "'{}'", "[]"},
        ColumnCase{"SourcesEmptyText", "sources_json", "''", "[]"},
        ColumnCase{"SourcesSqlNull", "sources_json", "NULL", "[]"},
        ColumnCase{"SourcesTrailingGarbage", "sources_json", "'[] x'", "[]"},
        ColumnCase{"SourcesBlanksAround", "sources_json", "' [] '", "[]"},
        ColumnCase{"SourceScoreAsText", "sources_json", R"('[{"title":"t","quote":"q","score":"1"}]')", "[]"},
        ColumnCase{"SourceTitleNull", "sources_json", R"('[{"title":null,"quote":"q","score":1}]')", "[]"},
        ColumnCase{"SourceAsArray", "sources_json", R"('[["t",null,"u","q",2]]')",
                   R"([{"title":"t","article":null,"url":"u","quote":"q","score":2.0}])"},
        ColumnCase{"SourceArrayTooShort", "sources_json", R"('[["t",null,"u","q"]]')", "[]"},
        ColumnCase{"SourceKeyTwice", "sources_json", R"('[{"title":"t","title":"u","quote":"q","score":1}]')", "[]"},
        ColumnCase{"CitationPageAsText", "citations_json", R"('[{"id":1,"source_type":"","page":"3"}]')", "[]"},
        ColumnCase{"CitationPageWithFraction", "citations_json", R"('[{"id":1,"source_type":"","page":3.0}]')", "[]"},
        ColumnCase{"CitationIdWithExponent", "citations_json", R"('[{"id":1e2,"source_type":""}]')", "[]"},
        ColumnCase{"CitationUnknownKeyIgnored", "citations_json", R"('[{"id":1,"source_type":"law","extra":{"a":1}}]')",
                   "[{\"id\":1,\"source_type\":\"law\",\"document_id\":null,\"chunk_id\":null,\"page\":null,"
                   "\"quote\":null,\"title\":null,\"document_number\":null,\"article\":null,\"source_url\":null,"
                   "\"download_url\":null,\"effective_status\":null}]"},
        ColumnCase{"CitationAsArray", "citations_json", "'[[" + kCitation12 + "]]'",
                   "[{\"id\":1,\"source_type\":\"law\",\"document_id\":null,\"chunk_id\":null,\"page\":null,"
                   "\"quote\":null,\"title\":null,\"document_number\":null,\"article\":null,\"source_url\":null,"
                   "\"download_url\":null,\"effective_status\":null}]"},
        ColumnCase{"CitationsSqlNull", "citations_json", "NULL", "[]"},
        ColumnCase{"OneBadElementEmptiesTheList", "attached_doc_ids_json", R"('["a",1]')", "[]"},
        ColumnCase{"DocIds", "attached_doc_ids_json", R"('["a","b"]')", R"(["a","b"])"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ChatStore, ARequiredColumnOfAnotherKindFailsTheListing) {
  const RagChatSession s = session();
  ASSERT_OK(append(s.id, "user", "q"));
  // SQLite keeps text that is not a number even in a numeric column, so the update succeeds and
  // the error appears on reading. Unlike the list columns, this one has no lenient fallback.
  exec("UPDATE messages SET used_web_fallback = 'x'");
  EXPECT_FALSE(list_chat_messages(ws, s.id).ok());
}

// Reading must not create the database as a side effect, which opening it in SQLite's usual mode
// would do.
TEST_F(ChatStore, ListingsWithoutAStoreFileCreateNothing) {
  EXPECT_TRUE(list_chat_sessions(ws)->empty());
  EXPECT_TRUE(list_chat_messages(ws, "x")->empty());
  EXPECT_FALSE(fs::exists(ws.chat_db));
}

// The chat commands as the front end calls them.
class ChatCommands : public ::testing::Test {
 protected:
  ChatCommands() {
    auto state = std::make_shared<AppState>();
    state->data_dir = dir.path();
    runner = std::make_unique<CommandRunner>(commands(), state);
  }
  // The prefix separates a rejected call from one that resolved with "success":false in its reply;
  // both carry an error text.
  std::string call(const std::string& name, Json args = Json::object()) {
    Reply reply = runner->call(name, std::move(args));
    return (reply.resolved ? "" : "rejected: ") + reply.text;
  }
  // Declared before `runner`, so it is destroyed after it and the folder outlives the commands
  // that use it.
  TempDir dir;
  std::unique_ptr<CommandRunner> runner;
};

TEST_F(ChatCommands, AFreshDataFolderListsNoSessions) {
  EXPECT_EQ(call("rag_list_chat_sessions"),
            R"({"success":true,"data":{"total":0,"items":[]},"error":null,"message":null})");
}

TEST_F(ChatCommands, CreateListAndDeleteBySessionIdTrimmed) {
  // An absent title, a null title and the array form with a null element all give the default
  // title. These three sessions stay in the store and are counted at the end.
  for (const char* params : {"{}", R"({"title":null})", "[null]"}) {
    Json created = Json::parse(call("rag_create_chat_session", {{"params", Json::parse(params)}}));
    EXPECT_EQ(created["data"]["title"], kDefaultSessionTitle) << params;
    EXPECT_EQ(created["data"]["message_count"], 0);
  }
  // The array form needs its one element even when that is null, so an empty array is rejected
  // while the arguments are read.
  EXPECT_EQ(call("rag_create_chat_session", {{"params", Json::array()}}),
            "rejected: invalid args `params` for command `rag_create_chat_session`: invalid length 0, expected "
            "struct RagCreateSessionParams with 1 element");
  Json made = Json::parse(call("rag_create_chat_session", {{"params", {{"title", "Thuế"}}}}));
  const std::string id = made["data"]["id"];
  // The listing returns the trimmed id, whereas the delete below returns the id as it was sent,
  // blanks included.
  EXPECT_EQ(
      call("rag_list_chat_messages", {{"sessionId", "  " + id + "  "}}),
      R"({"success":true,"data":{"session_id":")" + id + R"(","total":0,"items":[]},"error":null,"message":null})");
  EXPECT_EQ(call("rag_delete_chat_session", {{"sessionId", "  " + id + "  "}}),
            R"({"success":true,"data":{"session_id":"  )" + id +
                R"(  ","status":"deleted"},"error":null,"message":"Đã xóa phiên chat trên máy"})");
  // Three sessions from the loop and one titled "Thuế" make four; the delete leaves three.
  EXPECT_EQ(Json::parse(call("rag_list_chat_sessions"))["data"]["total"], 3);
  // An unknown id is an ordinary reply with "success":false, not a rejection, so the text has no
  // "rejected: " in front.
  EXPECT_EQ(call("rag_delete_chat_session", {{"sessionId", "khong-co"}}),
            R"({"success":false,"data":null,"error":"Không tìm thấy phiên chat local để xóa","message":null})");
}

TEST_F(ChatCommands, ABlankSessionIdIsRefusedBeforeTheWorkspaceIsMade) {
  for (const char* name : {"rag_list_chat_messages", "rag_delete_chat_session"}) {
    EXPECT_EQ(call(name, {{"sessionId", " \t"}}),
              R"({"success":false,"data":null,"error":"Thiếu session_id","message":null})");
  }
  // The id is blank once trimmed, and the refusal has to come before the workspace is opened, or
  // the folder would exist by now.
  EXPECT_FALSE(fs::exists(dir.path() / "rag-workspace"));
}

}  // namespace
}  // namespace sokara::assistant
