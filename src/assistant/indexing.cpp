/*
 * Turns one extracted document into searchable rows and reports the outcome as a JSON summary. The
 * Markdown copy is written first; then the text is cut into chunks, the chunks are embedded if
 * possible, and a single transaction swaps the old rows for the new ones. While that transaction
 * runs, a VectorChange collects the rowids removed, the vectors added and the counts on both
 * sides. It is handed to the in-memory copy of the vectors only after the commit succeeded.
 * Missing vectors do not stop the indexing: the chunk and full-text rows are written without them.
 */
#include "assistant/indexing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "assistant/document_files.h"
#include "assistant/embedder.h"
#include "assistant/stored_vectors.h"
#include "assistant/workspace.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/task_pool.h"
#include "core/utf8.h"
#include "db/sqlite.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// The byte offset of every character of `text` and, last, its length: character i is [at[i], at[i + 1]).
std::vector<size_t> char_offsets(std::string_view text) {
  std::vector<size_t> at;
  // One byte per character is the worst case, plus the closing entry. "aé" takes three bytes and
  // gives 0, 1, 3.
  at.reserve(text.size() + 1);
  for (size_t pos = 0; pos < text.size(); pos += utf8_decode_at(text, pos).length) at.push_back(pos);
  // With this last entry the character count is at.size() - 1, and an empty text gives the single
  // entry 0.
  at.push_back(text.size());
  return at;
}

// Starts out as "not indexed, 0 chunks"; index_local_document overwrites both fields once the rows
// are committed, so a poor text returns them unchanged.
Json index_summary(const documents::DocumentExtract& extract) {
  Json summary = Json::object();
  summary["indexed"] = false;
  summary["chunk_count"] = 0;
  summary["parser"] = extract.parser;
  summary["used_ocr"] = extract.used_ocr;
  // JSON has no NaN or infinity, so a confidence that is not finite becomes null.
  summary["avg_confidence"] = std::isfinite(extract.confidence) ? Json(extract.confidence) : Json(nullptr);
  summary["page_count"] = extract.pages.size();
  summary["ocr_model"] = extract.ocr_model ? Json(*extract.ocr_model) : Json(nullptr);
  return summary;
}

// The little-endian bytes of a vector of 32-bit floats, as the index stores it.
std::string vector_blob(const std::vector<float>& values) {
  std::string blob(values.size() * 4, '\0');
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t bits;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &values[i], 4);
    // Shifting instead of copying memory fixes the byte order whatever the host's: 1.0f is
    // 0x3f800000 and is stored as 00 00 80 3f.
    for (int b = 0; b < 4; ++b) blob[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
  }
  return blob;
}

// Only the exact value "1" counts; unset, empty or "true" leaves the decision to whether the model
// is on disk.
bool force_embedding() {
  const char* value = std::getenv(kForceEmbedVariable);
  return value != nullptr && std::string_view(value) == "1";
}

// The chunks' vectors when the model is there (or embedding is forced); none when it is not or embedding fails.
std::vector<std::vector<float>> chunk_vectors(const AssistantEnv& env, const std::vector<DocumentChunk>& chunks) {
  // The null test must come first, since the later tests call through the embedder.
  if (!env.embedder || chunks.empty() || !(env.embedder->model_on_disk() || force_embedding())) return {};
  std::vector<std::string> texts;
  texts.reserve(chunks.size());
  for (const DocumentChunk& chunk : chunks) texts.push_back(chunk.text);
  try {
    auto vectors = run_blocking(env.runtime, [&] { return env.embedder->embed_passages(texts); });
    if (!vectors) {
      log_line("rag_local", "embed skip: " + vectors.error());
      return {};
    }
    // Vector i belongs to chunk i: texts were gathered in chunk order, and write_rows pairs the
    // two by index.
    return std::move(*vectors);
  } catch (const std::exception& e) {
    log_line("rag_local", std::string("embed task join lỗi: ") + e.what());
    return {};
  }
}

