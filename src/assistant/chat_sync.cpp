/*
 * Collects every local session with its messages into one JSON request, posts it to the backend,
 * and marks the sessions named in the reply as synced. The store is read completely before the
 * request goes out, so a read error means nothing was sent. Marking follows the reply entry by
 * entry, each in its own transaction.
 */
#include "assistant/chat_sync.h"

#include <cmath>

#include "assistant/answer_records.h"
#include "assistant/workspace.h"

namespace sokara::assistant {

Json message_to_sync_json(const RagChatMessage& m) {
  // JSON has no number for NaN or infinity, so those go out as null, as does an absent confidence;
  // 0.8 goes out as 0.8.
  const bool finite = m.confidence && std::isfinite(*m.confidence);
  return Json{{"attached_doc_ids", m.attached_doc_ids},
              {"confidence", finite ? Json(*m.confidence) : Json(nullptr)},
              {"content", m.content},
              {"created_at", m.created_at},
              {"intent", m.intent ? Json(*m.intent) : Json(nullptr)},
              {"local_id", m.id},
              {"reasoning_summary", m.reasoning_summary ? Json(*m.reasoning_summary) : Json(nullptr)},
              {"role", m.role},
              {"sources", sources_to_json(m.sources)},
              {"used_web_fallback", m.used_web_fallback}};
}

Result<records::ApiResponse> rag_sync_chat(const AssistantEnv& env) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const RagWorkspace ws = rag_workspace(env.data_dir);
  auto sessions = list_chat_sessions(ws);
  if (!sessions) return sessions.err();
  Json sent = Json::array();
  for (const RagChatSession& s : *sessions) {
    auto messages = list_chat_messages(ws, s.id);
    if (!messages) return messages.err();
    Json listed = Json::array();
    for (const RagChatMessage& m : *messages) listed.push_back(message_to_sync_json(m));
    sent.push_back(Json{
        {"local_session_id", s.id}, {"messages", std::move(listed)}, {"title", s.title}, {"updated_at", s.updated_at}});
  }
  auto reply = rag_http_json(env.backend, "POST", "/rag/chat/sync", Json{{"sessions", std::move(sent)}});
  if (!reply) return reply.err();
  // A reply of another shape marks nothing, yet the call still succeeds and returns it.
  if (reply->is_object() && reply->contains("results") && (*reply)["results"].is_array()) {
    for (const Json& result : (*reply)["results"]) {
      const std::string local = json_field_text(result, "local_session_id");
      const std::string server = json_field_text(result, "server_session_id");
      // An entry needs both ids: without the local one there is no session to mark, without the
      // server one nothing to record.
      if (local.empty() || server.empty()) continue;
      (void)mark_session_synced(ws, env.clock, local, server);
    }
  }
  return records::api_ok_free(*reply, "Đã sync chat lên backend");
}

}  // namespace sokara::assistant
