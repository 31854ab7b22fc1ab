#include "assistant/local_documents.h"

#include <system_error>

#include "assistant/answer_records.h"
#include "assistant/backend_client.h"
#include "assistant/document_files.h"
#include "assistant/indexing.h"
#include "assistant/stored_vectors.h"
#include "core/fs.h"
#include "core/utf8.h"
#include "db/sqlite.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// The entries of a folder in the order it gives them; none when it does not exist. An entry that vanished or
// cannot be looked at is left to the caller's own test.
Result<std::vector<fs::path>> folder_entries(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return std::vector<fs::path>{};
  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, ec);
  if (ec) return Err::failed(errno_text(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Err::failed(errno_text(ec.value()));
    entries.push_back(it->path());
  }
  if (ec) return Err::failed(errno_text(ec.value()));
  return entries;
}

// A path as text, with what is not valid UTF-8 shown as U+FFFD.
std::string path_text(const fs::path& path) { return replace_invalid_utf8(path.string()); }

std::optional<std::string> present_text(std::string text) {
  if (text.empty() || text == "null") return std::nullopt;
  return text;
}

// Whether the id is one plain file name, so that "{id}.md" stays inside its folder.
bool plain_file_name(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of("/\\:") == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// Whether the index holds rows of the document.
bool has_index_rows(db::Connection& conn, const std::string& document_id) {
  auto found = conn.prepare(
      "SELECT EXISTS (SELECT 1 FROM documents WHERE document_id = ?1) OR EXISTS (SELECT 1 FROM chunks WHERE "
      "document_id = ?1)");
  if (!found || !found->bind(1, document_id)) return false;
  auto row = found->step();
  return row && *row && found->column_int64(0) != 0;
}

// The document's rows in the index, when there is one; whether it held any. What goes wrong is dropped (the files
// are gone already).
bool delete_index_rows(const RagWorkspace& ws, const std::string& document_id, DocsIndexPools* pools) {
  std::error_code ec;
  if (!fs::exists(ws.docs_index_db, ec)) return false;
  auto pool = docs_index_pool(pools, ws.docs_index_db);
  if (!pool || !rag_local_schema(**pool)) return false;
  auto conn = (*pool)->acquire();
  if (!conn) return false;
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return false;
  const bool held = has_index_rows(**conn, document_id);
  if (!held) return false;
  VectorChange change;
  auto before = count_stored_vectors(**conn);
  if (!before) return held;
  change.before = *before;
  change.generation_before = read_vector_generation(**conn);
  if (!delete_document_rows(**conn, document_id, true, &change.removed)) return held;
  auto left = count_stored_vectors(**conn, /*with_rows=*/false);
  if (!left) return held;
  change.last_rowid_left = left->last_rowid;
  change.after = {change.before.rows - static_cast<int64_t>(change.removed.size()), left->last_rowid};
  change.generation_after = read_vector_generation(**conn);
  // The copy of the vectors in memory drops this document's own; the others are not read again.
  if (tx->commit() && !change.removed.empty()) stored_vectors_written(ws.docs_index_db, std::move(change));
  return held;
}

}  // namespace

Result<std::vector<WorkspaceFile>> list_workspace_files(const RagWorkspace& ws) {
  auto entries = folder_entries(ws.files_dir);
  if (!entries) return entries.err();
  std::vector<WorkspaceFile> files;
  for (const fs::path& entry : *entries) {
    if (!is_regular_file_at(entry)) continue;
    files.push_back({file_stem_text(entry), file_name_text(entry), path_text(entry)});
  }
  return files;
}

std::vector<RagLocalDocument> local_doc_rows(const std::vector<Json>& entries) {
  std::vector<RagLocalDocument> rows;
  rows.reserve(entries.size());
  for (const Json& e : entries) {
    rows.push_back({.id = json_field_text(e, "id"),
                    .doc_id = json_field_text(e, "doc_id"),
                    .title = json_field_text(e, "title"),
                    .storage_scope = json_field_text(e, "storage_scope"),
                    .local_path = present_text(json_field_text(e, "local_path")),
                    .mime_type = present_text(json_field_text(e, "mime_type")),
                    .status = json_field_text(e, "status"),
                    .created_at = json_field_text(e, "created_at"),
                    .updated_at = json_field_text(e, "updated_at")});
  }
  return rows;
}

