/*
 * Prepares the assistant's workspace in real temporary folders and checks what ends up on disk:
 * folders, meta.json and two SQLite stores. A test takes the paths from rag_workspace, runs
 * rag_context one or more times, and then reads the files back through connections of its own.
 * Between runs it may delete, replace or pre-create a file, because what matters is how a repeated
 * preparation treats what it finds. The write counter of the vectors and the text form of
 * timestamps are checked as well.
 */
#include "assistant/workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::assistant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::contents;
using testing::put;
using testing::TempDir;

// 08:30:12 UTC, since sys_days counts from midnight UTC. The expected timestamps below are this
// time plus whatever a test adds to it.
const system_clock::time_point kNoon = sys_days{2026y / January / 5} + 8h + 30min + 12s;

// The rows of a one-column query on the store at `path`.
std::vector<std::string> column_of(const fs::path& path, const std::string& sql) {
  // A separate connection reads what was committed to the file, not the state of the code under
  // test.
  auto conn = db::Connection::open(path.string());
  EXPECT_OK(conn);
  auto stmt = conn->prepare(sql);
  EXPECT_OK(stmt);
  // A statement that could not be prepared skips the loop, so the caller gets an empty vector
  // beside the failed expectation.
  std::vector<std::string> out;
  while (stmt && *stmt->step()) out.push_back(stmt->column_text(0));
  return out;
}

std::vector<std::string> tables_of(const fs::path& path) {
  // The full-text table keeps its data in side tables named chunk_search_ plus a suffix, which the
  // filter drops. In LIKE the last _ needs one more character, so chunk_search itself stays.
  // Ordering by rowid lists the tables as they were created.
  return column_of(path,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'chunk_search_%' "
                   "ORDER BY rowid");
}

TEST(RagWorkspace, FirstPreparationCreatesTheLayoutMetaAndBothStores) {
  TempDir dir;
  // The fraction needs all nine digits, so created_at must show .123456700 with its trailing
  // zeros.
  FakeClock clock(kNoon + 123456700ns);
  ASSERT_OK(rag_context(dir.path(), clock));
  const RagWorkspace ws = rag_workspace(dir.path());
  for (const char* folder : {"rag-workspace", "rag-workspace/db", "rag-workspace/docs/inbox",
                             "rag-workspace/docs/files", "rag-workspace/docs/extracted", "rag-workspace/cache"}) {
    EXPECT_TRUE(fs::is_directory(dir.path() / folder)) << folder;
  }
  // The whole text is compared, which pins the key order, the indent of two spaces and the missing
  // newline at the end.
  EXPECT_EQ(contents(ws.meta_json),
            "{\n  \"app_id\": \"sokara-rag\",\n  \"created_at\": \"2026-01-05T08:30:12.123456700+00:00\",\n"
            "  \"local_docs_root\": \"docs/files\",\n  \"privacy_mode_default\": \"private_mask\"\n}");
  EXPECT_EQ(tables_of(ws.chat_db), (std::vector<std::string>{"sessions", "messages"}));
  EXPECT_EQ(tables_of(ws.docs_index_db), (std::vector<std::string>{"documents", "chunks", "chunk_search",
                                                                   "chunk_embeddings", "chunk_embeddings_generation"}));
  // In a new store the later columns stand among the first ones, for example attached_doc_ids_json
  // right after intent. An upgraded store has them at the end, so code should read this table by
  // column name, not by position.
  EXPECT_EQ(column_of(ws.chat_db, "SELECT name FROM pragma_table_info('messages')"),
            (std::vector<std::string>{"id", "session_id", "role", "content", "sources_json", "confidence", "intent",
                                      "attached_doc_ids_json", "reasoning_summary", "used_web_fallback", "created_at",
                                      "synced_at", "server_message_id", "citations_json", "guard_passed", "as_of_date",
                                      "unanswered"}));
}

TEST(RagWorkspace, MetaIsWrittenOnceAndAgainOnlyWhenDeleted) {
  TempDir dir;
  FakeClock clock(kNoon);
  const RagWorkspace ws = rag_workspace(dir.path());
  ASSERT_OK(rag_context(dir.path(), clock));
  const std::string first = contents(ws.meta_json);
  // If the second run rewrote the file, created_at would read 08:30:13 and the comparison would
  // fail.
  clock.advance(1s);
  ASSERT_OK(rag_context(dir.path(), clock));
  EXPECT_EQ(contents(ws.meta_json), first);

  // The presence of the file decides, not its content: even text that does not parse is left as it
  // is.
  put(ws.meta_json, "{not json");
  ASSERT_OK(rag_context(dir.path(), clock));
  EXPECT_EQ(contents(ws.meta_json), "{not json");

  fs::remove(ws.meta_json);
  ASSERT_OK(rag_context(dir.path(), clock));
  // 12 s plus the one second advanced gives 13, and a whole second has no fraction.
  EXPECT_NE(contents(ws.meta_json).find("\"created_at\": \"2026-01-05T08:30:13+00:00\""), std::string::npos);
}

