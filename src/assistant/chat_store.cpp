/*
 * Keeps chat sessions and their messages in SQLite, opening the store file for each call and
 * dropping the pool at its end. The reading calls first check that the file exists and answer
 * empty or not found without opening it. append_question and append_answer go through in_session,
 * which holds the session check, the inserts and the session's new time in one immediate
 * transaction. A question is stored with an unanswered mark, unanswered_question finds it again
 * for a retry, and append_answer clears the mark. Rows are read as StoredMessageRow, with lists as
 * JSON text, and from_row turns them into RagChatMessage.
 */
#include "assistant/chat_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/json.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "db/rows.h"
#include "records/reader.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// Characters of a first question that become its session's title.
constexpr size_t kTitleChars = 48;

// A message row as stored; the list columns are read leniently afterwards.
struct StoredMessageRow {
  std::string id;
  std::string session_id;
  std::string role;
  std::string content;
  // The three list columns may be NULL; from_row turns that into an empty list.
  std::optional<std::string> sources_json;
  std::optional<std::string> citations_json;
  std::optional<double> confidence;
  std::optional<std::string> intent;
  std::optional<std::string> attached_doc_ids_json;
  std::optional<std::string> reasoning_summary;
  bool used_web_fallback = false;
  std::optional<bool> guard_passed;
  std::optional<std::string> as_of_date;
  std::string created_at;
  // Holds 1 while a question waits and NULL otherwise; from_row also takes 0 as not waiting.
  std::optional<int64_t> unanswered;
  static auto fields() {
    using records::field;
    using R = StoredMessageRow;
    // The queries in stored_row and list_chat_messages name these same fifteen columns, so a
    // column added here has to be added to both. server_message_id is written by insert_message
    // but has no member, because it is not read back.
    return std::make_tuple(
        field("id", &R::id), field("session_id", &R::session_id), field("role", &R::role),
        field("content", &R::content), field("sources_json", &R::sources_json),
        field("citations_json", &R::citations_json), field("confidence", &R::confidence), field("intent", &R::intent),
        field("attached_doc_ids_json", &R::attached_doc_ids_json), field("reasoning_summary", &R::reasoning_summary),
        field("used_web_fallback", &R::used_web_fallback), field("guard_passed", &R::guard_passed),
        field("as_of_date", &R::as_of_date), field("created_at", &R::created_at), field("unanswered", &R::unanswered));
  }
};

// Carries the one column session_exists selects; what counts there is whether a row came back, not
// the id in it.
struct SessionIdRow {
  std::string id;
  static auto fields() { return std::make_tuple(records::field("id", &SessionIdRow::id)); }
};

