// Asking the assistant a question with one request (`rag_ask`, `rag_query`), and the steps that every way of asking
// shares: the question is stored, marked unanswered, before it leaves the machine (in a new session made with it
// when none is given), the backend's reply becomes a RagAnswer, and the answer is stored after its question, which
// then loses its mark; the answer is returned with the ids of the session and both messages. An ask that ends
// without a whole answer (a failed request, a cut stream, an error event) stores no answer and leaves the question
// marked, so that the page can ask it again (`retry_message_id`): the same stored question is then asked, and
// answered in place.
#pragma once

#include <functional>
#include <memory>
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
// A question asked again while its first ask is still waiting for the backend in this program.
inline constexpr const char* kStillAskingText = "Câu hỏi này vẫn đang chờ câu trả lời — vui lòng đợi.";
// A question asked again without the session it is stored in.
inline constexpr const char* kRetryWithoutSessionText = "Thiếu session_id của câu hỏi cần hỏi lại";

// A question that passed the checks and is stored; while it lives, the question counts as being asked (a retry of
// it answers kStillAskingText).
struct OpenQuestion {
  std::string question;               // trimmed
  std::vector<std::string> attached;  // cleaned document ids
  std::string session_id;
  RagChatMessage user_message;   // as stored, unanswered
  std::shared_ptr<void> asking;  // holds the question's place among those being asked
};

// The question trimmed of Unicode white space, or none when fewer than 3 bytes are left.
std::optional<std::string> usable_question(const std::string& question);

// Prepares the workspace, cleans the attached ids and stores the question, marked unanswered: in the session given
// (an id that is not blank, used untrimmed), or in a new session titled `new_session_title` made with it. With
// `retry_message_id`, nothing new is stored: the session's stored question of that id that is still unanswered is
// taken as it was stored (its text and attached ids). Fails with the text of the workspace or the chat store
// ("Session không tồn tại" for an id without a session; kQuestionToRetryMissingText, kRetryWithoutSessionText,
// kStillAskingText for a retry).
Result<OpenQuestion> open_question(const AssistantEnv& env, std::string question,
                                   const std::optional<std::vector<std::string>>& attached,
                                   const std::optional<std::string>& session_id, const std::string& new_session_title,
                                   const std::optional<std::string>& retry_message_id = std::nullopt);

// Stores `answer` as the assistant's reply to the stored `question` and clears the question's mark, together: its
// text, sources, citations, used documents, confidence, intent (absent when empty), reasoning, as-of date, flags and
// the backend's message id. Returns the stored answer.
Result<RagChatMessage> save_assistant_message(const RagWorkspace& ws, const Clock& clock,
                                              const RagChatMessage& question, const RagAnswer& answer,
                                              const std::optional<std::string>& server_message_id);

// `params` with the question that is asked: the stored one (a retry asks the question as it was stored).
RagQueryParams asked_params(RagQueryParams params, const OpenQuestion& q);

// The answer of `answer_object` (a backend reply): built, given a last touch by `complete` when set, stored with the
// backend's "assistant_message_id" of that object, and returned in the success envelope with the ids of the session,
// the question and the stored reply. A failure to store is the chat store's text.
Result<records::ApiReply<RagAnswer>> answer_from_reply(const AssistantEnv& env, const OpenQuestion& q,
                                                       const Json& answer_object,
                                                       const std::function<void(RagAnswer&)>& complete = {});

// `rag_ask` and `rag_query`: the question stored, sent with local context to POST /rag/query, the answer stored
// and returned. A short question answers "Câu hỏi quá ngắn" and touches nothing; a failed request answers
// kNeedNetworkPrefix and its text, and leaves the question stored, unanswered.
Result<records::ApiReply<RagAnswer>> rag_ask_once(const AssistantEnv& env, const RagQueryParams& params);

}  // namespace sokara::assistant
