// The user's imported documents as the front end lists, locates and removes them: the backend's metadata list
// merged with the files actually stored in docs/files (so the list works offline too), the stored file of a
// document id, and the removal of a document's files, index rows and backend record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/env.h"
#include "assistant/workspace.h"
#include "core/json.h"
#include "core/result.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::assistant {

struct RagLocalDocument {
  std::string id;
  std::string doc_id;
  std::string title;
  std::string storage_scope;
  std::optional<std::string> local_path;
  std::optional<std::string> mime_type;
  std::string status;
  std::string created_at;
  std::string updated_at;
  static constexpr const char* kRecordName = "RagLocalDocument";
  static auto fields() {
    using records::field;
    using D = RagLocalDocument;
    return std::make_tuple(field("id", &D::id), field("doc_id", &D::doc_id), field("title", &D::title),
                           field("storage_scope", &D::storage_scope), field("local_path", &D::local_path),
                           field("mime_type", &D::mime_type), field("status", &D::status),
                           field("created_at", &D::created_at), field("updated_at", &D::updated_at));
  }
};

inline constexpr const char* kLocalDocumentsNote =
    "File local + FTS5 trên máy; hỏi qua local_context. BE chỉ metadata (index_private_rag=false mặc định).";

struct RagLocalDocumentList {
  int64_t total = 0;
  std::vector<RagLocalDocument> items;
  std::string note = kLocalDocumentsNote;
  static constexpr const char* kRecordName = "RagLocalDocumentList";
  static auto fields() {
    using records::field;
    using L = RagLocalDocumentList;
    return std::make_tuple(field("total", &L::total), field("items", &L::items), field("note", &L::note));
  }
};

// `rag_delete_local_document` (keys in byte order): whether the backend forgot the document (its failure text when
// not), and how many stored files went.
struct LocalDocumentDeletion {
  bool be_deleted = false;
  std::optional<std::string> be_error{};
  std::string doc_id{};
  uint32_t local_removed = 0;
  static constexpr const char* kRecordName = "LocalDocumentDeletion";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using D = LocalDocumentDeletion;
    return std::make_tuple(field("be_deleted", &D::be_deleted), field("be_error", &D::be_error),
                           field("doc_id", &D::doc_id), field("local_removed", &D::local_removed));
  }
};

// One regular file of docs/files: its stem (the document id), its name and its path.
struct WorkspaceFile {
  std::string doc_id;
  std::string filename;
  std::string local_path;
};

// The regular files of docs/files (links to files included), in the order the folder gives them; none when the
// folder does not exist. The error is the system's text.
Result<std::vector<WorkspaceFile>> list_workspace_files(const RagWorkspace& ws);

// Backend entries as listed documents, in their order.
std::vector<RagLocalDocument> local_doc_rows(const std::vector<Json>& entries);

// The stored file of a document id: the index's `local_path` when it names a regular file inside docs/files, else
// the first regular file of docs/files whose stem is the id; none when there is neither. The error is the store's
// or the file system's text. The index is read through `pools` when given (see docs_index_pool).
Result<std::optional<std::string>> local_doc_path(const RagWorkspace& ws, const std::string& document_id,
                                                  DocsIndexPools* pools = nullptr);

// The title the import gave the document (the user's file name without its extension), none when the index has no
// row for it or no title. The error is the store's text.
Result<std::optional<std::string>> local_doc_title(const RagWorkspace& ws, const std::string& document_id,
                                                   DocsIndexPools* pools = nullptr);

// The name the user knows a stored document by: the file name it was imported under (the import's title with the
// stored copy's extension; the title alone when the copy's extension is none or the "bin" the import gives a file
// without one), or the stored copy's own name when the index keeps no title for it (a text too poor to index). The
// error is the store's text.
Result<std::string> document_name(const RagWorkspace& ws, const std::string& document_id,
                                  const std::filesystem::path& stored, DocsIndexPools* pools = nullptr);

// What a removal found of a document on this machine.
struct LocalRemoval {
  uint32_t files = 0;    // files deleted
  bool indexed = false;  // the index held rows of it (now deleted)
};

// Deletes the document's files (docs/files entries whose stem is the id; "{id}.txt" and "{id}.md" in
// docs/extracted, only for an id that is one plain file name) and then its index rows; gives how many files went
// and whether it had rows. The error is the system's text; an index that cannot be cleaned is not an error. The
// index is written through `pools` when given (see docs_index_pool).
Result<LocalRemoval> remove_local_document(const RagWorkspace& ws, const std::string& document_id,
                                           DocsIndexPools* pools = nullptr);

// `rag_list_local_documents`: the backend's documents (none at all when any page fails), then the stored files the
// backend does not know, as "local_only". Every document stored here is titled by the file name it was imported
// under (the import's title and the file's extension; the stored name when the index keeps no title for it) and
// carries the path of its stored copy, whatever the backend's entry says of its name and path (a document the
// index keeps no name for keeps the backend's name when it gives one).
Result<records::ApiReply<RagLocalDocumentList>> rag_list_local_documents(const AssistantEnv& env);

// `rag_delete_local_document`: "Thiếu doc_id" for a blank id; otherwise the local removal, then the backend's
// DELETE; fails with the backend's text only when nothing was deleted locally either. A document with neither a
// file nor index rows here that the backend's list does not hold either is kDocumentNotFoundText and the id, and
// nothing is sent to delete.
inline constexpr const char* kDocumentNotFoundText = "Không tìm thấy tài liệu để xóa: ";
Result<records::ApiReply<LocalDocumentDeletion>> rag_delete_local_document(const AssistantEnv& env,
                                                                           const std::string& doc_id);

// `rag_resolve_local_doc_path`: the stored file's path, or null.
Result<records::ApiReply<std::optional<std::string>>> rag_resolve_local_doc_path(const AssistantEnv& env,
                                                                                 const std::string& doc_id);

}  // namespace sokara::assistant
