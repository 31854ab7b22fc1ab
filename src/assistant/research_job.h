// `rag_research_ask`: a deep-research question. The question is stored, a job is submitted to the backend
// (POST /research/jobs with the body of an ordinary question in the mode "deep_research"), then polled once a second
// (GET /research/jobs/{id}) until it completes, fails or more than 600 seconds have passed; every poll is reported
// as a "research-progress" event. The completed answer is stored and returned like any other.
#pragma once

#include "assistant/env.h"
#include "assistant/records.h"
#include "core/result.h"
#include "records/api_response.h"

namespace sokara::assistant {

inline constexpr const char* kResearchProgressEvent = "research-progress";
inline constexpr const char* kResearchSessionTitle = "Nghiên cứu sâu";

// Expected failures (short question, submission, job failure, time limit) answer the failure envelope; failures of
// the workspace or the chat store reject the call. A poll refused with 429 is polled again; the job is never
// cancelled on the backend.
Result<records::ApiResponse> research_job(const AssistantEnv& env, const ResearchJobParams& params);

}  // namespace sokara::assistant
