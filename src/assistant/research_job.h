// `rag_research_ask`: a deep-research question. The question is settled in its session, a job is submitted to the
// backend (POST /research/jobs with the body of an ordinary question in the mode "deep_research"), then polled once a
// second (GET /research/jobs/{id}) until it completes, fails or more than 600 seconds have passed; every poll is
// reported as a "research-progress" event. The question is stored first (ask.h); the completed answer is stored
// after it and returned like any other; a job that ends without one stores no answer and leaves the question
// unanswered.
#pragma once

#include "assistant/answer_records.h"
#include "assistant/env.h"
#include "assistant/records.h"
#include "core/json.h"
#include "core/result.h"
#include "records/fields.h"

namespace sokara::assistant {

inline constexpr const char* kResearchProgressEvent = "research-progress";

// Its payload (keys in byte order): the job's stage and message (the backend's own message as it came, else the
// stage), the question's session; from the first poll on also the job's id and its progress as the backend gave it.
struct ResearchProgress {
  std::optional<std::string> job_id{};
  Json message{};
  std::optional<Json> progress{};
  std::string session_id{};
  std::string stage{};
  static constexpr const char* kRecordName = "ResearchProgress";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using P = ResearchProgress;
    return std::make_tuple(field("job_id", &P::job_id).omitted_when_none(), field("message", &P::message),
                           field("progress", &P::progress).omitted_when_none(), field("session_id", &P::session_id),
                           field("stage", &P::stage));
  }
};
inline constexpr const char* kResearchSessionTitle = "Nghiên cứu sâu";

// Expected failures (short question, submission, job failure, time limit) answer the failure envelope; failures of
// the workspace or the chat store reject the call. A poll refused with 429 is polled again; the job is never
// cancelled on the backend.
Result<records::ApiReply<RagAnswer>> research_job(const AssistantEnv& env, const ResearchJobParams& params);

}  // namespace sokara::assistant