// Removes the chunks of a document with their full-text rows and vectors; the rowids of the vectors go to `removed`
// when given.
Status delete_chunk_rows(db::Connection& conn, const std::string& document_id, std::vector<int64_t>* removed) {
  // The rowids have to be read before the deletes below, after which nothing links them to the
  // document.
  if (removed) {
    auto rows = conn.prepare(
        "SELECT rowid FROM chunk_embeddings WHERE chunk_id IN (SELECT chunk_id FROM chunks WHERE document_id = ?)");
    if (!rows) return rows.err();
    if (auto st = rows->bind(1, document_id); !st) return st;
    for (;;) {
      auto more = rows->step();
      if (!more) return more.err();
      if (!*more) break;
      removed->push_back(rows->column_int64(0));
    }
  }
  // The chunks go last because the other two deletes find their chunk ids through that table; with
  // chunks emptied first, their rows would stay behind as orphans.
  for (const char* sql :
       {"DELETE FROM chunk_search WHERE chunk_id IN (SELECT chunk_id FROM chunks WHERE document_id = ?)",
        "DELETE FROM chunk_embeddings WHERE chunk_id IN "
        "(SELECT chunk_id FROM chunks WHERE document_id = ?)",
        "DELETE FROM chunks WHERE document_id = ?"}) {
    if (auto st = conn.execute(sql, document_id); !st) return st;
  }
  return {};
}

// The document's row: inserted, or, when it exists, replaced by these values (`replace`) or left as it is.
Status write_document_row(db::Connection& conn, const std::string& document_id, const std::string& title,
                          const fs::path& stored_path, const documents::DocumentExtract& extract,
                          const std::optional<std::string>& mime_type, const std::string& file_hash,
                          const std::string& updated_at, bool replace) {
  // `excluded` is the row the insert tried to write, so the update takes the new values without
  // binding them twice. With NOTHING, an existing row keeps its title, hash and every other
  // column.
  const std::string sql =
      std::string(
          "INSERT INTO documents (document_id, title, local_path, mime_type, file_hash, parser, "
          "parser_version, ocr_model, processing_version, avg_confidence, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?) ON CONFLICT(document_id) DO ") +
      (replace ? "UPDATE SET title = excluded.title, local_path = excluded.local_path, "
                 "mime_type = excluded.mime_type, file_hash = excluded.file_hash, parser = excluded.parser, "
                 "parser_version = excluded.parser_version, ocr_model = excluded.ocr_model, "
                 "processing_version = excluded.processing_version, avg_confidence = excluded.avg_confidence, "
                 "updated_at = excluded.updated_at"
               : "NOTHING");
  return conn.execute(sql, document_id, title, stored_path.string(), mime_type, file_hash, extract.parser,
                      extract.parser_version, extract.ocr_model, extract.confidence, updated_at);
}

