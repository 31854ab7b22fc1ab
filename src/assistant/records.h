// Argument records of assistant commands, declared once: the reader checks calls against them and the bodies read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::assistant {

using records::date_text;
using records::field;

// `applicable_date` is the question's own: a blank one asks for today's date (retrieval.cpp), any other text goes
// to the service as it came, so it stays a text the command reads. `retry_message_id` asks again a stored question
// of the session `session_id` that has no answer yet (chat_store.h): that question, as stored, is asked and answered
// in place, and no new question is stored.
struct RagQueryParams {
  // build_rag_request trims Unicode white space around it before sending.
  std::string question;
  // Sent as JSON null when absent, so the key is in the request either way.
  std::optional<std::string> mst;
  // build_rag_request does not read this field: it takes the session as an argument of its own, so
  // the caller must pass the settled session there.
  std::optional<std::string> session_id;
  // Also handed to build_rag_request separately. In retrieval an empty list means no restriction,
  // so all documents are searched, not none.
  std::optional<std::vector<std::string>> attached_doc_ids;
  // Absent means true in the request; only an explicit false turns it off.
  std::optional<bool> use_web_fallback;
  // build_rag_request writes false for this key whatever stands here.
  std::optional<bool> save_history;
  std::optional<std::string> applicable_date;
  // Decides in build_rag_request what local text goes out: "strict_local" attaches no passages,
  // "private_mask" attaches them with long digit runs starred out, and any other mode attaches
  // them as stored. A new mode therefore sends unmasked passages unless it is handled there.
  std::optional<std::string> privacy_mode;
  // Absent means true in the request, as with the web fallback.
  std::optional<bool> use_public_legal_corpus;
  // Absent becomes "quick_lookup"; a research job sets "deep_research" itself.
  std::optional<std::string> query_mode;
  std::optional<std::string> retry_message_id;
  static constexpr const char* kRecordName = "RagQueryParams";
  // Ties each argument name to its member, with a rule for the text where one applies. A new
  // member needs its own entry here, and an optional member is what lets a body tell an absent
  // argument from a given one.
  static auto fields() {
    return std::make_tuple(field("question", &RagQueryParams::question, records::question_text()),
                           field("mst", &RagQueryParams::mst, records::tax_code()),
                           field("session_id", &RagQueryParams::session_id, records::number_text()),
                           field("attached_doc_ids", &RagQueryParams::attached_doc_ids),
                           field("use_web_fallback", &RagQueryParams::use_web_fallback),
                           field("save_history", &RagQueryParams::save_history),
                           field("applicable_date", &RagQueryParams::applicable_date, date_text()),
                           field("privacy_mode", &RagQueryParams::privacy_mode, records::code_text()),
                           field("use_public_legal_corpus", &RagQueryParams::use_public_legal_corpus),
                           field("query_mode", &RagQueryParams::query_mode, records::code_text()),
                           field("retry_message_id", &RagQueryParams::retry_message_id, records::number_text()));
  }
};

// `applicable_date` and `retry_message_id` as in RagQueryParams.
struct ResearchJobParams {
  std::string question;
  // Only the wish of the caller: research_job passes it to open_question and from then on uses the
  // session id that comes back.
  std::optional<std::string> session_id;
  // Like the session, this goes through open_question, and the job is built from the list which
  // that returns.
  std::optional<std::vector<std::string>> attached_doc_ids;
  std::optional<std::string> privacy_mode;
  std::optional<std::string> applicable_date;
  std::optional<bool> use_public_legal_corpus;
  std::optional<bool> use_web_fallback;
  std::optional<std::string> mst;
  // Used up by open_question and not copied into the RagQueryParams the job is built from.
  std::optional<std::string> retry_message_id;
  static constexpr const char* kRecordName = "ResearchJobParams";
  // There is no query mode or history switch to declare, because deep_research_params fixes them
  // at "deep_research" and false. An option added here reaches the backend only if that function
  // copies it too.
  static auto fields() {
    return std::make_tuple(field("question", &ResearchJobParams::question, records::question_text()),
                           field("session_id", &ResearchJobParams::session_id, records::number_text()),
                           field("attached_doc_ids", &ResearchJobParams::attached_doc_ids),
                           field("privacy_mode", &ResearchJobParams::privacy_mode, records::code_text()),
                           field("applicable_date", &ResearchJobParams::applicable_date, date_text()),
                           field("use_public_legal_corpus", &ResearchJobParams::use_public_legal_corpus),
                           field("use_web_fallback", &ResearchJobParams::use_web_fallback),
                           field("mst", &ResearchJobParams::mst, records::tax_code()),
                           field("retry_message_id", &ResearchJobParams::retry_message_id, records::number_text()));
  }
};

