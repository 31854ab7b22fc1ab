// Several invoice documents (PDF invoices read from their text, e-invoice XML files read and verified) gathered
// into one workbook: a list of the invoices with their facts, verification, warnings and duplicates, and a sheet of
// all their goods lines. Blocking: callers run it on a blocking thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "documents/ocr.h"
#include "records/fields.h"

namespace sokara::documents {

// One selected document: its id, the name shown for it, and the path of its stored file.
struct InvoiceDocumentRef {
  std::string doc_id;
  std::string name;
  std::filesystem::path path;
};

struct RagExportInvoiceDocumentsResult {
  std::uint64_t selected_count = 0;
  std::uint64_t exported_invoice_count = 0;
  std::uint64_t item_count = 0;
  std::uint64_t failed_count = 0;
  std::uint64_t duplicate_count = 0;
  std::vector<std::string> warnings;  // "{name}: {reason}" per rejected document
  static constexpr const char* kRecordName = "RagExportInvoiceDocumentsResult";
  static auto fields() {
    using R = RagExportInvoiceDocumentsResult;
    return std::make_tuple(
        records::field("selected_count", &R::selected_count),
        records::field("exported_invoice_count", &R::exported_invoice_count),
        records::field("item_count", &R::item_count), records::field("failed_count", &R::failed_count),
        records::field("duplicate_count", &R::duplicate_count), records::field("warnings", &R::warnings));
  }
};

inline constexpr const char* kNoInvoiceRecognisedMessage = "Không có PDF nào nhận diện được là hóa đơn GTGT";

// Reads every document ("pdf" or "xml" by the lower-cased extension of its stored file's name; others are refused
// with "chỉ hỗ trợ PDF/XML hóa đơn"), marks duplicates, and writes the sheets "Chi tiết hàng hóa" and
// "Danh sách hóa đơn" to `destination`; each row of both ends with the currency of the invoice's amounts ("Đơn vị tiền
// tệ": an XML's DVTTe, the one a PDF prints, empty when it prints none). Fails with kNoInvoiceRecognisedMessage when no
// document is an invoice (nothing is written), or with the workbook writer's or file system's text.
Result<RagExportInvoiceDocumentsResult> export_invoice_documents_excel(const std::vector<InvoiceDocumentRef>& documents,
                                                                       const std::filesystem::path& destination,
                                                                       const OcrSettings& ocr = {});

}  // namespace sokara::documents