Status write_rows(db::Connection& conn, const std::string& document_id, const std::string& title,
                  const fs::path& stored_path, const documents::DocumentExtract& extract,
                  const std::optional<std::string>& mime_type, const std::string& file_hash,
                  const std::string& updated_at, const std::vector<DocumentChunk>& chunks,
                  const std::vector<std::vector<float>>& vectors, VectorChange& change) {
  // An immediate transaction takes the write lock at once, so no other writer can alter the counts
  // or rows between the first read here and the commit.
  auto tx = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  auto before = count_stored_vectors(conn);
  if (!before) return before.err();
  change.before = *before;
  change.generation_before = read_vector_generation(conn);
  // The documents row is kept here and updated in place by the upsert below.
  if (auto st = delete_document_rows(conn, document_id, false, &change.removed); !st) return st;
  // Must be read between the delete and the inserts: it is the last rowid that holds if no vector
  // is added.
  auto left = count_stored_vectors(conn, /*with_rows=*/false);
  if (!left) return left.err();
  change.last_rowid_left = left->last_rowid;
  if (auto st = write_document_row(conn, document_id, title, stored_path, extract, mime_type, file_hash, updated_at,
                                   /*replace=*/true);
      !st) {
    return st;
  }
  // The three statements are prepared once and reused for all chunks, so each is reset before it
  // is bound again.
  auto chunk_row =
      conn.prepare("INSERT INTO chunks (chunk_id, document_id, page, text, confidence) VALUES (?, ?, ?, ?, ?)");
  auto search_row = conn.prepare("INSERT INTO chunk_search (chunk_id, document_id, content) VALUES (?, ?, ?)");
  auto vector_row = conn.prepare(
      "INSERT INTO chunk_embeddings (chunk_id, document_id, model, dim, embedding) VALUES (?, ?, ?, ?, ?)");
  if (!chunk_row) return chunk_row.err();
  if (!search_row) return search_row.err();
  if (!vector_row) return vector_row.err();
  for (size_t i = 0; i < chunks.size(); ++i) {
    const DocumentChunk& chunk = chunks[i];
    chunk_row->reset();
    if (auto st = chunk_row->bind_all(chunk.chunk_id, document_id, chunk.page, chunk.text, extract.confidence); !st) {
      return st;
    }
    if (auto st = chunk_row->run(); !st) return st;
    search_row->reset();
    if (auto st = search_row->bind_all(chunk.chunk_id, document_id, chunk.text); !st) return st;
    if (auto st = search_row->run(); !st) return st;
    // Without a vector the chunk still has its text and search rows; when embedding gave nothing,
    // this applies to all chunks.
    if (i >= vectors.size()) continue;
    vector_row->reset();
    if (auto st = vector_row->bind_all(chunk.chunk_id, document_id, kEmbeddingModel, kEmbeddingDim); !st) return st;
    // bind_all filled parameters 1 to 4, which leaves the fifth for the blob.
    if (auto st = vector_row->bind_blob(5, vector_blob(vectors[i])); !st) return st;
    if (auto st = vector_row->run(); !st) return st;
    // The rowid must be taken right after the vector's insert, because the next chunk's insert
    // would replace it.
    change.added.push_back({conn.last_insert_rowid(), chunk.chunk_id, document_id, vectors[i]});
  }
  // Worked out from the changes rather than counted again: 50 rows before, 3 removed and 5 added
  // give 52.
  change.after = {
      change.before.rows - static_cast<int64_t>(change.removed.size()) + static_cast<int64_t>(change.added.size()),
      change.added.empty() ? change.last_rowid_left : change.added.back().rowid};
  change.generation_after = read_vector_generation(conn);
  return tx->commit();
}

}  // namespace

void chunk_text(const std::string& document_id, std::string_view text, std::optional<int64_t> page, size_t& counter,
                std::vector<DocumentChunk>& out) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r') clean.push_back(c);
  }
  if (clean.empty()) return;
  // Cutting by character offsets keeps a window from splitting a multi-byte character.
  const std::vector<size_t> at = char_offsets(clean);
  const size_t length = at.size() - 1;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(start + kChunkChars, length);
    // For 2000 characters the windows are 0-900, 780-1680 and 1560-2000.
    const std::string_view window(clean.data() + at[start], at[end] - at[start]);
    if (!trim_unicode_space(window).empty()) {
      out.push_back({document_id + "-c" + std::to_string(counter), page, std::string(window)});
      ++counter;
    }
    // The end test stops the loop at the window that reaches the end; stepping back from there
    // would repeat the tail forever. The counter passes 400 once chunk number 400 is stored.
    if (end >= length || counter > kMaxChunkNumber) return;
    // Here the window was a full one, so end is at least 900 and start moves on by 780 each time.
    start = end > kChunkOverlapChars ? end - kChunkOverlapChars : 0;
  }
}