bool store_exists(const fs::path& path) {
  // The error code overload reports failure without throwing. Any error counts as no store, so a
  // path that cannot be examined is treated like an absent file.
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// The chat store opened with its schema applied; the pool closes when the caller drops it.
Result<std::shared_ptr<db::Pool>> open_chat_store(const RagWorkspace& ws) {
  auto pool = open_rag_sqlite(ws.chat_db);
  if (!pool) return pool;
  // The schema goes on before the pool is handed out, so callers can query the tables at once,
  // even in a file that held none. A schema failure returns only the error, and the pool is
  // dropped here.
  if (auto st = chat_store_schema(**pool); !st) return st.err();
  return pool;
}

// A list column as compact JSON: records in their field order with every key, texts as they are.
template <class T>
std::string list_json(const std::vector<T>& items) {
  // The result is text even for an empty list, so a message written here never has NULL in a list
  // column.
  return write_json(records::to_record_json(items));
}

// A stored list column read leniently: the text must hold exactly one JSON array whose every element reads as T
// (an object, or an array of its fields in order; no key twice in one object). NULL, or any fault anywhere in the
// text, reads as an empty list.
template <class T>
std::vector<T> read_list_column(const std::optional<std::string>& text) {
  if (!text) return {};
  // Filled by the parser with the path of a key that occurs twice. The check below needs it
  // because such a text can otherwise parse, and it would then be unclear which value counts.
  std::vector<std::string> repeated_key;
  Json value;
  // The order matters: value is only looked at once parsing has succeeded. For example, the text
  // {"a":1} parses without a repeated key but is an object, so it gives an empty list.
  if (!parse_json(*text, value, nullptr, {.repeated_key_path = &repeated_key}) || !repeated_key.empty() ||
      !value.is_array())
    return {};
  // The array is read as a whole, so one element that does not fit empties the entire list instead
  // of leaving a shortened one that looks complete.
  auto read = records::read_value(value, records::type_of<std::vector<T>>());
  if (!read) return {};
  std::vector<T> out;
  records::from_checked(*read, out);
  return out;
}

// Takes the row by value so that its texts can be moved out. The initializers must follow the
// member order of RagChatMessage, which puts reasoning_summary before attached_doc_ids, unlike the
// row. A damaged list column costs only that list; the rest of the message is still returned.
RagChatMessage from_row(StoredMessageRow row) {
  return RagChatMessage{.id = std::move(row.id),
                        .session_id = std::move(row.session_id),
                        .role = std::move(row.role),
                        .content = std::move(row.content),
                        .sources = read_list_column<RagSource>(row.sources_json),
                        .citations = read_list_column<RagCitation>(row.citations_json),
                        .confidence = row.confidence,
                        .intent = std::move(row.intent),
                        .reasoning_summary = std::move(row.reasoning_summary),
                        .attached_doc_ids = read_list_column<std::string>(row.attached_doc_ids_json),
                        .used_web_fallback = row.used_web_fallback,
                        .guard_passed = row.guard_passed,
                        .as_of_date = std::move(row.as_of_date),
                        .created_at = std::move(row.created_at),
                        .unanswered = row.unanswered.value_or(0) != 0};
}

// Sixteen columns and sixteen placeholders, filled by position in insert_message, so a change here
// needs the same change in its bind_all call. synced_at is left out; mark_session_synced sets it
// later.
constexpr std::string_view kInsertMessage =
    "INSERT INTO messages (id, session_id, role, content, sources_json, citations_json, confidence, intent, "
    "attached_doc_ids_json, reasoning_summary, used_web_fallback, guard_passed, as_of_date, created_at, "
    "server_message_id, unanswered) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Status insert_message(db::Connection& conn, const NewChatMessage& m, const std::string& id, const std::string& now) {
  auto stmt = conn.prepare(kInsertMessage);
  if (!stmt) return stmt.err();
  // Keeps three states apart: no verdict stays NULL, true is stored as 1 and false as 0.
  std::optional<int64_t> guard;
  if (m.guard_passed) guard = *m.guard_passed ? 1 : 0;
  // Written as 1 or NULL, never 0, which matches how append_answer clears the mark.
  std::optional<int64_t> unanswered;
  if (m.unanswered) unanswered = 1;
  if (auto st = stmt->bind_all(id, m.session_id, m.role, m.content, list_json(m.sources), list_json(m.citations),
                               m.confidence, m.intent, list_json(m.attached_doc_ids), m.reasoning_summary,
                               int64_t{m.used_web_fallback ? 1 : 0}, guard, m.as_of_date, now, m.server_message_id,
                               unanswered);
      !st) {
    return st;
  }
  return stmt->run();
}

}  // namespace

