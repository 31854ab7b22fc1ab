#include "assistant/ask.h"

#include "assistant/retrieval.h"
#include "assistant/workspace.h"
#include "core/utf8.h"
#include "records/fields.h"

namespace sokara::assistant {

std::optional<std::string> usable_question(const std::string& question) {
  std::string trimmed(trim_unicode_space(question));
  if (trimmed.size() < 3) return std::nullopt;
  return trimmed;
}

Result<OpenQuestion> open_question(const AssistantEnv& env, std::string question,
                                   const std::optional<std::vector<std::string>>& attached,
                                   const std::optional<std::string>& session_id, const std::string& new_session_title) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const RagWorkspace ws = rag_workspace(env.data_dir);
  OpenQuestion q;
  q.question = std::move(question);
  q.attached = clean_doc_ids(attached.value_or(std::vector<std::string>{}));
  if (session_id && !trim_unicode_space(*session_id).empty()) {
    q.session_id = *session_id;
  } else {
    auto session = create_chat_session(ws, env.clock, new_session_title);
    if (!session) return session.err();
    q.session_id = session->id;
  }
  NewChatMessage m;
  m.session_id = q.session_id;
  m.role = "user";
  m.content = q.question;
  m.attached_doc_ids = q.attached;
  auto prepared = prepare_chat_message(ws, env.clock, m);
  if (!prepared) return prepared.err();
  q.user_message = std::move(*prepared);
  return q;
}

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
  return append_chat_exchange(ws, clock, question, m);
}

Result<records::ApiReply<RagAnswer>> answer_from_reply(const AssistantEnv& env, const OpenQuestion& q,
                                                       const Json& answer_object,
                                                       const std::function<void(RagAnswer&)>& complete) {
  RagAnswer answer = build_rag_answer(answer_object, q.session_id, q.user_message.id, std::nullopt);
  if (complete) complete(answer);
  auto stored = save_assistant_message(rag_workspace(env.data_dir), env.clock, q.user_message, answer,
                                       json_opt_string(answer_object, "assistant_message_id"));
  if (!stored) return stored.err();
  answer.assistant_message_id = stored->id;
  return records::api_ok_record(answer);
}

Result<records::ApiReply<RagAnswer>> rag_ask_once(const AssistantEnv& env, const RagQueryParams& params) {
  auto question = usable_question(params.question);
  if (!question) return records::ApiReply<RagAnswer>::failure(Err::invalid_input(kQuestionTooShortText));
  auto q = open_question(env, std::move(*question), params.attached_doc_ids, params.session_id, kDefaultSessionTitle);
  if (!q) return q.err();
  const Json body = build_rag_request(env.data_dir, env.clock, env.embedder.get(), params, q->session_id, q->attached,
                                      env.index_pools.get());
  auto reply = rag_http_json(env.backend, "POST", "/rag/query", body);
  if (!reply) return records::ApiReply<RagAnswer>::failure(Err{kNeedNetworkPrefix + reply.error(), reply.kind()});
  return answer_from_reply(env, *q, *reply);
}

}  // namespace sokara::assistant
