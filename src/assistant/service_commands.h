// Small service commands of the document assistant that the application frame calls at start: which company the
// assistant works for, and the daily legal news of the service backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "assistant/backend_client.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"

namespace sokara::assistant {

// Records `mst` trimmed of Unicode white space as the active company (blank or absent clears it) and answers
// {"mst": the recorded text or null}. Never fails.
records::ApiResponse rag_set_active_company(const AppState& state, const std::optional<std::string>& mst);

// The query of the daily news request: date absent → "today" (an empty one is sent as it is), page absent or 0 → 1,
// size absent → 20, 0 → 1, above 50 → 50.
std::string daily_updates_path(const std::optional<std::string>& date, std::optional<uint32_t> page,
                               std::optional<uint32_t> size);

// GET /rag/updates with that query; answers the backend's reply unchanged. A failed request is the error (the
// call is rejected with it).
Result<records::ApiResponse> rag_daily_updates(const RagBackend& backend, const std::optional<std::string>& date,
                                               std::optional<uint32_t> page, std::optional<uint32_t> size);

}  // namespace sokara::assistant
