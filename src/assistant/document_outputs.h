// What the front end does with a stored document: index it again (OCR for images, local extraction otherwise or
// when the gateway fails), show it as Markdown, read it as an e-invoice XML with its signature verdicts, and export
// it, or a selection of invoice documents, to an Excel workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/env.h"
#include "assistant/records.h"
#include "core/result.h"
#include "einvoice_xml/parsed_invoice.h"
#include "records/fields.h"

namespace sokara::assistant {

// `rag_reindex_local_document` (keys in byte order): how the text was read and whether it was indexed; `warning`
// only when the text was too poor to index.
struct RagReindexReport {
  std::optional<double> avg_confidence{};
  uint64_t chunk_count = 0;
  std::string doc_id{};
  bool indexed = false;
  std::optional<std::string> ocr_model{};
  uint64_t page_count = 0;
  std::string parser{};
  bool used_ocr = false;
  std::optional<std::string> warning{};
  static constexpr const char* kRecordName = "RagReindexReport";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = RagReindexReport;
    return std::make_tuple(field("avg_confidence", &R::avg_confidence), field("chunk_count", &R::chunk_count),
                           field("doc_id", &R::doc_id), field("indexed", &R::indexed),
                           field("ocr_model", &R::ocr_model), field("page_count", &R::page_count),
                           field("parser", &R::parser), field("used_ocr", &R::used_ocr),
                           field("warning", &R::warning).omitted_when_none());
  }
};

// `rag_export_local_document_excel`: where the workbook was written.
struct SavedWorkbook {
  std::string path{};
  static constexpr const char* kRecordName = "SavedWorkbook";
  static auto fields() { return std::make_tuple(records::field("path", &SavedWorkbook::path)); }
};

// `rag_export_invoice_documents_excel` (keys in byte order): the export's counts, its workbook and the documents it
// refused, one "{name}: {reason}" each.
struct InvoiceDocumentsExport {
  uint64_t duplicate_count = 0;
  uint64_t exported_invoice_count = 0;
  uint64_t failed_count = 0;
  uint64_t item_count = 0;
  std::string path{};
  uint64_t selected_count = 0;
  std::vector<std::string> warnings{};
  static constexpr const char* kRecordName = "InvoiceDocumentsExport";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using E = InvoiceDocumentsExport;
    return std::make_tuple(
        field("duplicate_count", &E::duplicate_count), field("exported_invoice_count", &E::exported_invoice_count),
        field("failed_count", &E::failed_count), field("item_count", &E::item_count), field("path", &E::path),
        field("selected_count", &E::selected_count), field("warnings", &E::warnings));
  }
};

// `rag_reindex_local_document`: the index report with `doc_id`, "Đã đọc lại và lập chỉ mục tài liệu" or "Đã đọc lại
// nhưng chưa đủ chữ để lập chỉ mục". Rejects when the document has no stored file or cannot be read or indexed.
Result<records::ApiReply<RagReindexReport>> rag_reindex_local_document(const AssistantEnv& env,
                                                                       const RagReindexDocumentParams& params);

// `rag_extract_local_document_markdown`: the Markdown of the stored file; "Thiếu mã tài liệu" for a blank id.
Result<records::ApiReply<std::string>> rag_extract_local_document_markdown(const AssistantEnv& env,
                                                                           const std::string& doc_id);

// `rag_parse_local_invoice_xml`: the e-invoice read and verified; "Tài liệu đã chọn không phải XML" unless the stored
// file's extension is xml (in any case).
Result<records::ApiReply<einvoice_xml::ParsedInvoice>> rag_parse_local_invoice_xml(const AssistantEnv& env,
                                                                                   const std::string& doc_id);

// `rag_export_local_document_excel`: the document's workbook at the destination, {"path": the path written}. The
// destination is judged by check_save_target (core/save_target.h) with the save dialog's choices of `env` before
// anything is read; a refused one is the failure envelope.
Result<records::ApiReply<SavedWorkbook>> rag_export_local_document_excel(const AssistantEnv& env,
                                                                         const RagExportDocumentExcelParams& params);

// `rag_export_invoice_documents_excel`: the selected invoice documents (blank and repeated ids dropped) in one
// workbook, with the counts of what was exported and the path written; the destination is judged as above.
Result<records::ApiReply<InvoiceDocumentsExport>> rag_export_invoice_documents_excel(
    const AssistantEnv& env, const RagExportInvoiceDocumentsParams& params);

}  // namespace sokara::assistant
