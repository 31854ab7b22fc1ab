/*
 * Turns loosely typed backend JSON into the assistant's answer records, and builds an answer
 * object when a stream ends without a final payload. Small readers look up one member and fall
 * back to a default; the list readers apply them to each element, and build_rag_answer combines
 * both into one record. No reader reports an error, so a default in a record does not tell whether
 * the backend left the member out or sent it in another type.
 */
#include "assistant/answer_records.h"

#include "core/utf8.h"

namespace sokara::assistant {

namespace {

// The pointer leads into `value` and is good only while that lives unchanged. The object test
// comes first, so arrays, texts and null count as having no members.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A JSON number as a 64-bit float; anything else, a string that spells a number included, gives 0.
double number_rule(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m && m->is_number() ? m->get<double>() : 0.0;
}

// A JSON integer within the signed 64-bit range; nothing for fractions, larger values, texts, null or a missing key.
std::optional<int64_t> integer_rule(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  if (!m) return std::nullopt;
  return json_int64(*m);
}

// The member when it is a JSON boolean.
std::optional<bool> flag_rule(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

// Returns a reference, so the fallback must outlive the call: it is one static empty array shared
// by all callers.
const Json& array_or_empty(const Json& value, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* m = member(value, key);
  return m && m->is_array() ? *m : kEmpty;
}

}  // namespace

// Strings return early, so quotes inside a text are kept as sent. Other types go through the JSON
// writer: 12 gives "12", true gives "true", and ["a"] keeps its inner quotes because the brackets
// stand at the ends.
std::string json_field_text(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  if (!m || m->is_null()) return {};
  if (m->is_string()) return m->get<std::string>();
  std::string text = write_json(*m);
  const size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

// The word "null" sent as a string counts as absent, like a real null; the comparison is exact, so
// "Null" stays a text.
std::optional<std::string> json_opt_string(const Json& value, std::string_view key) {
  std::string text = json_field_text(value, key);
  if (text.empty() || text == "null") return std::nullopt;
  return text;
}

// An element that is no object still yields a source, with empty texts and score 0, so the result
// has as many entries as the array.
std::vector<RagSource> json_to_sources(const Json& array) {
  std::vector<RagSource> out;
  if (!array.is_array()) return out;
  out.reserve(array.size());
  for (const Json& element : array) {
    out.push_back(RagSource{.title = json_field_text(element, "title"),
                            .article = json_opt_string(element, "article"),
                            .url = json_opt_string(element, "url"),
                            .quote = json_field_text(element, "quote"),
                            .score = number_rule(element, "score")});
  }
  return out;
}

std::vector<RagCitation> json_to_citations(const Json& array) {
  std::vector<RagCitation> out;
  if (!array.is_array()) return out;
  out.reserve(array.size());
  // Counts every element, also those that bring their own id: [{"id":7},{}] gives the ids 7 and 2.
  // An id of 1.5 or "3" is no integer and takes the position too.
  int64_t position = 0;
  for (const Json& e : array) {
    ++position;
    out.push_back(RagCitation{.id = integer_rule(e, "id").value_or(position),
                              .source_type = json_field_text(e, "source_type"),
                              .document_id = json_opt_string(e, "document_id"),
                              .chunk_id = json_opt_string(e, "chunk_id"),
                              .page = integer_rule(e, "page"),
                              .quote = json_opt_string(e, "quote"),
                              .title = json_opt_string(e, "title"),
                              .document_number = json_opt_string(e, "document_number"),
                              .article = json_opt_string(e, "article"),
                              .source_url = json_opt_string(e, "source_url"),
                              .download_url = json_opt_string(e, "download_url"),
                              .effective_status = json_opt_string(e, "effective_status")});
  }
  return out;
}

// Other elements are skipped, so an item's index here may differ from its index in the array.
std::vector<std::string> json_string_items(const Json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const Json& element : array) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

RagAnswer build_rag_answer(const Json& body, std::optional<std::string> session_id,
                           std::optional<std::string> user_message_id,
                           std::optional<std::string> assistant_message_id) {
  RagAnswer a;
  a.answer = json_field_text(body, "answer");
  a.confidence = number_rule(body, "confidence");
  a.sources = json_to_sources(array_or_empty(body, "sources"));
  a.citations = json_to_citations(array_or_empty(body, "citations"));
  a.as_of_date = json_opt_string(body, "as_of_date");
  a.warnings = json_string_items(array_or_empty(body, "warnings"));
  // Stays absent when the backend sent no boolean, which keeps "not stated" apart from a stated
  // false; the two flags further down turn both into false.
  a.guard_passed = flag_rule(body, "guard_passed");
  a.prompt_version = json_opt_string(body, "prompt_version");
  a.request_id = json_opt_string(body, "request_id");
  a.used_web_fallback = flag_rule(body, "used_web_fallback").value_or(false);
  a.needs_review = flag_rule(body, "needs_review").value_or(false);
  a.intent = json_field_text(body, "intent");
  a.reasoning_summary = json_opt_string(body, "reasoning_summary");
  // A missing list and an empty one both leave the member absent, so a present list has at least
  // one id.
  if (auto used = json_string_items(array_or_empty(body, "attached_doc_ids_used")); !used.empty()) {
    a.attached_doc_ids_used = std::move(used);
  }
  a.session_id = std::move(session_id);
  a.user_message_id = std::move(user_message_id);
  a.assistant_message_id = std::move(assistant_message_id);
  return a;
}

// Absent values are written as null, which json_opt_string reads back as absent when the object
// goes through build_rag_answer.
Json sources_to_json(const std::vector<RagSource>& sources) {
  Json out = Json::array();
  for (const RagSource& s : sources) {
    out.push_back(Json{{"title", s.title},
                       {"article", s.article ? Json(*s.article) : Json(nullptr)},
                       {"url", s.url ? Json(*s.url) : Json(nullptr)},
                       {"quote", s.quote},
                       {"score", s.score}});
  }
  return out;
}

// A final payload wins whole: streamed text and sources are not merged into it, even where it
// lacks them. The substitute carries just six members; build_rag_answer fills the others with
// their defaults.
Json stream_answer_json(const std::optional<Json>& done_payload, const std::string& streamed_text,
                        const std::vector<RagSource>& streamed_sources) {
  if (done_payload) return *done_payload;
  return Json{{"answer", streamed_text}, {"sources", sources_to_json(streamed_sources)},
              {"confidence", 0.0},       {"used_web_fallback", false},
              {"needs_review", false},   {"intent", ""}};
}

// For example " a ", "  ", "a" gives "a", "a".
std::vector<std::string> clean_doc_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    std::string_view trimmed = trim_unicode_space(id);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

}  // namespace sokara::assistant
