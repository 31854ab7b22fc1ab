// Asking the assistant a question with one request (`rag_ask`, `rag_query`), and the steps that every way of asking
// shares: the question gets its id and time before it leaves the machine, the backend's reply becomes a RagAnswer,
// and the question and the answer are stored together as the session's two messages and returned with the ids of
// the session and both messages. An ask that ends without an answer (a cut stream, a failed request) stores neither.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assistant/answer_records.h"
#include "assistant/chat_store.h"
#include "assistant/env.h"
#include "assistant/records.h"
#include "core/json.h"
#include "core/result.h"
#include "records/api_response.h"

namespace sokara::assistant {

inline constexpr const char* kQuestionTooShortText = "Câu hỏi quá ngắn";
inline constexpr const char* kNeedNetworkPrefix = "Cần kết nối mạng để hỏi mới. ";

// A question that passed the checks and is stored.
struct OpenQuestion {
  std::string question;               // trimmed
  std::vector<std::string> attached;  // cleaned document ids
  std::string session_id;
  RagChatMessage user_message;
};

// The question trimmed of Unicode white space, or none when fewer than 3 bytes are left.
std::optional<std::string> usable_question(const std::string& question);

// Prepares the workspace, cleans the attached ids, settles the session (a given id that is not blank is used
// untrimmed; otherwise a new session titled `new_session_title`) and gives the question its id and time; it is
// stored with its answer (answer_from_reply). Fails with the text of the workspace or the chat store ("Session không
// tồn tại" for an id without a session).
Result<OpenQuestion> open_question(const AssistantEnv& env, std::string question,
                                   const std::optional<std::vector<std::string>>& attached,
                                   const std::optional<std::string>& session_id, const std::string& new_session_title);

// Stores `question` and, in the same transaction, `answer` as the assistant's message of its session: its text,
// sources, citations, used documents, confidence, intent (absent when empty), reasoning, as-of date, flags and the
// backend's message id. Returns the stored answer.
Result<RagChatMessage> save_assistant_message(const RagWorkspace& ws, const Clock& clock,
                                              const RagChatMessage& question, const RagAnswer& answer,
                                              const std::optional<std::string>& server_message_id);

// The answer of `answer_object` (a backend reply): built, given a last touch by `complete` when set, stored with the
// backend's "assistant_message_id" of that object, and returned in the success envelope with the ids of the session,
// the question and the stored reply. A failure to store is the chat store's text.
Result<records::ApiReply<RagAnswer>> answer_from_reply(const AssistantEnv& env, const OpenQuestion& q,
                                                       const Json& answer_object,
                                                       const std::function<void(RagAnswer&)>& complete = {});

// `rag_ask` and `rag_query`: the question stored, sent with local context to POST /rag/query, the answer stored
// and returned. A short question answers "Câu hỏi quá ngắn" and touches nothing; a failed request answers
// kNeedNetworkPrefix and its text, and stores neither the question nor an answer.
Result<records::ApiReply<RagAnswer>> rag_ask_once(const AssistantEnv& env, const RagQueryParams& params);

}  // namespace sokara::assistant
