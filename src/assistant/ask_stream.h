// `rag_ask_stream`: a question answered piece by piece. The backend's event stream is relayed to the front end as
// "rag-stream" events as each block arrives (status, token, sources, error, done and any other name), and the
// complete answer is stored and returned at the end. When the streaming endpoint cannot be reached, answers an
// HTTP error or sends no answer text at all, one plain request to /rag/query answers instead.
//
// Every event of one call carries its `stream_id` (the caller's, or a new one), so that a front end that has moved
// on to another question recognises, and drops, the late pieces of an earlier stream.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/answer_records.h"
#include "assistant/env.h"
#include "assistant/records.h"
#include "core/json.h"
#include "core/result.h"
#include "records/fields.h"

namespace sokara::assistant {

inline constexpr const char* kRagStreamEvent = "rag-stream";

// Its payload (keys in byte order): the kind of `event` and the call's `stream_id`, with what that kind carries —
// "status" its `stage` and `message`, "token" its `delta`, "sources" the sources so far, "error" its `code` and
// `detail`, "done" and any other kind the backend's `data` as it came — and the exchange's `session_id`, except on
// the status and error of a fallback to the plain request.
struct RagStreamEvent {
  std::optional<std::string> code{};
  std::optional<Json> data{};
  std::optional<std::string> delta{};
  std::optional<std::string> detail{};
  std::string event{};
  std::optional<std::string> message{};
  std::optional<std::string> session_id{};
  std::optional<std::vector<RagSource>> sources{};
  std::optional<std::string> stage{};
  std::string stream_id{};
  static constexpr const char* kRecordName = "RagStreamEvent";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using E = RagStreamEvent;
    return std::make_tuple(field("code", &E::code).omitted_when_none(), field("data", &E::data).omitted_when_none(),
                           field("delta", &E::delta).omitted_when_none(),
                           field("detail", &E::detail).omitted_when_none(), field("event", &E::event),
                           field("message", &E::message).omitted_when_none(),
                           field("session_id", &E::session_id).omitted_when_none(),
                           field("sources", &E::sources).omitted_when_none().written_sorted(),
                           field("stage", &E::stage).omitted_when_none(), field("stream_id", &E::stream_id));
  }
};

// Sends one "rag-stream" event with `payload`; a failure to send changes nothing.
void emit_rag_stream(EventBus& events, const RagStreamEvent& payload);

// A 2xx stream that ended without any answer text (empty, not an event stream, only status events): the status
// event's reason before the plain request, and the failure when that fails too (its error text follows).
inline constexpr const char* kStreamWithoutAnswerReason = "Stream không có câu trả lời, chuyển /rag/query";
inline constexpr const char* kStreamWithoutAnswerText = "Máy chủ không gửi câu trả lời nào qua luồng trực tiếp. ";
// A stream that brought text but ended before its "done" event.
inline constexpr const char* kStreamCutShortText =
    "Câu trả lời bị ngắt giữa chừng nên không được lưu. Câu hỏi vẫn được giữ để bạn hỏi lại.";

// The streaming ask. Short question: "Câu hỏi quá ngắn" and nothing else. Failures of the workspace, the chat store,
// the HTTP client's set-up or the reading of the stream ("Lỗi đọc SSE: …") reject the call; an "error" event of the
// stream fails the answer with its detail once the stream has ended, and nothing is stored then. A stream that ends
// without any answer text falls back to the plain request (no text was relayed yet); one whose text ends before
// its "done" event fails with kStreamCutShortText. A failure stores no answer, never a part of one: the question,
// stored before anything was sent, stays marked unanswered (ask.h).
Result<records::ApiReply<RagAnswer>> rag_ask_streaming(const AssistantEnv& env, const RagQueryParams& params,
                                                       const std::optional<std::string>& stream_id);

}  // namespace sokara::assistant
