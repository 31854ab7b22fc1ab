// The bodies of the four chat commands: list sessions, list a session's messages, create a session, delete one.
// Each prepares the workspace first (its failure rejects the call with its text); a blank session id answers the
// failure "Thiếu session_id" without touching the workspace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/chat_store.h"
#include "core/clock.h"
#include "core/result.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::assistant {

// `rag_delete_chat_session` (keys in byte order): the session as the call named it, and "deleted".
struct ChatSessionDeletion {
  std::string session_id{};
  std::string status{};
  static constexpr const char* kRecordName = "ChatSessionDeletion";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(records::field("session_id", &ChatSessionDeletion::session_id),
                           records::field("status", &ChatSessionDeletion::status));
  }
};

inline constexpr const char* kMissingSessionIdText = "Thiếu session_id";

struct RagChatSessionList {
  int64_t total = 0;
  std::vector<RagChatSession> items;
  static constexpr const char* kRecordName = "RagChatSessionList";
  static auto fields() {
    return std::make_tuple(records::field("total", &RagChatSessionList::total),
                           records::field("items", &RagChatSessionList::items));
  }
};

struct RagChatMessageList {
  std::string session_id;
  int64_t total = 0;
  std::vector<RagChatMessage> items;
  static constexpr const char* kRecordName = "RagChatMessageList";
  static auto fields() {
    return std::make_tuple(records::field("session_id", &RagChatMessageList::session_id),
                           records::field("total", &RagChatMessageList::total),
                           records::field("items", &RagChatMessageList::items));
  }
};

// {total, items}: every session, most recent activity first.
Result<records::ApiReply<RagChatSessionList>> rag_list_chat_sessions(const std::filesystem::path& data_dir,
                                                                     const Clock& clock);

// {session_id, total, items}: the messages of the session named by `session_id` trimmed, oldest first.
Result<records::ApiReply<RagChatMessageList>> rag_list_chat_messages(const std::filesystem::path& data_dir,
                                                                     const Clock& clock, const std::string& session_id);

// The new session, titled `title` (trimmed; the default title when absent or blank).
Result<records::ApiReply<RagChatSession>> rag_create_chat_session(const std::filesystem::path& data_dir,
                                                                  const Clock& clock,
                                                                  const std::optional<std::string>& title);

// Deletes the session named by `session_id` trimmed and its messages; answers {session_id: as given, status:
// "deleted"} with "Đã xóa phiên chat trên máy". No such session: the failure envelope kSessionNotFoundText, and
// nothing is deleted.
inline constexpr const char* kSessionNotFoundText = "Không tìm thấy phiên chat local để xóa";
Result<records::ApiReply<ChatSessionDeletion>> rag_delete_chat_session(const std::filesystem::path& data_dir,
                                                                       const Clock& clock,
                                                                       const std::string& session_id);

}  // namespace sokara::assistant
