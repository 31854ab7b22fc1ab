// `rag_sync_chat`: the whole local chat history sent to the backend in one request (every session, most recently
// active first, each with every message, oldest first), and the sessions the backend acknowledges marked as synced.
#pragma once

#include "assistant/chat_store.h"
#include "assistant/env.h"
#include "core/json.h"
#include "core/result.h"
#include "records/api_response.h"

namespace sokara::assistant {

// One message as the sync sends it (keys in ascending order; the citations, guard and as-of date stay local).
Json message_to_sync_json(const RagChatMessage& message);

// Sends the history and answers the backend's reply with "Đã sync chat lên backend". A failed read of the store or
// a failed request rejects the call and changes nothing; a session whose marking fails simply stays unmarked.
Result<records::ApiResponse> rag_sync_chat(const AssistantEnv& env);

}  // namespace sokara::assistant
