// The records in which an answer of the document assistant travels (RagAnswer with its sources and citations, and
// the local passages sent as context), and the tolerant readers that turn any backend object into them: a missing or
// ill-typed member gives its default, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::assistant {

// A legal source quoted by an answer.
struct RagSource {
  std::string title;
  std::optional<std::string> article;
  std::optional<std::string> url;
  std::string quote;
  double score = 0.0;
  static constexpr const char* kRecordName = "RagSource";
  static auto fields() {
    using records::field;
    return std::make_tuple(field("title", &RagSource::title), field("article", &RagSource::article),
                           field("url", &RagSource::url), field("quote", &RagSource::quote),
                           field("score", &RagSource::score));
  }
};

// A numbered citation of a passage.
struct RagCitation {
  int64_t id = 0;
  std::string source_type;
  std::optional<std::string> document_id;
  std::optional<std::string> chunk_id;
  std::optional<int64_t> page;
  std::optional<std::string> quote;
  std::optional<std::string> title;
  std::optional<std::string> document_number;
  std::optional<std::string> article;
  std::optional<std::string> source_url;
  std::optional<std::string> download_url;
  std::optional<std::string> effective_status;
  static constexpr const char* kRecordName = "RagCitation";
  static auto fields() {
    using records::field;
    using C = RagCitation;
    return std::make_tuple(field("id", &C::id), field("source_type", &C::source_type),
                           field("document_id", &C::document_id), field("chunk_id", &C::chunk_id),
                           field("page", &C::page), field("quote", &C::quote), field("title", &C::title),
                           field("document_number", &C::document_number), field("article", &C::article),
                           field("source_url", &C::source_url), field("download_url", &C::download_url),
                           field("effective_status", &C::effective_status));
  }
};

// One passage of the user's local documents sent to the backend as context.
struct RagContextChunk {
  std::string document_id;
  std::string chunk_id;
  std::optional<int64_t> page;
  std::string title;
  std::string text;
  static constexpr const char* kRecordName = "RagContextChunk";
  static auto fields() {
    using records::field;
    using C = RagContextChunk;
    return std::make_tuple(field("document_id", &C::document_id), field("chunk_id", &C::chunk_id),
                           field("page", &C::page), field("title", &C::title), field("text", &C::text));
  }
};

// What the ask commands return: the backend's answer, and the ids of the session and of both stored messages.
struct RagAnswer {
  std::string answer;
  double confidence = 0.0;
  std::vector<RagSource> sources;
  std::vector<RagCitation> citations;
  std::optional<std::string> as_of_date;
  std::vector<std::string> warnings;
  std::optional<bool> guard_passed;
  std::optional<std::string> prompt_version;
  std::optional<std::string> request_id;
  bool used_web_fallback = false;
  bool needs_review = false;
  std::string intent;
  std::optional<std::string> reasoning_summary;
  std::optional<std::vector<std::string>> attached_doc_ids_used;
  std::optional<std::string> session_id;
  std::optional<std::string> user_message_id;
  std::optional<std::string> assistant_message_id;
  static constexpr const char* kRecordName = "RagAnswer";
  static auto fields() {
    using records::field;
    using A = RagAnswer;
    return std::make_tuple(
        field("answer", &A::answer), field("confidence", &A::confidence), field("sources", &A::sources),
        field("citations", &A::citations), field("as_of_date", &A::as_of_date), field("warnings", &A::warnings),
        field("guard_passed", &A::guard_passed), field("prompt_version", &A::prompt_version),
        field("request_id", &A::request_id), field("used_web_fallback", &A::used_web_fallback),
        field("needs_review", &A::needs_review), field("intent", &A::intent),
        field("reasoning_summary", &A::reasoning_summary), field("attached_doc_ids_used", &A::attached_doc_ids_used),
        field("session_id", &A::session_id), field("user_message_id", &A::user_message_id),
        field("assistant_message_id", &A::assistant_message_id));
  }
};

// The one rule by which loosely typed backend members are read: a string member unchanged, a missing member or
// null (or a `value` that is no object) as the empty text, any other value as its compact JSON text without the
// double quotes at either end.
std::string json_field_text(const Json& value, std::string_view key);

// json_field_text, absent when that is empty or exactly "null".
std::optional<std::string> json_opt_string(const Json& value, std::string_view key);

// One source per element, whatever its type; one citation per element (a citation without an integer id gets its
// position, counted from 1); the string elements only.
std::vector<RagSource> json_to_sources(const Json& array);
std::vector<RagCitation> json_to_citations(const Json& array);
std::vector<std::string> json_string_items(const Json& array);

// A RagAnswer from any backend answer body; the three ids are the caller's. Never fails; flags and numbers are
// never read from text.
RagAnswer build_rag_answer(const Json& body, std::optional<std::string> session_id,
                           std::optional<std::string> user_message_id, std::optional<std::string> assistant_message_id);

// The sources as a JSON array value (keys of each object in ascending order, absent values as null).
Json sources_to_json(const std::vector<RagSource>& sources);

// The answer object of a stream: its final payload unchanged when one came, else an answer made of the streamed text
// and sources with confidence 0.
Json stream_answer_json(const std::optional<Json>& done_payload, const std::string& streamed_text,
                        const std::vector<RagSource>& streamed_sources);

// Document ids trimmed of Unicode white space, empty ones dropped; order and repeats kept.
std::vector<std::string> clean_doc_ids(const std::vector<std::string>& ids);

}  // namespace sokara::assistant