Result<std::optional<std::string>> local_doc_title(const RagWorkspace& ws, const std::string& document_id,
                                                   DocsIndexPools* pools) {
  std::error_code ec;
  if (!fs::exists(ws.docs_index_db, ec)) return std::optional<std::string>();
  auto pool = docs_index_pool(pools, ws.docs_index_db);
  if (!pool) return pool.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  auto stmt = (*conn)->prepare("SELECT title FROM documents WHERE document_id = ? LIMIT 1");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind(1, document_id); !st) return st.err();
  auto row = stmt->step();
  if (!row) return row.err();
  if (!*row || stmt->is_null(0)) return std::optional<std::string>();
  std::string title = stmt->column_text(0);
  if (title.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(title));
}

Result<std::string> document_name(const RagWorkspace& ws, const std::string& document_id, const fs::path& stored,
                                  DocsIndexPools* pools) {
  auto title = local_doc_title(ws, document_id, pools);
  if (!title) return title.err();
  if (!*title) return file_name_text(stored);
  const std::string extension = file_extension(stored).value_or("");
  return extension.empty() || extension == "bin" ? **title : **title + "." + extension;
}

Result<std::optional<std::string>> local_doc_path(const RagWorkspace& ws, const std::string& document_id,
                                                  DocsIndexPools* pools) {
  std::error_code ec;
  if (fs::exists(ws.docs_index_db, ec)) {
    auto pool = docs_index_pool(pools, ws.docs_index_db);
    if (!pool) return pool.err();
    std::optional<std::string> stored;
    {
      auto conn = (*pool)->acquire();
      if (!conn) return conn.err();
      auto stmt = (*conn)->prepare("SELECT local_path FROM documents WHERE document_id = ? LIMIT 1");
      if (!stmt) return stmt.err();
      if (auto st = stmt->bind(1, document_id); !st) return st.err();
      auto row = stmt->step();
      if (!row) return row.err();
      if (*row && !stmt->is_null(0)) stored = stmt->column_text(0);
    }
    // A stored path is trusted only inside docs/files: the index is a file that anything may have rewritten.
    if (stored && !stored->empty() && is_regular_file_at(*stored) && lies_inside(*stored, ws.files_dir)) {
      return stored;
    }
  }
  auto entries = folder_entries(ws.files_dir);
  if (!entries) return entries.err();
  for (const fs::path& entry : *entries) {
    if (file_stem_text(entry) == document_id && is_regular_file_at(entry)) {
      return std::optional<std::string>(path_text(entry));
    }
  }
  return std::optional<std::string>();
}

Result<LocalRemoval> remove_local_document(const RagWorkspace& ws, const std::string& document_id,
                                           DocsIndexPools* pools) {
  uint32_t removed = 0;
  auto entries = folder_entries(ws.files_dir);
  if (!entries) return entries.err();
  for (const fs::path& entry : *entries) {
    if (file_stem_text(entry) != document_id || !is_regular_file_at(entry)) continue;
    std::error_code ec;
    fs::remove(entry, ec);
    if (ec) return Err::failed(errno_text(ec.value()));
    ++removed;
  }
  std::error_code ec;
  if (plain_file_name(document_id) && fs::exists(ws.extracted_dir, ec)) {
    for (const char* suffix : {".txt", ".md"}) {
      const fs::path extract = ws.extracted_dir / (document_id + suffix);
      if (!fs::exists(fs::symlink_status(extract, ec))) continue;
      fs::remove(extract, ec);
      if (ec) return Err::failed(errno_text(ec.value()));
      ++removed;
    }
  }
  const bool indexed = delete_index_rows(ws, document_id, pools);
  return LocalRemoval{.files = removed, .indexed = indexed};
}

