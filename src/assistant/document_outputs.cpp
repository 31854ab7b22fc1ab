/*
 * Runs the assistant's commands on documents already stored on this machine: find the stored file
 * by its trimmed id, pass it to extraction, the invoice reader or a workbook exporter, and wrap
 * the outcome in an ApiReply. Failures leave in two ways: a returned Err rejects the call, while
 * ApiReply::failure is a successful Result holding a failure envelope, used for input such as a
 * blank id or a refused destination. Both exports judge the destination before looking up any
 * document, and write to the path that check returned.
 */
#include "assistant/document_outputs.h"

#include <algorithm>

#include "assistant/document_files.h"
#include "assistant/document_import.h"
#include "assistant/indexing.h"
#include "assistant/local_documents.h"
#include "assistant/ocr_gateway.h"
#include "assistant/workspace.h"
#include "core/save_target.h"
#include "core/task_pool.h"
#include "core/utf8.h"
#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "documents/text_extraction.h"
#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/invoice_render.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& text) { return std::string(trim_unicode_space(text)); }

// The workspace prepared, then the stored file of the (trimmed) id: rejected when the lookup fails or finds none.
Result<fs::path> stored_file(const AssistantEnv& env, const std::string& id) {
  // Commands that check their input before the lookup also call rag_context themselves, so on
  // those paths it runs twice.
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  auto path = local_doc_path(rag_workspace(env.data_dir), id, env.index_pools.get());
  if (!path) return path.err();
  // The lookup answers on two levels: a failed Result is a lookup error, an empty optional inside
  // a good one means no file is stored for the id.
  if (!*path) return Err::not_found("Không tìm thấy file trên máy cho " + id);
  return fs::path(**path);
}

// The MIME type the reindex gives the gateway and the index: the types of its own short list only.
std::optional<std::string> reindex_mime_type(const std::string& extension) {
  // The comparison is exact, so the extension must be lower case: "png" gets its type, while
  // "webp" gets nullopt whatever mime_type_of would say of it.
  for (const char* known : {"pdf", "docx", "png", "jpg", "jpeg"}) {
    if (extension == known) return mime_type_of(extension);
  }
  return std::nullopt;
}

}  // namespace

Result<records::ApiReply<RagReindexReport>> rag_reindex_local_document(const AssistantEnv& env,
                                                                       const RagReindexDocumentParams& params) {
  // The same trimmed id serves the lookup, the title, the index and the report, so stray spaces
  // cannot split one document into two.
  const std::string id = trimmed(params.doc_id);
  auto path = stored_file(env, id);
  if (!path) return path.err();
  const std::string extension = file_extension(*path).value_or("bin");
  // The document keeps the name the import gave it (the user's file name); the stored copy is named by its id.
  auto kept = local_doc_title(rag_workspace(env.data_dir), id, env.index_pools.get());
  if (!kept) return kept.err();
  // The title falls back to the file's stem only when none was kept; a kept but empty title skips
  // the stem and becomes the id.
  std::string title = kept->value_or(file_stem_text(*path));
  if (title.empty()) title = id;
  // The gateway is given this stored name; the title, which may be the user's own file name, goes
  // to the index instead.
  std::string file_name = file_name_text(*path);
  if (file_name.empty()) file_name = "document";
  const std::optional<std::string> mime_type = reindex_mime_type(extension);

  // A placeholder error: both branches below overwrite it before it is read.
  Result<documents::DocumentExtract> extract = Err::failed("");
  // An absent force_local_extract counts as false, so a png goes to the gateway by default, and a
  // docx is read locally either way.
  if (params.force_local_extract.value_or(false) || !is_image_ext(extension)) {
    extract = extract_in_background(env, *path, extension);
    if (!extract) return extract.err();
  } else {
    extract = ocr_gateway_job(env, *path, file_name, mime_type, params.ocr_provider);
    if (!extract) {
      // Copied out first because the next assignment replaces the gateway's error, which the
      // combined message needs if the local reading fails too.
      const std::string gateway_error = extract.error();
      extract = extract_in_background(env, *path, extension);
      if (!extract)
        return Err::failed("OCR gateway lỗi (" + gateway_error + "); đọc chữ trên máy cũng lỗi: " + extract.error());
    }
  }
  auto indexed = index_local_document(env, id, title, *path, *extract, mime_type);
  if (!indexed) return indexed.err();
  // The summary is moved out, so `indexed` must not be read for it afterwards. By now indexing has
  // run: a summary that does not fit the record rejects the call without undoing that.
  Json summary = std::move(indexed->summary);
  summary["doc_id"] = id;
  auto report = records::read_typed<RagReindexReport>(summary);
  if (!report) return report.err();
  // Text too poor to index is still an ok reply; only `indexed` and the message tell the two
  // apart.
  return records::api_ok_record(
      *report, report->indexed ? "Đã đọc lại và lập chỉ mục tài liệu" : "Đã đọc lại nhưng chưa đủ chữ để lập chỉ mục");
}

Result<records::ApiReply<std::string>> rag_extract_local_document_markdown(const AssistantEnv& env,
                                                                           const std::string& doc_id) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const std::string id = trimmed(doc_id);
  if (id.empty()) return records::ApiReply<std::string>::failure(Err::invalid_input("Thiếu mã tài liệu"));
  auto path = stored_file(env, id);
  if (!path) return path.err();
  // Extraction here is local even for images, and a file without an extension is passed on with an
  // empty one.
  auto extract = extract_in_background(env, *path, file_extension(*path).value_or(""));
  if (!extract) return extract.err();
  return records::api_ok_record(documents::extract_to_markdown(*extract));
}

