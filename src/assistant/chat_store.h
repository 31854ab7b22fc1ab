// The local chat store (chat.sqlite of the workspace): sessions and their messages, with each answer's sources,
// citations, attached documents and backend flags. A question is stored before it is sent, marked unanswered until
// its answer is stored, so that an ask that fails, is cut short or outlives the page leaves the question to ask
// again. Every operation opens the file anew and closes it; each write is one transaction, so a failure never leaves
// half of it stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/answer_records.h"
#include "assistant/workspace.h"
#include "core/clock.h"
#include "core/result.h"
#include "records/fields.h"

namespace sokara::assistant {

// The title of a session that was given none; the first question of such a session replaces it.
inline constexpr const char* kDefaultSessionTitle = "Cuộc trò chuyện mới";
inline constexpr const char* kSessionMissingText = "Session không tồn tại";
// A question to ask again that is not stored in its session, or not as a question still waiting for its answer.
inline constexpr const char* kQuestionToRetryMissingText =
    "Không tìm thấy câu hỏi chưa được trả lời này trong phiên trò chuyện (có thể đã được trả lời hoặc đã bị xóa).";

struct RagChatSession {
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;
  int64_t message_count = 0;
  static constexpr const char* kRecordName = "RagChatSession";
  static auto fields() {
    using records::field;
    using S = RagChatSession;
    return std::make_tuple(field("id", &S::id), field("title", &S::title), field("created_at", &S::created_at),
                           field("updated_at", &S::updated_at), field("message_count", &S::message_count));
  }
};

struct RagChatMessage {
  std::string id;
  std::string session_id;
  std::string role;  // "user" or "assistant", as the writer gave it
  std::string content;
  std::vector<RagSource> sources;
  std::vector<RagCitation> citations;
  std::optional<double> confidence;
  std::optional<std::string> intent;
  std::optional<std::string> reasoning_summary;
  // Attached to the question (user message) or used by the answer (assistant message).
  std::vector<std::string> attached_doc_ids;
  bool used_web_fallback = false;
  std::optional<bool> guard_passed;
  std::optional<std::string> as_of_date;
  std::string created_at;
  // A question whose answer was never stored: its ask is still waiting, failed or was cut short; it can be asked
  // again (RagQueryParams::retry_message_id).
  bool unanswered = false;
  static constexpr const char* kRecordName = "RagChatMessage";
  static auto fields() {
    using records::field;
    using M = RagChatMessage;
    return std::make_tuple(
        field("id", &M::id), field("session_id", &M::session_id), field("role", &M::role),
        field("content", &M::content), field("sources", &M::sources), field("citations", &M::citations),
        field("confidence", &M::confidence), field("intent", &M::intent),
        field("reasoning_summary", &M::reasoning_summary), field("attached_doc_ids", &M::attached_doc_ids),
        field("used_web_fallback", &M::used_web_fallback), field("guard_passed", &M::guard_passed),
        field("as_of_date", &M::as_of_date), field("created_at", &M::created_at), field("unanswered", &M::unanswered));
  }
};

// What a writer gives append_question or append_answer: everything of the stored message but its id and time.
struct NewChatMessage {
  std::string session_id;  // used exactly as given: no trimming
  std::string role;
  std::string content;
  std::vector<RagSource> sources;
  std::vector<RagCitation> citations;
  std::vector<std::string> attached_doc_ids;
  std::optional<double> confidence;
  std::optional<std::string> intent;
  std::optional<std::string> reasoning_summary;
  std::optional<std::string> as_of_date;
  std::optional<std::string> server_message_id;  // the backend's id of an answer; stored, never listed
  bool used_web_fallback = false;
  std::optional<bool> guard_passed;
  bool unanswered = false;  // a question stored before its answer
};

// A new session titled `title` trimmed of Unicode white space (the default title when nothing is left).
Result<RagChatSession> create_chat_session(const RagWorkspace& ws, const Clock& clock, const std::string& title);

// Stores `question` (role "user") marked unanswered, under a new id and the current time, moving its session's
// `updated_at` to that time; a question also gives a session that still has the default title the first 48
// characters of its content. It goes in the session
// `question.session_id`, or, when `new_session_title` is given, in a new session of that title made in the same
// transaction, so that a session made for a question never stays without it. Fails with kSessionMissingText,
// storing nothing, when the given session does not exist.
Result<RagChatMessage> append_question(const RagWorkspace& ws, const Clock& clock, NewChatMessage question,
                                       const std::optional<std::string>& new_session_title = std::nullopt);

// Stores `answer` (a new id, the current time, never before the question's) as the reply to the stored question
// `question` and clears the question's unanswered mark, in one transaction, bumping the session as
// append_question does. Returns the stored answer; fails with kSessionMissingText (storing nothing) when the
// session is gone, and with kQuestionToRetryMissingText when the question is.
Result<RagChatMessage> append_answer(const RagWorkspace& ws, const Clock& clock, const RagChatMessage& question,
                                     const NewChatMessage& answer);

// The stored question `message_id` of the session `session_id` that still waits for its answer; fails with
// kQuestionToRetryMissingText when the session holds no such question (another id, an answer, an answered question).
Result<RagChatMessage> unanswered_question(const RagWorkspace& ws, const std::string& session_id,
                                           const std::string& message_id);

// Every session, most recent activity first. No store file: an empty list, and the file is not created.
Result<std::vector<RagChatSession>> list_chat_sessions(const RagWorkspace& ws);

// The session's messages, oldest first. A stored list column that cannot be read is given as an empty list; a
// required column that is NULL or of another kind fails the listing. No store file: an empty list.
Result<std::vector<RagChatMessage>> list_chat_messages(const RagWorkspace& ws, const std::string& session_id);

// Removes the session's messages and the session itself, together; whether there was such a session (an id
// without one deletes nothing).
Result<bool> delete_chat_session(const RagWorkspace& ws, const std::string& session_id);

// Records that the backend keeps the session `local_id` as `server_id`: the session and all its messages get the
// current time as `synced_at`, together. An id without a session changes nothing.
Status mark_session_synced(const RagWorkspace& ws, const Clock& clock, const std::string& local_id,
                           const std::string& server_id);

}  // namespace sokara::assistant