Result<records::ApiReply<RagLocalDocumentList>> rag_list_local_documents(const AssistantEnv& env) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const RagWorkspace ws = rag_workspace(env.data_dir);
  // Offline, or any page refused: the stored files alone, without an error.
  auto entries = rag_list_pages(env.backend, "/rag/documents/local");
  RagLocalDocumentList list;
  if (entries) list.items = local_doc_rows(*entries);
  auto files = list_workspace_files(ws);
  if (!files) files = std::vector<WorkspaceFile>{};
  // The name the user knows a stored document by; an index that cannot be read leaves the stored name.
  const auto name_of = [&](const WorkspaceFile& file) {
    auto name = document_name(ws, file.doc_id, file.local_path, env.index_pools.get());
    return name && !name->empty() ? *name : file.filename;
  };
  // A document stored here is found here and named as the import named it: the backend may know it by no name or
  // path at all (the private modes send neither) or by a path of another time. Only a document the index keeps no
  // name for takes the backend's, when it has one.
  for (RagLocalDocument& item : list.items) {
    for (const WorkspaceFile& file : *files) {
      if (file.doc_id != item.doc_id) continue;
      auto kept = local_doc_title(ws, file.doc_id, env.index_pools.get());
      if ((kept && *kept) || item.title.empty()) item.title = name_of(file);
      item.local_path = present_text(file.local_path);
      break;
    }
  }
  for (const WorkspaceFile& file : *files) {
    bool known = false;
    for (const RagLocalDocument& item : list.items) known = known || item.doc_id == file.doc_id;
    if (known) continue;
    list.items.push_back({.id = file.doc_id,
                          .doc_id = file.doc_id,
                          .title = name_of(file),
                          .storage_scope = "local",
                          .local_path = present_text(file.local_path),
                          .mime_type = std::nullopt,
                          .status = "local_only",
                          .created_at = "",
                          .updated_at = ""});
  }
  list.total = static_cast<int64_t>(list.items.size());
  return records::api_ok_record(list);
}

Result<records::ApiReply<LocalDocumentDeletion>> rag_delete_local_document(const AssistantEnv& env,
                                                                           const std::string& doc_id) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const std::string id(trim_unicode_space(doc_id));
  if (id.empty()) return records::ApiReply<LocalDocumentDeletion>::failure(Err::invalid_input("Thiếu doc_id"));
  auto removed = remove_local_document(rag_workspace(env.data_dir), id, env.index_pools.get());
  if (!removed) return removed.err();
  const bool local = removed->files > 0 || removed->indexed;
  // Nothing of it on this machine: only a document the backend lists is there to delete.
  if (!local) {
    auto listed = rag_list_pages(env.backend, "/rag/documents/local");
    const auto lists_it = [&id](const std::vector<Json>& entries) {
      for (const RagLocalDocument& d : local_doc_rows(entries)) {
        if (d.doc_id == id || d.id == id) return true;
      }
      return false;
    };
    if (listed && !lists_it(*listed)) {
      return records::ApiReply<LocalDocumentDeletion>::failure(Err::not_found(kDocumentNotFoundText + id));
    }
  }
  auto deleted = rag_http_json(env.backend, "DELETE", "/rag/documents/local/" + percent_encode(id));
  if (!deleted && !local) return records::ApiReply<LocalDocumentDeletion>::failure(deleted.err());
  return records::api_ok_record(
      LocalDocumentDeletion{.be_deleted = deleted.ok(),
                            .be_error = deleted ? std::nullopt : std::optional<std::string>(deleted.error()),
                            .doc_id = id,
                            .local_removed = removed->files},
      "Đã xóa tài liệu");
}

Result<records::ApiReply<std::optional<std::string>>> rag_resolve_local_doc_path(const AssistantEnv& env,
                                                                                 const std::string& doc_id) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  auto path =
      local_doc_path(rag_workspace(env.data_dir), std::string(trim_unicode_space(doc_id)), env.index_pools.get());
  if (!path) return path.err();
  return records::api_ok_record(*path);
}

}  // namespace sokara::assistant