Result<records::ApiReply<einvoice_xml::ParsedInvoice>> rag_parse_local_invoice_xml(const AssistantEnv& env,
                                                                                   const std::string& doc_id) {
  // A blank id has no envelope of its own here; it goes to the lookup like any other, and a miss
  // rejects the call.
  auto path = stored_file(env, trimmed(doc_id));
  if (!path) return path.err();
  if (file_extension(*path).value_or("") != "xml") {
    return records::ApiReply<einvoice_xml::ParsedInvoice>::failure(
        Err::invalid_input("Tài liệu đã chọn không phải XML"));
  }
  auto invoice = run_blocking(env.runtime, [&]() -> Result<einvoice_xml::ParsedInvoice> {
    // The lookup yields only a path, so the job checks what stands there just before opening it; a
    // named pipe, for instance, could block the reader.
    if (!is_regular_file_at(*path)) return Err::invalid_input(kNotRegularFileText + path->string());
    return einvoice_xml::parse_invoice_xml(*path);
  });
  if (!invoice) return invoice.err();
  return records::api_ok_record(*invoice);
}

Result<records::ApiReply<SavedWorkbook>> rag_export_local_document_excel(const AssistantEnv& env,
                                                                         const RagExportDocumentExcelParams& params) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const std::string id = trimmed(params.doc_id);
  const std::string destination = trimmed(params.destination_path);
  if (id.empty() || destination.empty()) {
    return records::ApiReply<SavedWorkbook>::failure(Err::invalid_input("Thiếu tài liệu hoặc đường dẫn lưu Excel"));
  }
  // Judged before the document is looked up, so a refused destination is reported even when the id
  // is unknown.
  auto target = check_save_target(destination, SaveRule{env.save_choices.get(), kWorkbookSignature});
  if (!target) return records::ApiReply<SavedWorkbook>::failure(target.err());
  auto path = stored_file(env, id);
  if (!path) return path.err();
  const std::string extension = file_extension(*path).value_or("");
  auto written = run_blocking(env.runtime, [&]() -> Status {
    if (!is_regular_file_at(*path)) return Err::invalid_input(kNotRegularFileText + path->string());
    return documents::export_document_excel(*path, extension, target->path, env.ocr);
  });
  // Once the destination has been accepted, a failed read or write rejects the call instead of
  // giving an envelope.
  if (!written) return written.err();
  return records::api_ok_record(SavedWorkbook{.path = target->path.string()}, "Đã xuất nội dung tài liệu ra Excel");
}

Result<records::ApiReply<InvoiceDocumentsExport>> rag_export_invoice_documents_excel(
    const AssistantEnv& env, const RagExportInvoiceDocumentsParams& params) {
  if (auto st = rag_context(env.data_dir, env.clock); !st) return st.err();
  const std::string destination = trimmed(params.destination_path);
  std::vector<std::string> ids;
  for (const std::string& given : params.doc_ids) {
    std::string id = trimmed(given);
    // Ids are compared after trimming and keep the order of their first appearance: " b", "a", "",
    // "b" becomes "b", "a".
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  }
  if (ids.empty() || destination.empty()) {
    return records::ApiReply<InvoiceDocumentsExport>::failure(
        Err::invalid_input("Hãy chọn ít nhất một PDF và đường dẫn lưu Excel"));
  }
  auto target = check_save_target(destination, SaveRule{env.save_choices.get(), kWorkbookSignature});
  if (!target) return records::ApiReply<InvoiceDocumentsExport>::failure(target.err());
  const RagWorkspace ws = rag_workspace(env.data_dir);
  std::vector<documents::InvoiceDocumentRef> selected;
  for (const std::string& id : ids) {
    auto path = local_doc_path(ws, id, env.index_pools.get());
    if (!path) return path.err();
    // An id without a stored file is left out and the others go on; a lookup error ends the whole
    // export.
    if (!*path) continue;
    // The name the user knows, not the stored copy's "doc_…" name.
    auto name = document_name(ws, id, **path, env.index_pools.get());
    if (!name) return name.err();
    selected.push_back({id, name->empty() ? id : *name, fs::path(**path)});
  }
  // Reached only when none of the ids has a stored file, since one found document is enough to go
  // on.
  if (selected.empty()) {
    return records::ApiReply<InvoiceDocumentsExport>::failure(
        Err::not_found("Không tìm thấy các PDF đã chọn trong dữ liệu trên máy"));
  }
  auto result = run_blocking(
      env.runtime, [&] { return documents::export_invoice_documents_excel(selected, target->path, env.ocr); });
  if (!result) return result.err();
  // With 3 invoices, 12 lines and 1 duplicate this reads "Đã xuất 3 hóa đơn, 12 dòng hàng hóa, 1
  // bản trùng". Refused documents are not in the message, only in failed_count and warnings.
  std::string message = "Đã xuất " + std::to_string(result->exported_invoice_count) + " hóa đơn, " +
                        std::to_string(result->item_count) + " dòng hàng hóa";
  if (result->duplicate_count != 0) message += ", " + std::to_string(result->duplicate_count) + " bản trùng";
  return records::api_ok_record(InvoiceDocumentsExport{.duplicate_count = result->duplicate_count,
                                                       .exported_invoice_count = result->exported_invoice_count,
                                                       .failed_count = result->failed_count,
                                                       .item_count = result->item_count,
                                                       .path = target->path.string(),
                                                       .selected_count = result->selected_count,
                                                       .warnings = result->warnings},
                                message);
}

}  // namespace sokara::assistant
