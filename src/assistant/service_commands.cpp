#include "assistant/service_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "assistant/backend_client.h"
#include "core/utf8.h"

namespace sokara::assistant {

records::ApiResponse rag_set_active_company(const AppState& state, const std::optional<std::string>& mst) {
  std::optional<std::string> value;
  if (mst) {
    std::string_view trimmed = trim_unicode_space(*mst);
    if (!trimmed.empty()) value = std::string(trimmed);
  }
  {
    std::lock_guard lock(state.rag_active_mst->mu);
    state.rag_active_mst->value = value;
  }
  return records::api_ok_free(Json{{"mst", value ? Json(*value) : Json(nullptr)}});
}

std::string daily_updates_path(const std::optional<std::string>& date, std::optional<uint32_t> page,
                               std::optional<uint32_t> size) {
  const std::string day = date.value_or("today");
  const uint32_t page_no = page.value_or(0) == 0 ? 1 : *page;
  const uint32_t page_size = std::clamp<uint32_t>(size.value_or(20), 1, 50);
  return fmt::format("/rag/updates?date={}&page={}&size={}", query_value(day), page_no, page_size);
}

Result<records::ApiResponse> rag_daily_updates(const RagBackend& backend, const std::optional<std::string>& date,
                                               std::optional<uint32_t> page, std::optional<uint32_t> size) {
  auto reply = rag_http_get(backend, daily_updates_path(date, page, size));
  if (!reply) return Err{reply.error()};
  return records::api_ok_free(*reply);
}

}  // namespace sokara::assistant
