/*
 * Runs a deep-research question as a backend job and answers with the finished RagAnswer. The
 * checked question is opened in its session, and the session id and attachments that this settles
 * feed the request body; the reply's job id then drives the polling. Failures take two routes:
 * those of open_question come back as an error of the call, while the others met here are wrapped
 * in an ApiReply. A completed reply is passed with the open question to answer_from_reply.
 */
#include "assistant/research_job.h"

#include <chrono>

#include "assistant/answer_records.h"
#include "assistant/ask.h"
#include "assistant/retrieval.h"

namespace sokara::assistant {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kResearchLimit{600};
constexpr std::chrono::milliseconds kPollPause{1000};

// Question, session and attachments come from the opened question, not from the call, because a
// retry asks the stored question again; the remaining choices are the caller's.
RagQueryParams deep_research_params(const ResearchJobParams& p, const OpenQuestion& q) {
  RagQueryParams out;
  out.question = q.question;
  out.mst = p.mst;
  out.session_id = q.session_id;
  out.attached_doc_ids = q.attached;
  out.use_web_fallback = p.use_web_fallback;
  out.save_history = false;
  out.applicable_date = p.applicable_date;
  out.privacy_mode = p.privacy_mode;
  out.use_public_legal_corpus = p.use_public_legal_corpus;
  out.query_mode = "deep_research";
  return out;
}

Json member_or_null(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

}  // namespace

Result<records::ApiReply<RagAnswer>> research_job(const AssistantEnv& env, const ResearchJobParams& params) {
  auto question = usable_question(params.question);
  if (!question) return records::ApiReply<RagAnswer>::failure(Err::invalid_input(kQuestionTooShortText));
  // Has to come before the request is built, which needs the settled session and attachments.
  auto q = open_question(env, std::move(*question), params.attached_doc_ids, params.session_id, kResearchSessionTitle,
                         params.retry_message_id);
  if (!q) return q.err();
  const Json body = build_rag_request(env.data_dir, env.clock, env.embedder.get(), deep_research_params(params, *q),
                                      q->session_id, q->attached, env.index_pools.get());
  env.events.emit(kResearchProgressEvent,
                  records::to_record_json(ResearchProgress{
                      .message = "Đang tạo research job...", .session_id = q->session_id, .stage = "queued"}));
  auto created = rag_http_json(env.backend, "POST", "/research/jobs", body);
  // The error keeps its kind and only its text gains a prefix, so callers can still tell the kinds
  // apart.
  if (!created)
    return records::ApiReply<RagAnswer>::failure(
        Err::of(created.kind(), "Không tạo được research job: " + created.error()));
  const std::string job_id = json_field_text(*created, "job_id");
  if (job_id.empty()) return records::ApiReply<RagAnswer>::failure(Err::outside_service("Research job thiếu job_id"));

  const auto started = env.pacer.now();
  for (;;) {
    // The only exit for a job that never reaches a final status.
    if (env.pacer.now() - started > kResearchLimit) {
      return records::ApiReply<RagAnswer>::failure(
          Err::outside_service("Research timeout (>10 phút). job_id=" + job_id));
    }
    env.pacer.sleep(kPollPause);
    RagCall call = rag_http_call(env.backend, "GET", "/research/jobs/" + percent_encode(job_id));
    if (!call.result) {
      // Only a refusal with the status 429 is polled again, not any failure whose text happens to hold "429".
      if (call.refused_status == 429) continue;
      return records::ApiReply<RagAnswer>::failure(call.result.err());
    }
    // Points into this turn's `call` and must not be kept beyond it.
    const Json* poll = &*call.result;
    const std::string status = json_field_text(*poll, "status");
    // The message is passed on as raw JSON, whatever its type; the status text replaces it only
    // when the key is missing.
    const bool has_message = poll->is_object() && poll->contains("message");
    env.events.emit(kResearchProgressEvent, records::to_record_json(ResearchProgress{
                                                .job_id = job_id,
                                                .message = has_message ? poll->at("message") : Json(status),
                                                .progress = member_or_null(*poll, "progress"),
                                                .session_id = q->session_id,
                                                .stage = status}));
    if (status == "completed") {
      const bool has_result = poll->is_object() && poll->contains("result");
      // A completed reply without a "result" key is itself taken as the answer.
      return answer_from_reply(env, *q, has_result ? poll->at("result") : *poll);
    }
    // Any status other than these and "completed", even an empty or unknown one, leads to another
    // poll until the time limit.
    if (status == "error" || status == "failed") {
      // The reason is looked for in "error", then in "detail", before the general text is used.
      auto why = json_opt_string(*poll, "error");
      if (!why) why = json_opt_string(*poll, "detail");
      return records::ApiReply<RagAnswer>::failure(Err::outside_service(why.value_or("Research failed")));
    }
  }
}

}  // namespace sokara::assistant