// A chat store of the first version, before any column was added to `messages`.
void put_older_chat_store(const RagWorkspace& ws) {
  // SQLite creates a missing database file but not the folders above it.
  fs::create_directories(ws.chat_db.parent_path());
  auto conn = db::Connection::open(ws.chat_db.string());
  // Eleven columns, and no sessions table. Tests that count columns afterwards expect these eleven
  // plus the six added by the upgrade.
  ASSERT_TRUE(conn->exec_script("CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, role TEXT "
                                "NOT NULL, content TEXT NOT NULL, sources_json TEXT, confidence REAL, intent TEXT, "
                                "used_web_fallback INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, "
                                "synced_at TEXT, server_message_id TEXT)")
                  .ok());
}

TEST(RagWorkspace, AnOlderChatStoreGainsTheLaterColumnsAtTheEnd) {
  TempDir dir;
  const RagWorkspace ws = rag_workspace(dir.path());
  put_older_chat_store(ws);
  ASSERT_OK(rag_context(dir.path(), SystemClock()));
  auto columns = column_of(ws.chat_db, "SELECT name FROM pragma_table_info('messages')");
  // 11 old columns and 6 added ones. This has to be an ASSERT, as begin() + 11 on a shorter vector
  // would run past its end.
  ASSERT_EQ(columns.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(columns.begin() + 11, columns.end()),
            (std::vector<std::string>{"attached_doc_ids_json", "reasoning_summary", "citations_json", "guard_passed",
                                      "as_of_date", "unanswered"}));
}

