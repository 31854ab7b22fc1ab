// `rag_import_local_document`: one file of the user brought into the assistant. The file (one the user gave in this
// run's open dialog or dropped on the window; a regular file only, never a private file of the back end nor one
// below /proc, /sys or /dev) is copied into docs/files under a new document id (mode 0600), its text read by the
// backend's OCR gateway (images) or by local extraction (everything else, and images when the gateway fails), indexed
// locally, and its metadata registered with the backend. What the backend is told of the document follows the privacy
// mode, as a question's passages do: under "strict_local" neither the name nor the path nor the text, under
// "private_mask" (the default) the name and text with long digit runs masked and no path, under any other mode
// ("cloud") all of them; outside "cloud" the OCR gateway gets the stored copy's name (the document id) with the
// image, never the user's file name. Every outcome after the copy is a success that says how far the import got.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "assistant/env.h"
#include "assistant/records.h"
#include "core/result.h"
#include "documents/document_extract.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::assistant {

// A new document id: "doc_", the UTC time as YYYYmmdd_HHMMSS, "_" and the first 8 hexadecimal digits of a random
// UUID.
Result<std::string> new_document_id(const Clock& clock);

// Local extraction of a stored file by its lower-case extension, on the blocking pool.
Result<documents::DocumentExtract> extract_in_background(const AssistantEnv& env, const std::filesystem::path& path,
                                                         const std::string& extension);

// The extraction summary of an import, as the import built it (the index summary and how the text was read): the
// keys the assistant page reads are declared, the others (parser, OCR details, the toolchain) pass through.
struct RagImportExtractMeta {
  std::optional<uint64_t> chunk_count{};
  std::optional<std::string> error{};
  std::optional<bool> indexed{};
  std::optional<std::string> ocr_gateway_error{};
  std::optional<std::string> source{};
  std::optional<std::string> warning{};
  records::OtherKeys other_keys{};
  static constexpr const char* kRecordName = "RagImportExtractMeta";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &RagImportExtractMeta::other_keys;
  static auto fields() {
    using records::field;
    using M = RagImportExtractMeta;
    return std::make_tuple(
        field("chunk_count", &M::chunk_count).omitted_when_none(), field("error", &M::error).omitted_when_none(),
        field("indexed", &M::indexed).omitted_when_none(),
        field("ocr_gateway_error", &M::ocr_gateway_error).omitted_when_none(),
        field("source", &M::source).omitted_when_none(), field("warning", &M::warning).omitted_when_none());
  }
};

// What an import answers: the backend's registration reply relayed (records::read_relayed) with the local id,
// title and path wherever it lacks a non-empty text there, and the extraction summary; when the registration
// failed, `registered` false and its `error`. Every other key of the backend's reply passes through unchanged.
struct RagImportedDocument {
  std::optional<std::string> doc_id{};
  std::optional<std::string> error{};
  std::optional<RagImportExtractMeta> extract_meta{};
  std::optional<std::string> local_path{};
  std::optional<bool> registered{};
  std::optional<std::string> title{};
  records::OtherKeys other_keys{};
  static constexpr const char* kRecordName = "RagImportedDocument";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &RagImportedDocument::other_keys;
  static auto fields() {
    using records::field;
    using D = RagImportedDocument;
    return std::make_tuple(
        field("doc_id", &D::doc_id).omitted_when_none(), field("error", &D::error).omitted_when_none(),
        field("extract_meta", &D::extract_meta).omitted_when_none(),
        field("local_path", &D::local_path).omitted_when_none(),
        field("registered", &D::registered).omitted_when_none(), field("title", &D::title).omitted_when_none());
  }
};

// What a source path the user did not give answers, after "Không nhập được {path}: ".
inline constexpr const char* kNotChosenText =
    "chỉ nhập được file bạn đã chọn trong hộp thoại mở file hoặc kéo thả vào cửa sổ";

// The import. Rejects the call (an error) only when the workspace cannot be prepared, the source was not given by
// the user (kNotChosenText), is missing ("File không tồn tại") or not a regular file, is refused by
// check_import_source before it is opened (a private file of the back end under any name, or one of the kernel's),
// the copy fails, or the index cannot be written.
Result<records::ApiReply<RagImportedDocument>> import_local_document(const AssistantEnv& env,
                                                                     const RagImportDocumentParams& params);

}  // namespace sokara::assistant
