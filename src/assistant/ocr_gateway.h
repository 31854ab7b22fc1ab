// The text of one local file read by the service backend's OCR gateway: the whole file uploaded in one job request
// (POST /ocr/jobs), the job polled every 800 ms (GET /ocr/jobs/{id}) for at most 300 seconds, every stage reported as
// an "ocr-progress" event, and the job's result turned into the same DocumentExtract that local extraction gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "assistant/env.h"
#include "core/json.h"
#include "core/result.h"
#include "documents/document_extract.h"
#include "records/fields.h"

namespace sokara::assistant {

inline constexpr const char* kOcrProgressEvent = "ocr-progress";

// Its payload (keys in byte order): the stage and the message shown, and what the step knows of the job — the file,
// the job's id and provider, and the backend's own estimated cost and time to live as they came.
struct OcrProgress {
  std::optional<Json> estimated_cost_usd{};
  std::optional<std::string> file_name{};
  std::optional<std::string> job_id{};
  std::string message{};
  std::optional<std::string> provider{};
  std::string stage{};
  std::optional<Json> ttl_seconds{};
  static constexpr const char* kRecordName = "OcrProgress";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using P = OcrProgress;
    return std::make_tuple(field("estimated_cost_usd", &P::estimated_cost_usd).omitted_when_none(),
                           field("file_name", &P::file_name).omitted_when_none(),
                           field("job_id", &P::job_id).omitted_when_none(), field("message", &P::message),
                           field("provider", &P::provider).omitted_when_none(), field("stage", &P::stage),
                           field("ttl_seconds", &P::ttl_seconds).omitted_when_none());
  }
};

// The largest file uploaded: 40 MiB (about 53 MiB once base64-encoded into the request).
inline constexpr std::uintmax_t kMaxOcrUploadBytes = 41'943'040;

// Sends "ocr-progress" with `payload`; nobody listening is not a failure.
void emit_ocr_progress(const AssistantEnv& env, const OcrProgress& payload);

// The DocumentExtract of a completed job's `result`: its text, its confidence (0.85 unless a JSON number), its
// non-blank pages (numbered by their `page` when that is an integer, else by their position among those kept; one
// page 1 holding the whole text when none is kept), parser "ocr-gateway:" and `provider`, version "1", used_ocr.
documents::DocumentExtract parse_ocr_document(const Json& result, const std::string& provider);

// Reads the file at `path` (a regular file only) and has the gateway recognise it. `page_hint` is clamped to
// 1..500. The failure is a text for the user: the file unread, too large, the backend's own text, a job without
// an id, lost (404), overloaded past the deadline, unavailable (503), failed, or more than 5 minutes old.
Result<documents::DocumentExtract> ocr_gateway_job(const AssistantEnv& env, const std::filesystem::path& path,
                                                   const std::string& file_name,
                                                   const std::optional<std::string>& mime_type,
                                                   const std::optional<std::string>& provider,
                                                   std::optional<int64_t> page_hint = std::nullopt);

}  // namespace sokara::assistant