// The write counter of the vectors: an index made before it gains it, and every kind of write to the vectors moves
// it, whoever writes; other tables do not.
TEST(RagWorkspace, EveryWriteOfAVectorMovesTheCounterOfAnIndexMadeBeforeIt) {
  TempDir dir;
  const RagWorkspace ws = rag_workspace(dir.path());
  fs::create_directories(ws.docs_index_db.parent_path());
  {
    // The table is made without a counter or triggers, and the inner block closes this connection
    // before the preparation opens the store. Row d-c0 is kept for the "delete" case below.
    auto older = db::Connection::open(ws.docs_index_db.string());
    ASSERT_OK(older->exec_script(
        "CREATE TABLE chunk_embeddings (chunk_id TEXT PRIMARY KEY, document_id TEXT NOT NULL, model TEXT NOT NULL, "
        "dim INTEGER NOT NULL, embedding BLOB NOT NULL); "
        "INSERT INTO chunk_embeddings VALUES ('d-c0', 'd', 'm', 1, x'0000803f')"));
  }
  ASSERT_OK(rag_context(dir.path(), SystemClock()));
  auto conn = db::Connection::open(ws.docs_index_db.string());
  auto generation = read_vector_generation(*conn);
  ASSERT_TRUE(generation.has_value());
  struct Write {
    const char* name;
    const char* sql;
    bool moves;
  };
  // The order matters. SQLite triggers run once per affected row, so a write that hits no row
  // would count nothing: "update" and "replace" need the d-c1 of "insert", "delete" takes the
  // older d-c0, and "delete all" still finds d-c1.
  const Write writes[] = {
      {"insert", "INSERT INTO chunk_embeddings VALUES ('d-c1', 'd', 'm', 1, x'00000040')", true},
      {"update", "UPDATE chunk_embeddings SET embedding = x'00004040' WHERE chunk_id = 'd-c1'", true},
      {"replace", "INSERT OR REPLACE INTO chunk_embeddings VALUES ('d-c1', 'd', 'm', 1, x'00008040')", true},
      {"delete", "DELETE FROM chunk_embeddings WHERE chunk_id = 'd-c0'", true},
      {"delete all", "DELETE FROM chunk_embeddings", true},
      {"another table", "INSERT INTO documents (document_id, file_hash) VALUES ('d', 'h')", false},
      {"a write rolled back",
       "BEGIN; INSERT INTO chunk_embeddings VALUES ('d-c2', 'd', 'm', 1, x'00000040'); "
       "ROLLBACK",
       false},
  };
  for (const Write& w : writes) {
    ASSERT_OK(conn->exec_script(w.sql)) << w.name;
    const auto now = read_vector_generation(*conn);
    ASSERT_TRUE(now.has_value()) << w.name;
    // Together with the next check this means that a case with moves = false must leave the
    // counter exactly equal, not merely no higher.
    EXPECT_EQ(*now > *generation, w.moves) << w.name;
    EXPECT_GE(*now, *generation) << w.name;
    // Each case is measured from the reading before it, so one that fails to move the counter
    // cannot hide behind an earlier move.
    generation = now;
  }
  // A trigger taken away is put back by the next preparation of the index, and the counter moves with it.
  ASSERT_OK(conn->exec_script("DROP TRIGGER chunk_embeddings_counted_delete"));
  auto pool = open_rag_sqlite(ws.docs_index_db);
  ASSERT_OK(rag_local_schema(**pool));
  // Deletes made while the trigger was gone would have left no trace in the counter. Moving it on
  // repair tells anyone comparing readings that the vectors may have changed.
  EXPECT_GT(read_vector_generation(*conn).value_or(0), *generation);
  // The count covers the whole store, so putting one trigger back must not leave a duplicate of
  // the others.
  EXPECT_EQ(column_of(ws.docs_index_db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
            std::vector<std::string>{"3"});
}

// A preparation remembered by the process is made again as soon as a folder, meta.json or a store has gone or a
// store was replaced, even by a file of the same name.
TEST(RagWorkspace, APreparationAgainRestoresWhatWentMissingOrWasReplaced) {
  TempDir dir;
  const RagWorkspace ws = rag_workspace(dir.path());
  ASSERT_OK(rag_context(dir.path(), SystemClock()));

  fs::remove_all(ws.files_dir);
  ASSERT_OK(rag_context(dir.path(), SystemClock()));
  EXPECT_TRUE(fs::is_directory(ws.files_dir));

  fs::remove(ws.chat_db);
  // The new file has the same name but the old eleven columns. Finding 17 shows that the upgrade
  // ran on it instead of being skipped as already done.
  put_older_chat_store(ws);
  ASSERT_OK(rag_context(dir.path(), SystemClock()));
  EXPECT_EQ(column_of(ws.chat_db, "SELECT name FROM pragma_table_info('messages')").size(), 17u);

  fs::remove(ws.docs_index_db);
  ASSERT_OK(rag_context(dir.path(), SystemClock()));
  // Opening a missing store creates an empty one, so a skipped preparation would show up here as 0
  // columns.
  EXPECT_EQ(column_of(ws.docs_index_db, "SELECT name FROM pragma_table_info('chunks')").size(), 5u);
}

TEST(RagWorkspace, APlainFileInThePlaceOfTheWorkspaceFailsWithTheSystemText) {
  TempDir dir;
  put(dir.path() / "rag-workspace", "x");
  // The folder cannot be made where a plain file stands. The failure comes back as a status with a
  // text, and the file must survive with its content.
  auto st = rag_context(dir.path(), SystemClock());
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(st.error().empty());
  EXPECT_EQ(contents(dir.path() / "rag-workspace"), "x");
}

TEST(RagWorkspace, FullTextMatchesTheContentOnly) {
  TempDir dir;
  ASSERT_OK(rag_context(dir.path(), SystemClock()));
  const RagWorkspace ws = rag_workspace(dir.path());
  {
    auto conn = db::Connection::open(ws.docs_index_db.string());
    // The word hoadon is put in both id columns but not in the content, so a hit on it could come
    // only from an indexed id.
    ASSERT_TRUE(conn->execute("INSERT INTO chunk_search (chunk_id, document_id, content) VALUES (?, ?, ?)", "hoadon-c0",
                              "hoadon", "Thuế giá trị gia tăng")
                    .ok());
  }
  // The inner double quotes make the word a full-text string, the outer single quotes make it an
  // SQL literal. The lower-case query also has to find the capitalised "Thuế".
  const std::string match = "SELECT chunk_id FROM chunk_search WHERE chunk_search MATCH ";
  EXPECT_EQ(column_of(ws.docs_index_db, match + "'\"thuế\"'"), std::vector<std::string>{"hoadon-c0"});
  EXPECT_TRUE(column_of(ws.docs_index_db, match + "'\"hoadon\"'").empty());
}

struct TimeCase {
  std::string name;
  nanoseconds after_noon;
  std::string text;
};

class RagTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RagTimeText, WritesTheFewestFractionDigitsAndTheZeroOffset) {
  // Adding nanoseconds may give a finer time than the clock's own tick, and that does not convert
  // back implicitly, hence the cast.
  EXPECT_EQ(rag_time_text(time_point_cast<system_clock::duration>(kNoon + GetParam().after_noon)), GetParam().text);
}

// The fraction grows in groups of three digits: none for 0 ns, .500 for 500 ms, .001500 for 1500
// us and .000000100 for 100 ns.
INSTANTIATE_TEST_SUITE_P(Fractions, RagTimeText,
                         ::testing::Values(TimeCase{"WholeSecond", 0ns, "2026-01-05T08:30:12+00:00"},
                                           TimeCase{"HalfSecond", 500ms, "2026-01-05T08:30:12.500+00:00"},
                                           TimeCase{"Microseconds", 1500us, "2026-01-05T08:30:12.001500+00:00"},
                                           TimeCase{"HundredNanoseconds", 100ns,
                                                    "2026-01-05T08:30:12.000000100+00:00"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::assistant
