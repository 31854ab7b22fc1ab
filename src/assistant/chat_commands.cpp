/*
 * Answers the page's requests to list, create and delete chat sessions and to list a session's
 * messages. Each command prepares the workspace, calls the chat store on it and wraps the result
 * in the success envelope. Failures leave by two ways: a workspace or store error is returned as
 * the call's own error, while a blank id or an unknown session to delete comes back as a failed
 * reply.
 */
#include "assistant/chat_commands.h"

#include "core/utf8.h"
#include "dispatch/declare.h"
#include "records/fields.h"

namespace sokara::assistant {

Result<records::ApiReply<RagChatSessionList>> rag_list_chat_sessions(const std::filesystem::path& data_dir,
                                                                     const Clock& clock) {
  if (auto st = rag_context(data_dir, clock); !st) return st.err();
  auto sessions = list_chat_sessions(rag_workspace(data_dir));
  if (!sessions) return sessions.err();
  // The count is taken before the list is moved into the record, since the moved-from vector can
  // no longer be relied on for its size.
  const auto total = static_cast<int64_t>(sessions->size());
  return records::api_ok_record(RagChatSessionList{total, std::move(*sessions)});
}

Result<records::ApiReply<RagChatMessageList>> rag_list_chat_messages(const std::filesystem::path& data_dir,
                                                                     const Clock& clock,
                                                                     const std::string& session_id) {
  const std::string id(trim_unicode_space(session_id));
  // An id of only white space is refused here, before the workspace is prepared or the store is
  // asked.
  if (id.empty()) return records::ApiReply<RagChatMessageList>::failure(Err::invalid_input(kMissingSessionIdText));
  if (auto st = rag_context(data_dir, clock); !st) return st.err();
  auto messages = list_chat_messages(rag_workspace(data_dir), id);
  if (!messages) return messages.err();
  const auto total = static_cast<int64_t>(messages->size());
  return records::api_ok_record(RagChatMessageList{id, total, std::move(*messages)});
}

Result<records::ApiReply<RagChatSession>> rag_create_chat_session(const std::filesystem::path& data_dir,
                                                                  const Clock& clock,
                                                                  const std::optional<std::string>& title) {
  if (auto st = rag_context(data_dir, clock); !st) return st.err();
  // Only an absent title gets the default; an empty string is passed to the store as given.
  return record_reply(create_chat_session(rag_workspace(data_dir), clock, title.value_or(kDefaultSessionTitle)));
}

Result<records::ApiReply<ChatSessionDeletion>> rag_delete_chat_session(const std::filesystem::path& data_dir,
                                                                       const Clock& clock,
                                                                       const std::string& session_id) {
  const std::string id(trim_unicode_space(session_id));
  if (id.empty()) return records::ApiReply<ChatSessionDeletion>::failure(Err::invalid_input(kMissingSessionIdText));
  if (auto st = rag_context(data_dir, clock); !st) return st.err();
  auto deleted = delete_chat_session(rag_workspace(data_dir), id);
  if (!deleted) return deleted.err();
  // The store reports two different things: an error, returned above, and a successful false,
  // which means that no session had this id. Deleting the same session twice therefore ends here
  // the second time.
  if (!*deleted) return records::ApiReply<ChatSessionDeletion>::failure(Err::not_found(kSessionNotFoundText));
  return records::api_ok_record(ChatSessionDeletion{.session_id = session_id, .status = "deleted"},
                                "Đã xóa phiên chat trên máy");
}

}  // namespace sokara::assistant