// A title, when given, is held to the name_text() rule; when absent, the record holds no value,
// which differs from an empty title.
struct RagCreateSessionParams {
  std::optional<std::string> title;
  static constexpr const char* kRecordName = "RagCreateSessionParams";
  static auto fields() { return std::make_tuple(field("title", &RagCreateSessionParams::title, records::name_text())); }
};

// `privacy_mode` is the page's, as a question carries it (retrieval.h): it decides what of the document's name,
// path and text leaves the machine (document_import.h); absent, the workspace's default "private_mask".
struct RagImportDocumentParams {
  // Declared without a text rule, unlike a title or a mode, so this record says nothing about
  // whether the path exists or can be read.
  std::string source_path;
  std::optional<bool> index_private_rag;
  std::optional<std::string> session_id;
  // A provider handed on to ocr_gateway_job is left out of the job request when it is blank.
  std::optional<std::string> ocr_provider;
  std::optional<bool> force_local_extract;
  std::optional<std::string> privacy_mode;
  static constexpr const char* kRecordName = "RagImportDocumentParams";
  static auto fields() {
    return std::make_tuple(field("source_path", &RagImportDocumentParams::source_path),
                           field("index_private_rag", &RagImportDocumentParams::index_private_rag),
                           field("session_id", &RagImportDocumentParams::session_id),
                           field("ocr_provider", &RagImportDocumentParams::ocr_provider),
                           field("force_local_extract", &RagImportDocumentParams::force_local_extract),
                           field("privacy_mode", &RagImportDocumentParams::privacy_mode, records::code_text()));
  }
};

// The document is named by its id alone: no path, session or privacy mode comes with the call, so
// a body that needs one has to find it by the id. The two options have the names and types they
// have in RagImportDocumentParams.
struct RagReindexDocumentParams {
  std::string doc_id;
  std::optional<std::string> ocr_provider;
  std::optional<bool> force_local_extract;
  static constexpr const char* kRecordName = "RagReindexDocumentParams";
  static auto fields() {
    return std::make_tuple(field("doc_id", &RagReindexDocumentParams::doc_id),
                           field("ocr_provider", &RagReindexDocumentParams::ocr_provider),
                           field("force_local_extract", &RagReindexDocumentParams::force_local_extract));
  }
};

// Both members are plain strings, so the record has no way to show one as absent; neither carries
// a rule beyond its type.
struct RagExportDocumentExcelParams {
  std::string doc_id;
  std::string destination_path;
  static constexpr const char* kRecordName = "RagExportDocumentExcelParams";
  static auto fields() {
    return std::make_tuple(field("doc_id", &RagExportDocumentExcelParams::doc_id),
                           field("destination_path", &RagExportDocumentExcelParams::destination_path));
  }
};

// No rule is attached to the list here, so this declaration does not exclude an empty list or the
// same id twice. The whole list shares one destination.
struct RagExportInvoiceDocumentsParams {
  std::vector<std::string> doc_ids;
  std::string destination_path;
  static constexpr const char* kRecordName = "RagExportInvoiceDocumentsParams";
  static auto fields() {
    return std::make_tuple(field("doc_ids", &RagExportInvoiceDocumentsParams::doc_ids),
                           field("destination_path", &RagExportInvoiceDocumentsParams::destination_path));
  }
};

// Takes exactly one id; removing several documents means one call for each.
struct RagDeleteDocumentParams {
  std::string doc_id;
  static constexpr const char* kRecordName = "RagDeleteDocumentParams";
  static auto fields() { return std::make_tuple(field("doc_id", &RagDeleteDocumentParams::doc_id)); }
};

}  // namespace sokara::assistant