std::vector<DocumentChunk> chunk_document(const std::string& document_id, const documents::DocumentExtract& extract) {
  std::vector<DocumentChunk> chunks;
  // One counter runs across all pages, which keeps chunk ids unique within the document, while no
  // chunk spans two pages.
  size_t counter = 0;
  if (extract.pages.empty()) {
    chunk_text(document_id, extract.text, std::nullopt, counter, chunks);
    return chunks;
  }
  for (const documents::DocumentPage& page : extract.pages) {
    chunk_text(document_id, page.text, static_cast<int64_t>(page.page), counter, chunks);
    // chunk_text checks the counter only after taking a window, so without this break each further
    // page with text would add one more chunk.
    if (counter > kMaxChunkNumber) break;
  }
  return chunks;
}

Status delete_document_rows(db::Connection& conn, const std::string& document_id, bool with_document,
                            std::vector<int64_t>* removed_vectors) {
  // The full-text table cannot look rows up by chunk id, so its delete reads the whole table: skipped when the
  // document has no chunks (a new document), which it would find nothing for anyway.
  auto has_chunks = conn.prepare("SELECT 1 FROM chunks WHERE document_id = ? LIMIT 1");
  if (!has_chunks) return has_chunks.err();
  if (auto st = has_chunks->bind(1, document_id); !st) return st;
  auto found = has_chunks->step();
  if (!found) return found.err();
  const bool any = *found;
  // Ends the read before rows of the same table are deleted on this connection.
  has_chunks->reset();
  if (any) {
    if (auto st = delete_chunk_rows(conn, document_id, removed_vectors); !st) return st;
  }
  if (with_document) return conn.execute("DELETE FROM documents WHERE document_id = ?", document_id);
  return {};
}

Result<IndexedDocument> index_local_document(const AssistantEnv& env, const std::string& document_id,
                                             const std::string& title, const fs::path& stored_path,
                                             const documents::DocumentExtract& extract,
                                             const std::optional<std::string>& mime_type) {
  const RagWorkspace ws = rag_workspace(env.data_dir);
  if (auto made = create_private_folders(ws.extracted_dir); !made) return made.err();
  IndexedDocument out{extract.text, index_summary(extract)};
  if (auto st = write_file_atomic(ws.extracted_dir / (document_id + ".md"), documents::extract_to_markdown(extract));
      !st) {
    return st.err();
  }
  // Decided before the index is opened; the Markdown copy is written either way.
  const bool poor = !documents::has_enough_text(extract);
  if (poor) out.summary["warning"] = kPoorTextWarning;

  auto pool = docs_index_pool(env.index_pools.get(), ws.docs_index_db);
  if (!pool) return pool.err();
  if (auto st = rag_local_schema(**pool); !st) return st.err();
  const std::string file_hash = run_blocking(env.runtime, [&] { return file_sha256_hex(stored_path); });
  const std::string updated_at = rag_now_text(env.clock);
  if (poor) {
    // Nothing to search in, but the document keeps its name: a row only where there is none.
    auto conn = (*pool)->acquire();
    if (!conn) return conn.err();
    if (auto st = write_document_row(**conn, document_id, title, stored_path, extract, mime_type, file_hash, updated_at,
                                     /*replace=*/false);
        !st) {
      return st.err();
    }
    return out;
  }
  // Chunking and embedding finish before a connection is acquired, so the slow work holds neither
  // a connection nor the write lock.
  const std::vector<DocumentChunk> chunks = chunk_document(document_id, extract);
  const std::vector<std::vector<float>> vectors = chunk_vectors(env, chunks);

  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();
  // One transaction: a failure or a crash leaves the document's earlier rows whole, never half of each.
  VectorChange change;
  if (auto st = write_rows(**conn, document_id, title, stored_path, extract, mime_type, file_hash, updated_at, chunks,
                           vectors, change);
      !st) {
    return st.err();
  }
  // The copy of the vectors in memory takes this document's own; the others are not read again.
  if (!change.removed.empty() || !change.added.empty()) stored_vectors_written(ws.docs_index_db, std::move(change));
  // Reached only after the commit, so `indexed` is true even when no vectors were stored.
  out.summary["indexed"] = true;
  out.summary["chunk_count"] = chunks.size();
  return out;
}

}  // namespace sokara::assistant
