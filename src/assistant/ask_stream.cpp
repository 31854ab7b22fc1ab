#include "assistant/ask_stream.h"

#include <vector>

#include "assistant/answer_records.h"
#include "assistant/ask.h"
#include "assistant/retrieval.h"
#include "assistant/sse_parser.h"
#include "core/http_client.h"
#include "core/utf8.h"
#include "core/uuid.h"

namespace sokara::assistant {

namespace {

// How much of an error reply of the streaming endpoint is read for its detail.
constexpr size_t kErrorBodyBytes = size_t{64} << 10;

// What the stream has brought so far.
struct StreamState {
  std::string answer_text;
  std::vector<RagSource> sources;
  std::optional<Json> done_payload;
  std::optional<std::string> error_detail;
};

// Sends the events of one call, each marked with the call's stream id and, where the event belongs to the
// exchange, its session.
class Relay {
 public:
  Relay(EventBus& events, std::string session_id, std::string stream_id)
      : events_(events), session_id_(std::move(session_id)), stream_id_(std::move(stream_id)) {}

  void send(RagStreamEvent payload, bool with_session = true) {
    if (with_session) payload.session_id = session_id_;
    payload.stream_id = stream_id_;
    emit_rag_stream(events_, payload);
  }

 private:
  EventBus& events_;
  std::string session_id_;
  std::string stream_id_;
};

const std::string* string_member(const Json& value, const char* key) { return json_text_member(value, key); }

std::string string_or_empty(const Json& value, const char* key) {
  const std::string* s = string_member(value, key);
  return s ? *s : std::string();
}

// The data of an event as JSON; data that is not JSON is null.
Json event_payload(const std::string& data) {
  Json value;
  if (!parse_json(data, value)) return nullptr;
  return value;
}

void handle_event(const SseEvent& e, StreamState& st, Relay& relay) {
  const Json payload = event_payload(e.data);
  if (e.event == "token") {
    const std::string* delta = string_member(payload, "delta");
    if (!delta || delta->empty()) return;
    st.answer_text += *delta;
    relay.send({.delta = *delta, .event = "token"});
  } else if (e.event == "status") {
    relay.send({.event = "status",
                .message = string_or_empty(payload, "message"),
                .stage = string_or_empty(payload, "stage")});
  } else if (e.event == "sources") {
    const bool listed = payload.is_object() && payload.contains("sources") && payload["sources"].is_array();
    st.sources = listed ? json_to_sources(payload["sources"]) : std::vector<RagSource>{};
    relay.send({.event = "sources", .sources = st.sources});
  } else if (e.event == "error") {
    const std::string* detail = string_member(payload, "detail");
    if (!detail) detail = string_member(payload, "message");
    const std::string* code = string_member(payload, "code");
    st.error_detail = detail ? *detail : std::string("SSE error");
    relay.send({.code = code ? *code : std::string("stream_error"), .detail = *st.error_detail, .event = "error"});
  } else if (e.event == "done") {
    st.done_payload = payload;
    if (st.answer_text.empty()) st.answer_text = json_field_text(payload, "answer");
    if (st.sources.empty() && payload.is_object() && payload.contains("sources") && payload["sources"].is_array()) {
      st.sources = json_to_sources(payload["sources"]);
    }
    relay.send({.data = payload, .event = "done"});
  } else {
    relay.send({.data = payload, .event = e.event});
  }
}

// Why the streaming request was given up before any of its answer was relayed.
struct GivenUp {
  int status = 0;              // 0: no response at all
  std::string stream_error{};  // the client's text when no response came
  std::string detail{};        // the error body's readable words, or "(empty body)"
  bool no_answer = false;      // a 2xx stream that ended without any answer text
};

std::string fallback_reason(const GivenUp& why) {
  if (why.no_answer) return kStreamWithoutAnswerReason;
  if (why.status == 0) return "Stream lỗi kết nối, chuyển /rag/query";
  if (why.status == 404 || why.status == 405) return "BE chưa hỗ trợ stream, dùng /rag/query";
  return "Stream lỗi " + http::status_text(why.status) + ", chuyển /rag/query";
}

// The plain request in place of the stream: its answer, or the failure that the reason for giving up decides.
Result<records::ApiReply<RagAnswer>> fall_back(const AssistantEnv& env, const OpenQuestion& q, const Json& body,
                                               const GivenUp& why, Relay& relay) {
  relay.send({.event = "status", .message = fallback_reason(why), .stage = "fallback"}, false);
  auto reply = rag_http_json(env.backend, "POST", "/rag/query", body);
  if (reply) return answer_from_reply(env, q, *reply);
  if (why.no_answer)
    return records::ApiReply<RagAnswer>::failure(Err::of(reply.kind(), kStreamWithoutAnswerText + reply.error()));
  if (why.status == 0)
    return records::ApiReply<RagAnswer>::failure(Err::outside_service(kNeedNetworkPrefix + why.stream_error));
  if (why.status == 404 || why.status == 405) {
    return records::ApiReply<RagAnswer>::failure(Err::of(reply.kind(), kNeedNetworkPrefix + reply.error()));
  }
  const std::string text =
      "RAG stream lỗi " + http::status_text(why.status) + ": " + why.detail + " | fallback: " + reply.error();
  relay.send({.code = "http_error", .detail = text, .event = "error"}, false);
  return records::ApiReply<RagAnswer>::failure(Err::outside_service(text));
}

}  // namespace

void emit_rag_stream(EventBus& events, const RagStreamEvent& payload) {
  events.emit(kRagStreamEvent, records::to_record_json(payload));
}

Result<records::ApiReply<RagAnswer>> rag_ask_streaming(const AssistantEnv& env, const RagQueryParams& params,
                                                       const std::optional<std::string>& stream_id) {
  auto question = usable_question(params.question);
  if (!question) return records::ApiReply<RagAnswer>::failure(Err::invalid_input(kQuestionTooShortText));
  auto q = open_question(env, std::move(*question), params.attached_doc_ids, params.session_id, kDefaultSessionTitle,
                         params.retry_message_id);
  if (!q) return q.err();
  std::string id = stream_id.value_or("");
  if (id.empty()) {
    auto fresh = random_uuid();
    if (!fresh) return fresh.err();
    id = *fresh;
  }
  Relay relay(env.events, q->session_id, id);
  relay.send({.event = "status", .message = "Đang gửi câu hỏi...", .stage = "starting"});

  auto client = http::Client::create();
  if (!client) return client.err();
  const Json body = build_rag_request(env.data_dir, env.clock, env.embedder.get(), asked_params(params, *q),
                                      q->session_id, q->attached, env.index_pools.get());
  http::Request request;
  request.method = "POST";
  request.url = env.backend.base_url + rag_api_path("/rag/query/stream");
  request.headers = {
      {kAppIdHeader, kAppIdValue}, {"Accept", "text/event-stream"}, {"Content-Type", "application/json"}};
  request.body = write_json(body);
  request.timeout = env.backend.stream_limit;

  SseStream parser;
  StreamState st;
  std::string error_body;
  auto response = client->stream(request, [&](const http::Response& head, std::string_view chunk) {
    if (head.status >= 200 && head.status <= 299) {
      for (const SseEvent& e : parser.feed(chunk)) handle_event(e, st, relay);
      return true;
    }
    error_body.append(chunk.substr(0, kErrorBodyBytes - error_body.size()));
    return error_body.size() < kErrorBodyBytes;
  });
  if (!response) return fall_back(env, *q, body, GivenUp{.status = 0, .stream_error = response.error()}, relay);
  if (response->status < 200 || response->status > 299) {
    // Only words a person can read stand as the detail: never an HTML error page's markup.
    std::string detail = response->body_error ? std::string() : http::refusal_words(error_body);
    return fall_back(env, *q, body,
                     GivenUp{.status = response->status, .detail = detail.empty() ? "(empty body)" : detail}, relay);
  }
  if (response->body_error) return Err::outside_service("Lỗi đọc SSE: " + *response->body_error);
  if (st.error_detail) return records::ApiReply<RagAnswer>::failure(Err::outside_service(*st.error_detail));
  // An empty, garbled or foreign body (an HTML page, say) brought no answer and relayed no text: ask plainly.
  if (st.answer_text.empty()) return fall_back(env, *q, body, GivenUp{.no_answer = true}, relay);
  // Text came but the closing event did not: the answer is cut short, so it is neither given nor stored.
  if (!st.done_payload) return records::ApiReply<RagAnswer>::failure(Err::outside_service(kStreamCutShortText));
  return answer_from_reply(env, *q, stream_answer_json(st.done_payload, st.answer_text, st.sources),
                           [&](RagAnswer& answer) {
                             if (answer.answer.empty()) answer.answer = st.answer_text;
                             if (answer.sources.empty()) answer.sources = st.sources;
                           });
}

}  // namespace sokara::assistant
