/*
 * Carries a question to the document assistant from the first check to the stored answer. A new
 * question is stored before the request goes out, while a retry takes up one already stored; the
 * backend's reply is then read into a record and saved as the assistant's message. OpenQuestion
 * links these steps: it carries the text, the session, the stored message and the hold that keeps
 * one stored question from being asked twice at once. Since storing comes first, a failed request
 * leaves a question that can be retried by its message id.
 */
#include "assistant/ask.h"

#include <mutex>
#include <set>

#include "assistant/retrieval.h"
#include "assistant/workspace.h"
#include "core/utf8.h"
#include "records/fields.h"

namespace sokara::assistant {

namespace {

// The stored questions being asked in this program now, by message id: a retry must not ask one twice at once.
class QuestionsBeingAsked {
 public:
  // A hold on `id`, released when its last copy goes; null when `id` is being asked already.
  std::shared_ptr<void> hold(const std::string& id) {
    std::lock_guard lock(mu_);
    // The insert is test and claim in one step under the lock, so of two callers with the same id
    // just one gets a hold.
    if (!ids_.insert(id).second) return nullptr;
    return std::make_shared<Hold>(*this, id);
  }

 private:
  // Not copyable: a second copy's destructor would release the id while the first still stood for
  // a running question.
  struct Hold {
    Hold(QuestionsBeingAsked& owner, std::string id) : owner(owner), id(std::move(id)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      std::lock_guard lock(owner.mu_);
      owner.ids_.erase(id);
    }
    QuestionsBeingAsked& owner;
    std::string id;
  };

  std::mutex mu_;
  std::set<std::string> ids_;
};

QuestionsBeingAsked& questions_being_asked() {
  static QuestionsBeingAsked asked;
  return asked;
}

}  // namespace

std::optional<std::string> usable_question(const std::string& question) {
  std::string trimmed(trim_unicode_space(question));
  // The length is in bytes, not letters: "ab" is refused, while the single letter "ế" takes three
  // bytes in UTF-8 and passes.
  if (trimmed.size() < 3) return std::nullopt;
  return trimmed;
}

Result<OpenQuestion> open_question(const AssistantEnv& env, std::string question,
                                   const std::optional<std::vector<std::string>>& attached,
                                   const std::optional<std::string>& session_id, const std::string& new_session_title,
                                   const std::optional<std::string>& retry_message_id) {
  // Comes before anything is stored, so a failure here leaves no question behind.
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const RagWorkspace ws = rag_workspace(env.data_dir);
  const bool session_given = session_id && !trim_unicode_space(*session_id).empty();
  OpenQuestion q;
  // On a retry the text, attachments and session come from the stored message; the caller's
  // `question` and `attached` are ignored.
  if (retry_message_id && !trim_unicode_space(*retry_message_id).empty()) {
    if (!session_given) return Err::invalid_input(kRetryWithoutSessionText);
    auto stored = unanswered_question(ws, *session_id, std::string(trim_unicode_space(*retry_message_id)));
    if (!stored) return stored.err();
    q.asking = questions_being_asked().hold(stored->id);
    if (!q.asking) return Err::locked(kStillAskingText);
    q.question = stored->content;
    q.attached = stored->attached_doc_ids;
    q.session_id = stored->session_id;
    // Moved last, because the lines above still read from `stored`.
    q.user_message = std::move(*stored);
    return q;
  }
  q.question = std::move(question);
  q.attached = clean_doc_ids(attached.value_or(std::vector<std::string>{}));
  NewChatMessage m;
  m.session_id = session_given ? *session_id : std::string();
  m.content = q.question;
  m.attached_doc_ids = q.attached;
  // Either a session id or a title for a new session is passed on, not both; a blank session id
  // counts as none.
  auto stored =
      append_question(ws, env.clock, m, session_given ? std::nullopt : std::optional<std::string>(new_session_title));
  if (!stored) return stored.err();
  q.session_id = stored->session_id;
  q.asking = questions_being_asked().hold(stored->id);
  q.user_message = std::move(*stored);
  return q;
}

// The session is taken from the stored question, not from the answer record, so the answer lands
// beside its question.
Result<RagChatMessage> save_assistant_message(const RagWorkspace& ws, const Clock& clock,
                                              const RagChatMessage& question, const RagAnswer& answer,
                                              const std::optional<std::string>& server_message_id) {
  NewChatMessage m;
  m.session_id = question.session_id;
  m.role = "assistant";
  m.content = answer.answer;
  m.sources = answer.sources;
  m.citations = answer.citations;
  m.attached_doc_ids = answer.attached_doc_ids_used.value_or(std::vector<std::string>{});
  m.confidence = answer.confidence;
  if (!answer.intent.empty()) m.intent = answer.intent;
  m.reasoning_summary = answer.reasoning_summary;
  m.as_of_date = answer.as_of_date;
  m.server_message_id = server_message_id;
  m.used_web_fallback = answer.used_web_fallback;
  m.guard_passed = answer.guard_passed;
  return append_answer(ws, clock, question, m);
}

// Replaces the caller's text by the one in `q`, which on a retry is the stored question.
RagQueryParams asked_params(RagQueryParams params, const OpenQuestion& q) {
  params.question = q.question;
  return params;
}

Result<records::ApiReply<RagAnswer>> answer_from_reply(const AssistantEnv& env, const OpenQuestion& q,
                                                       const Json& answer_object,
                                                       const std::function<void(RagAnswer&)>& complete) {
  // The last id is still empty because the local message does not exist yet. The backend's own id
  // for the answer is kept apart, as the server message id.
  RagAnswer answer = build_rag_answer(answer_object, q.session_id, q.user_message.id, std::nullopt);
  // Runs before saving, so what `complete` changes in the answer is stored as well as returned.
  if (complete) complete(answer);
  auto stored = save_assistant_message(rag_workspace(env.data_dir), env.clock, q.user_message, answer,
                                       json_opt_string(answer_object, "assistant_message_id"));
  if (!stored) return stored.err();
  answer.assistant_message_id = stored->id;
  return records::api_ok_record(answer);
}

// The length check also applies to a retry, although the stored text is what gets sent. `q` lives
// until the return, so the hold covers the request and the saving of the answer.
Result<records::ApiReply<RagAnswer>> rag_ask_once(const AssistantEnv& env, const RagQueryParams& params) {
  auto question = usable_question(params.question);
  if (!question) return records::ApiReply<RagAnswer>::failure(Err::invalid_input(kQuestionTooShortText));
  auto q = open_question(env, std::move(*question), params.attached_doc_ids, params.session_id, kDefaultSessionTitle,
                         params.retry_message_id);
  if (!q) return q.err();
  const Json body = build_rag_request(env.data_dir, env.clock, env.embedder.get(), asked_params(params, *q),
                                      q->session_id, q->attached, env.index_pools.get());
  auto reply = rag_http_json(env.backend, "POST", "/rag/query", body);
  // The error keeps its kind and gains a prefix. Nothing is saved as an answer, and the hold ends
  // on return, which frees the question for a retry.
  if (!reply) return records::ApiReply<RagAnswer>::failure(Err::of(reply.kind(), kNeedNetworkPrefix + reply.error()));
  return answer_from_reply(env, *q, *reply);
}

}  // namespace sokara::assistant
