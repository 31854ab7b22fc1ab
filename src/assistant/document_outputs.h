// What the front end does with a stored document: index it again (OCR for images, local extraction otherwise or
// when the gateway fails), show it as Markdown, read it as an e-invoice XML with its signature verdicts, and export
// it, or a selection of invoice documents, to an Excel workbook.
#pragma once

#include <string>
#include <vector>

#include "assistant/env.h"
#include "assistant/records.h"
#include "core/result.h"
#include "records/api_response.h"

namespace sokara::assistant {

// `rag_reindex_local_document`: the index report with `doc_id`, "Đã re-OCR/extract và index FTS" or "Reindex xong
// nhưng chưa đủ chữ để FTS". Rejects when the document has no stored file or cannot be read or indexed.
Result<records::ApiResponse> rag_reindex_local_document(const AssistantEnv& env,
                                                        const RagReindexDocumentParams& params);

// `rag_extract_local_document_markdown`: the Markdown of the stored file; "Thiếu mã tài liệu" for a blank id.
Result<records::ApiResponse> rag_extract_local_document_markdown(const AssistantEnv& env, const std::string& doc_id);

// `rag_parse_local_invoice_xml`: the e-invoice read and verified; "Tài liệu đã chọn không phải XML" unless the stored
// file's extension is xml (in any case).
Result<records::ApiResponse> rag_parse_local_invoice_xml(const AssistantEnv& env, const std::string& doc_id);

// `rag_export_local_document_excel`: the document's workbook at the destination, {"path": the path written}. The
// destination is judged by check_save_target (core/save_target.h) with the save dialog's choices of `env` before
// anything is read; a refused one is the failure envelope.
Result<records::ApiResponse> rag_export_local_document_excel(const AssistantEnv& env,
                                                             const RagExportDocumentExcelParams& params);

// `rag_export_invoice_documents_excel`: the selected invoice documents (blank and repeated ids dropped) in one
// workbook, with the counts of what was exported and the path written; the destination is judged as above.
Result<records::ApiResponse> rag_export_invoice_documents_excel(const AssistantEnv& env,
                                                                const RagExportInvoiceDocumentsParams& params);

}  // namespace sokara::assistant
