// The local index of one stored document: its Markdown copy in docs/extracted, its row in `documents`, its text cut
// into overlapping chunks of 900 characters (780 apart, at most 401 per document) in `chunks` and the full-text
// table `chunk_search`, and one vector per chunk in `chunk_embeddings` when the local model is available. Indexing
// again replaces everything an earlier indexing of the document left, in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assistant/env.h"
#include "core/json.h"
#include "core/result.h"
#include "db/sqlite.h"
#include "documents/document_extract.h"

namespace sokara::assistant {

inline constexpr size_t kChunkChars = 900;
inline constexpr size_t kChunkOverlapChars = 120;
inline constexpr size_t kMaxChunkNumber = 400;  // numbers run from 0, so a document has at most 401 chunks
inline constexpr const char* kPoorTextWarning = "Extract được ít/không có chữ — chưa index FTS.";
inline constexpr const char* kForceEmbedVariable = "SOKARA_FORCE_EMBED";

struct DocumentChunk {
  std::string chunk_id;  // "{document id}-c{number}"
  std::optional<int64_t> page;
  std::string text;
};

// The chunks of one text (carriage returns removed, counted in characters): windows of 900 characters, each
// starting 120 before the end of the one before; a blank window is skipped without taking a number. `counter` is
// the document's running chunk number; no window starts once it is above 400.
void chunk_text(const std::string& document_id, std::string_view text, std::optional<int64_t> page, size_t& counter,
                std::vector<DocumentChunk>& out);

// The chunks of a whole extract: its whole text without pages, else page by page until the counter passes 400.
std::vector<DocumentChunk> chunk_document(const std::string& document_id, const documents::DocumentExtract& extract);

// What indexing gives: the extract's whole text, and the summary (`indexed`, `chunk_count`, `parser`, `used_ocr`,
// `avg_confidence`, `page_count`, `ocr_model`, and `warning` when the text was too poor to index).
struct IndexedDocument {
  std::string text;
  Json summary;
};

// Writes the Markdown copy, then, when the extract holds enough text, replaces the document's rows: the documents
// row (inserted or updated), its chunks, their full-text rows, and their vectors when the model is on disk or
// SOKARA_FORCE_EMBED is "1" (a failed embedding is logged and leaves the vectors out). A poor text leaves the
// index as it was, except that a document the index does not know yet gets its documents row (its name, path and
// hash, no chunks), so that it keeps the name the user gave it. The error is the file system's or the store's text;
// a failed write changes no row.
Result<IndexedDocument> index_local_document(const AssistantEnv& env, const std::string& document_id,
                                             const std::string& title, const std::filesystem::path& stored_path,
                                             const documents::DocumentExtract& extract,
                                             const std::optional<std::string>& mime_type);

// Removes the document's chunks, full-text rows and vectors (and its documents row when `with_document`) through
// `conn`, inside the caller's transaction; the rowids of the vectors removed go to `removed_vectors` when given.
Status delete_document_rows(db::Connection& conn, const std::string& document_id, bool with_document,
                            std::vector<int64_t>* removed_vectors = nullptr);

}  // namespace sokara::assistant