// Makes an empty session with a single INSERT, which SQLite applies wholly or not at all, so no
// explicit transaction is opened. The returned record is built from the values that were inserted,
// not read back.
Result<RagChatSession> create_chat_session(const RagWorkspace& ws, const Clock& clock, const std::string& title) {
  auto pool = open_chat_store(ws);
  if (!pool) return pool.err();
  auto id = random_uuid();
  if (!id) return id.err();
  const std::string now = rag_now_text(clock);
  std::string_view trimmed = trim_unicode_space(title);
  // A title of blanks only, such as "   ", trims to nothing and becomes the default title, which
  // the first question later replaces. Both times start equal.
  RagChatSession session{.id = *id,
                         .title = trimmed.empty() ? std::string(kDefaultSessionTitle) : std::string(trimmed),
                         .created_at = now,
                         .updated_at = now,
                         .message_count = 0};
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  if (auto st = (*conn)->execute("INSERT INTO sessions (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                                 session.id, session.title, now, now);
      !st) {
    return st.err();
  }
  return session;
}

namespace {

// Whether the session `id` has a row, on `conn`.
Result<bool> session_exists(db::Connection& conn, const std::string& id) {
  // A failed query is passed on as an error, so that it is not mistaken for a missing session.
  auto session = db::query_one<SessionIdRow>(conn, "SELECT id FROM sessions WHERE id = ?", id);
  if (!session) return session.err();
  return session->has_value();
}

// Builds the reply from what was just written, which spares a second query. The id and time are
// the ones given to insert_and_bump, so the caller sees the same values a later listing reads.
RagChatMessage stored_message(const NewChatMessage& m, std::string id, std::string created_at) {
  return RagChatMessage{.id = std::move(id),
                        .session_id = m.session_id,
                        .role = m.role,
                        .content = m.content,
                        .sources = m.sources,
                        .citations = m.citations,
                        .confidence = m.confidence,
                        .intent = m.intent,
                        .reasoning_summary = m.reasoning_summary,
                        .attached_doc_ids = m.attached_doc_ids,
                        .used_web_fallback = m.used_web_fallback,
                        .guard_passed = m.guard_passed,
                        .as_of_date = m.as_of_date,
                        .created_at = std::move(created_at),
                        .unanswered = m.unanswered};
}

// Inserts the message `m` as `id` at `now` on `conn`, inside the caller's transaction, and moves its session's
// `updated_at` to `now` (a "user" message also gives a default-titled session its first 48 characters).
Status insert_and_bump(db::Connection& conn, const NewChatMessage& m, const std::string& id, const std::string& now) {
  // The message goes in first; if that fails, the session is not touched and the caller's
  // transaction is left uncommitted.
  if (auto st = insert_message(conn, m, id, now); !st) return st;
  // The title literal in this SQL must stay equal to kDefaultSessionTitle, or new sessions would
  // keep the default title. With a 60 character question, a default-titled session takes its first
  // 48 characters; the next question finds another title and changes only updated_at.
  return m.role == "user" ? conn.execute(
                                "UPDATE sessions SET updated_at = ?, title = CASE WHEN title = 'Cuộc trò chuyện mới' "
                                "THEN ? ELSE title END WHERE id = ?",
                                now, std::string(utf8_first_chars(m.content, kTitleChars)), m.session_id)
                          : conn.execute("UPDATE sessions SET updated_at = ? WHERE id = ?", now, m.session_id);
}

}  // namespace

namespace {

// Runs `write` on a connection of the store in one transaction that first finds the session `session_id` (failing
// with kSessionMissingText, writing nothing, when no session has the id; no session is looked for when `session_id`
// is none) and commits what `write` wrote: a delete can never slip in between the check and the writes, and a
// failure leaves nothing of them behind.
template <class Write>
Result<RagChatMessage> in_session(const RagWorkspace& ws, const std::optional<std::string>& session_id, Write write) {
  auto pool = open_chat_store(ws);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  // An immediate transaction takes SQLite's write lock at the start, so the session check below
  // already runs under it. The pool, connection and transaction are declared in this order because
  // they are destroyed in reverse: the transaction ends while its connection still exists.
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  if (session_id) {
    auto exists = session_exists(**conn, *session_id);
    if (!exists) return exists.err();
    if (!*exists) return Err::not_found(kSessionMissingText);
  }
  // write gets the bare connection and must neither commit nor begin a transaction itself. Its
  // error returns before the commit below.
  Result<RagChatMessage> written = write(**conn);
  if (!written) return written;
  // The message is handed out only after the commit succeeds, so a caller never holds an id that
  // was not stored.
  if (auto st = tx->commit(); !st) return st.err();
  return written;
}

// The stored message `id` of the session, on `conn`; none when the session holds no message of that id.
Result<std::optional<StoredMessageRow>> stored_row(db::Connection& conn, const std::string& session_id,
                                                   const std::string& id) {
  // Both ids must match, so a message id that belongs to another session gives none.
  return db::query_one<StoredMessageRow>(
      conn,
      "SELECT id, session_id, role, content, sources_json, citations_json, confidence, intent, "
      "attached_doc_ids_json, reasoning_summary, used_web_fallback, guard_passed, as_of_date, created_at, unanswered "
      "FROM messages WHERE session_id = ? AND id = ?",
      session_id, id);
}

}  // namespace

Result<RagChatMessage> append_question(const RagWorkspace& ws, const Clock& clock, NewChatMessage question,
                                       const std::optional<std::string>& new_session_title) {
  // Overrides whatever role and mark the caller set, since insert_and_bump picks the title rule by
  // role and unanswered_question looks for both.
  question.role = "user";
  question.unanswered = true;
  // When a title is given there is no session to look for yet, so in_session skips its check and
  // question.session_id is ignored.
  const std::optional<std::string> existing =
      new_session_title ? std::nullopt : std::optional<std::string>(question.session_id);
  return in_session(ws, existing, [&](db::Connection& conn) -> Result<RagChatMessage> {
    // Read inside the transaction and used for the new session, the message and the bump alike, so
    // a session made here has the same time as its first question.
    const std::string now = rag_now_text(clock);
    if (new_session_title) {
      auto session_id = random_uuid();
      if (!session_id) return session_id.err();
      std::string_view trimmed = trim_unicode_space(*new_session_title);
      // A blank title becomes the default here, and insert_and_bump then replaces it with the
      // start of the question in the same transaction. Any other title stays as given, trimmed.
      const std::string title = trimmed.empty() ? std::string(kDefaultSessionTitle) : std::string(trimmed);
      if (auto st = conn.execute("INSERT INTO sessions (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                                 *session_id, title, now, now);
          !st) {
        return st.err();
      }
      // Must come before insert_and_bump, which files the message and updates the session by this
      // id.
      question.session_id = *session_id;
    }
    auto id = random_uuid();
    if (!id) return id.err();
    if (auto st = insert_and_bump(conn, question, *id, now); !st) return st.err();
    return stored_message(question, std::move(*id), now);
  });
}

// The session and question are looked up by the ids in question, but the message is filed under
// answer.session_id with answer.role. The caller therefore has to give the answer the question's
// session and a role other than "user".
Result<RagChatMessage> append_answer(const RagWorkspace& ws, const Clock& clock, const RagChatMessage& question,
                                     const NewChatMessage& answer) {
  return in_session(ws, question.session_id, [&](db::Connection& conn) -> Result<RagChatMessage> {
    // Looks the question up again under the write lock, since it may have been deleted while the
    // answer was being made. Only its presence is checked, not its mark.
    auto asked = stored_row(conn, question.session_id, question.id);
    if (!asked) return asked.err();
    if (!*asked) return Err::not_found(kQuestionToRetryMissingText);
    auto id = random_uuid();
    if (!id) return id.err();
    // Never before its question, whatever the clock did meanwhile: the listing orders by time.
    const std::string now = std::max(rag_now_text(clock), (*asked)->created_at);
    if (auto st = insert_and_bump(conn, answer, *id, now); !st) return st.err();
    // Runs in the same transaction as the insert, so there is never a stored answer whose question
    // still shows as waiting because of a failure in between.
    if (auto st = conn.execute("UPDATE messages SET unanswered = NULL WHERE id = ?", question.id); !st) {
      return st.err();
    }
    return stored_message(answer, std::move(*id), now);
  });
}

Result<RagChatMessage> unanswered_question(const RagWorkspace& ws, const std::string& session_id,
                                           const std::string& message_id) {
  if (!store_exists(ws.chat_db)) return Err::not_found(kQuestionToRetryMissingText);
  auto pool = open_chat_store(ws);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  auto row = stored_row(**conn, session_id, message_id);
  if (!row) return row.err();
  // The row is tested for presence before it is dereferenced. All the refusals share one text, so
  // the caller cannot tell a deleted question from an answered one.
  if (!*row || (*row)->role != "user" || (*row)->unanswered.value_or(0) == 0) {
    return Err::not_found(kQuestionToRetryMissingText);
  }
  return from_row(std::move(**row));
}

Result<std::vector<RagChatSession>> list_chat_sessions(const RagWorkspace& ws) {
  if (!store_exists(ws.chat_db)) return std::vector<RagChatSession>{};
  auto pool = open_chat_store(ws);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  // Each count is a range of the index messages_by_session, not a scan of every message.
  return db::query_all<RagChatSession>(**conn,
                                       "SELECT s.id, s.title, s.created_at, s.updated_at, "
                                       "(SELECT COUNT(*) FROM messages m WHERE m.session_id = s.id) AS message_count "
                                       "FROM sessions s ORDER BY s.updated_at DESC");
}

// An id without a session is no error and gives an empty list. One row that cannot be read fails
// the whole listing, while a bad list column inside a row does not.
Result<std::vector<RagChatMessage>> list_chat_messages(const RagWorkspace& ws, const std::string& session_id) {
  if (!store_exists(ws.chat_db)) return std::vector<RagChatMessage>{};
  auto pool = open_chat_store(ws);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  auto rows = db::query_all<StoredMessageRow>(
      **conn,
      "SELECT id, session_id, role, content, sources_json, citations_json, confidence, intent, "
      "attached_doc_ids_json, reasoning_summary, used_web_fallback, guard_passed, as_of_date, created_at, unanswered "
      "FROM messages WHERE session_id = ? ORDER BY created_at ASC",
      session_id);
  if (!rows) return rows.err();
  std::vector<RagChatMessage> out;
  out.reserve(rows->size());
  for (auto& row : *rows) out.push_back(from_row(std::move(row)));
  return out;
}

Result<bool> delete_chat_session(const RagWorkspace& ws, const std::string& session_id) {
  if (!store_exists(ws.chat_db)) return false;
  auto pool = open_rag_sqlite(ws.chat_db);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // Messages go first so that the session's DELETE is the last statement before changes() is read.
  if (auto st = (*conn)->execute("DELETE FROM messages WHERE session_id = ?", session_id); !st) return st.err();
  if (auto st = (*conn)->execute("DELETE FROM sessions WHERE id = ?", session_id); !st) return st.err();
  // changes() counts the rows of the latest statement only. A session with three messages gives 3
  // and then 1, so the result is true; an unknown id gives 0 and false. With the two deletes
  // swapped, a session without messages would be reported as missing.
  const bool existed = (*conn)->changes() > 0;
  if (auto st = tx->commit(); !st) return st.err();
  return existed;
}

Status mark_session_synced(const RagWorkspace& ws, const Clock& clock, const std::string& local_id,
                           const std::string& server_id) {
  // Opens the file without applying the schema, so the tables must already be there.
  auto pool = open_rag_sqlite(ws.chat_db);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // One time text serves both updates, so the session and its messages carry an identical
  // synced_at.
  const std::string now = rag_now_text(clock);
  if (auto st = (*conn)->execute("UPDATE sessions SET synced_at = ?, server_session_id = ? WHERE id = ?", now,
                                 server_id, local_id);
      !st) {
    return st;
  }
  if (auto st = (*conn)->execute("UPDATE messages SET synced_at = ? WHERE session_id = ?", now, local_id); !st) {
    return st;
  }
  return tx->commit();
}

}  // namespace sokara::assistant
