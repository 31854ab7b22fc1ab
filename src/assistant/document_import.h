// `rag_import_local_document`: one file of the user brought into the assistant. The file (a regular file only, never
// a private file of the back end nor one below /proc, /sys or /dev) is
// copied into docs/files under a new document id, its text read by the backend's OCR gateway (images) or by local
// extraction (everything else, and images when the gateway fails), indexed locally, and its metadata registered
// with the backend. Every outcome after the copy is a success that says how far the import got.
#pragma once

#include <string>

#include "assistant/env.h"
#include "assistant/records.h"
#include "core/result.h"
#include "documents/document_extract.h"
#include "records/api_response.h"

namespace sokara::assistant {

// A new document id: "doc_", the UTC time as YYYYmmdd_HHMMSS, "_" and the first 8 hexadecimal digits of a random
// UUID.
Result<std::string> new_document_id(const Clock& clock);

// Local extraction of a stored file by its lower-case extension, on the blocking pool.
Result<documents::DocumentExtract> extract_in_background(const AssistantEnv& env, const std::filesystem::path& path,
                                                         const std::string& extension);

// The import. Rejects the call (an error) only when the workspace cannot be prepared, the source is missing or not
// a regular file ("File không tồn tại"), is refused by check_import_source (a private file of the back end or one
// of the kernel's), the copy fails, or the index cannot be written.
Result<records::ApiResponse> import_local_document(const AssistantEnv& env, const RagImportDocumentParams& params);

}  // namespace sokara::assistant
