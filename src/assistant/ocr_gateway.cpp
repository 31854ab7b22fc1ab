/*
 * Carries one local file through a remote OCR job and hands back a DocumentExtract. The bytes are
 * read on the blocking runner, wrapped as base64 in a JSON body and posted once; the job id from
 * that reply drives a polling loop whose final status selects either an error or the parsing of
 * the result. Nothing is kept between calls: events, clock, pauses and backend all come from the
 * AssistantEnv. The order matters, since polling needs the id and parsing needs a completed reply.
 */
#include "assistant/ocr_gateway.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "assistant/answer_records.h"
#include "assistant/backend_client.h"
#include "assistant/document_files.h"
#include "core/base64.h"
#include "core/task_pool.h"
#include "core/utf8.h"

namespace sokara::assistant {

namespace {

using namespace std::chrono_literals;

// Measured on the pacer's clock and tested before each pause, so a poll begun just inside the
// limit still runs to its end and its answer counts.
constexpr std::chrono::seconds kOcrDeadline{300};
constexpr std::chrono::milliseconds kOcrPollPause{800};
constexpr double kDefaultOcrConfidence = 0.85;

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// Gives a copy, so the answer does not depend on the lifetime of the object searched. A value that
// is no object, a missing key and an explicit null all come back as null, and callers need only
// one test.
Json member_or_null(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

// A status outside the four known ones is shown as it came; the polling loop reports it this way
// just before refusing it.
std::string status_message(const std::string& status) {
  if (status == "queued") return "OCR đang xếp hàng...";
  if (status == "running") return "OCR đang xử lý...";
  if (status == "completed") return "OCR xong — đang lưu trên máy";
  if (status == "failed") return "OCR thất bại";
  return status;
}

// Optional keys are left out, not sent as null. `content` is taken by value so that the caller can
// move the raw bytes in, and they do not stay in memory beside their encoded copy for the whole
// job. A page hint of 0 is sent as 1, and 900 as 500.
Json job_request(const std::string& file_name, std::string content, const std::optional<std::string>& mime_type,
                 const std::optional<std::string>& provider, std::optional<int64_t> page_hint) {
  Json body = Json::object();
  body["file_name"] = file_name;
  body["content_base64"] = base64_encode(content);
  if (mime_type) body["mime_type"] = *mime_type;
  if (provider && !blank(*provider)) body["provider"] = *provider;
  if (page_hint) body["page_hint"] = std::clamp<int64_t>(*page_hint, 1, 500);
  return body;
}

}  // namespace

void emit_ocr_progress(const AssistantEnv& env, const OcrProgress& payload) {
  env.events.emit(kOcrProgressEvent, records::to_record_json(payload));
}

documents::DocumentExtract parse_ocr_document(const Json& result, const std::string& provider) {
  documents::DocumentExtract extract;
  extract.text = json_field_text(result, "text");
  const Json confidence = member_or_null(result, "confidence");
  extract.confidence = confidence.is_number() ? confidence.get<double>() : kDefaultOcrConfidence;
  const Json pages = member_or_null(result, "pages");
  if (pages.is_array()) {
    for (const Json& element : pages) {
      std::string text = element.is_object() ? json_field_text(element, "text") : std::string();
      // Blank pages are dropped before the position is taken: for a blank page followed by an
      // unnumbered one with text, the second becomes page 1, not page 2.
      if (blank(text)) continue;
      const uint32_t position = static_cast<uint32_t>(extract.pages.size() + 1);
      const Json page = member_or_null(element, "page");
      // Pages are counted from 1: a number the extract cannot hold (below 1, or beyond its range) is replaced by the
      // page's position, as a missing one is.
      uint32_t number = position;
      // Each integer is read in its own signedness, so a huge unsigned value cannot wrap and a
      // negative one cannot turn into a large page number before the range test. A fraction or a
      // text is no integer and leaves the position in place.
      if (page.is_number_integer()) {
        if (page.is_number_unsigned()) {
          const auto value = page.get<uint64_t>();
          if (value >= 1 && value <= std::numeric_limits<uint32_t>::max()) number = static_cast<uint32_t>(value);
        } else if (const auto value = page.get<int64_t>();
                   value >= 1 && value <= std::numeric_limits<uint32_t>::max()) {
          number = static_cast<uint32_t>(value);
        }
      }
      extract.pages.push_back({number, std::move(text)});
    }
  }
  // With neither a page nor a text to keep, the extract goes back with no pages at all, and this
  // is not reported as an error.
  if (extract.pages.empty() && !blank(extract.text)) extract.pages.push_back({1, extract.text});
  extract.parser = "ocr-gateway:" + provider;
  extract.parser_version = "1";
  extract.ocr_model = provider;
  extract.used_ocr = true;
  return extract;
}

Result<documents::DocumentExtract> ocr_gateway_job(const AssistantEnv& env, const std::filesystem::path& path,
                                                   const std::string& file_name,
                                                   const std::optional<std::string>& mime_type,
                                                   const std::optional<std::string>& provider,
                                                   std::optional<int64_t> page_hint) {
  const std::string too_large = "File quá lớn để OCR qua gateway (>40MB). Hãy nén hoặc tách file.";
  // The task captures `path` and `too_large` by reference; both outlive it because its result is
  // taken here before anything else runs.
  auto content = run_blocking(env.runtime, [&]() -> Result<std::string> {
    auto file = RegularFile::open(path);
    if (!file) return Err::failed("Không đọc file để OCR: " + file.error());
    auto bytes = file->read_all(kMaxOcrUploadBytes, too_large);
    // An InvalidInput failure is passed on with its own text and kind. Any other failure gets the
    // reading prefix and becomes Err::failed.
    if (!bytes && bytes.kind() != ErrorKind::InvalidInput)
      return Err::failed("Không đọc file để OCR: " + bytes.error());
    return bytes;
  });
  if (!content) return content.err();
  Json body = job_request(file_name, std::move(*content), mime_type, provider, page_hint);

  // Sent before the upload, so it can carry the file name but no job id; the later events carry
  // the id instead.
  emit_ocr_progress(env, {.file_name = file_name, .message = "Đang tạo OCR job trên BE...", .stage = "queued"});
  auto created = rag_http_json(env.backend, "POST", "/ocr/jobs", body);
  body = nullptr;  // the upload is no longer needed while the job runs
  if (!created) return created.err();
  const std::string job_id = json_field_text(*created, "job_id");
  if (job_id.empty()) return Err::outside_service("OCR gateway không trả job_id");
  emit_ocr_progress(env, {.estimated_cost_usd = member_or_null(*created, "estimated_cost_usd"),
                          .job_id = job_id,
                          .message = "OCR job đã xếp hàng, đang poll...",
                          .provider = json_field_text(*created, "provider"),
                          .stage = "queued"});

  const auto started = env.pacer.now();
  // The id comes from the backend's reply and is encoded because a "/" or "?" inside it would
  // otherwise change the path requested.
  const std::string status_path = "/ocr/jobs/" + percent_encode(job_id);
  for (;;) {
    // Both ways of going round again, a pending status and a 429, come back through this test, so
    // neither can keep the loop running past the limit.
    if (env.pacer.now() - started > kOcrDeadline)
      return Err::outside_service("OCR timeout (>5 phút). job_id=" + job_id);
    env.pacer.sleep(kOcrPollPause);
    RagCall call = rag_http_call(env.backend, "GET", status_path);
    if (!call.result) {
      // The refusal's own status decides, not digits that happen to stand in the text of another failure.
      switch (call.refused_status) {
        case 404:
          return Err::outside_service("OCR job hết TTL / không tìm thấy (404). job_id=" + job_id + ". Hãy OCR lại.");
        case 429:
          emit_ocr_progress(env,
                            {.job_id = job_id, .message = "OCR đang quá tải (429), thử lại...", .stage = "running"});
          // Inside the switch this continues the enclosing for loop, which pauses again before the
          // next request.
          continue;
        case 503:
          return Err::outside_service("Dịch vụ OCR đang tạm ngừng: " + call.result.error());
        default:
          return Err::outside_service(call.result.error());
      }
    }
    const Json& poll = *call.result;
    const std::string status = json_field_text(poll, "status");
    const std::string poll_provider = json_field_text(poll, "provider");
    // Reported before the status is judged, so listeners also hear of a failed, completed or
    // unsupported status before the call returns.
    emit_ocr_progress(env, {.job_id = job_id,
                            .message = status_message(status),
                            .provider = poll_provider,
                            .stage = status,
                            .ttl_seconds = member_or_null(poll, "ttl_seconds")});
    if (status == "queued" || status == "running") continue;
    if (status == "failed") {
      const std::string error = json_field_text(poll, "error");
      // An error that reads "null" counts as no reason given, like an empty one, and the general
      // text is used.
      return Err::outside_service(error.empty() || error == "null" ? std::string("OCR failed") : error);
    }
    if (status == "completed") {
      const Json result = member_or_null(poll, "result");
      // parse_ocr_document refuses nothing, so a missing result has to be caught here or it would
      // pass for a document that was read.
      if (result.is_null()) return Err::outside_service("OCR completed nhưng thiếu result");
      // Without a provider in the reply the name "ocr" is used, which makes the extract's parser
      // "ocr-gateway:ocr".
      return parse_ocr_document(result, poll_provider.empty() ? std::string("ocr") : poll_provider);
    }
    return Err::outside_service("OCR status không hỗ trợ: " + status);
  }
}

}  // namespace sokara::assistant
