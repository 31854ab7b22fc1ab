#include "assistant/commands.h"

#include "assistant/chat_commands.h"
#include "assistant/records.h"
#include "assistant/service_commands.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "documents/ocr.h"
#include "embedding/commands.h"

namespace sokara::assistant {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

namespace {

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

struct SessionIdArgs {
  std::string sessionId;
  static auto fields() { return std::make_tuple(field("sessionId", &SessionIdArgs::sessionId)); }
};

// Whether the local OCR programs run, with a hint for the user. The probes only wait on the programs, so they run on
// the command's own task.
records::ApiResponse rag_ocr_toolchain_status(CommandContext&, const NoArgs&) {
  return records::api_ok_free(documents::ocr_toolchain_status());
}

struct RagSetActiveCompanyArgs {
  std::optional<std::string> mst;
  static auto fields() { return std::make_tuple(field("mst", &RagSetActiveCompanyArgs::mst)); }
};

struct RagDailyUpdatesArgs {
  std::optional<std::string> date;
  std::optional<uint32_t> page;
  std::optional<uint32_t> size;
  static auto fields() {
    return std::make_tuple(field("date", &RagDailyUpdatesArgs::date), field("page", &RagDailyUpdatesArgs::page),
                           field("size", &RagDailyUpdatesArgs::size));
  }
};

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      pending("rag_ask", {record_arg<RagQueryParams>("params")}),
      pending("rag_ask_stream", {record_arg<RagQueryParams>("params")}),
      command<ParamsArgs<RagCreateSessionParams>>(
          "rag_create_chat_session",
          [](CommandContext& ctx, const ParamsArgs<RagCreateSessionParams>& a) {
            return rag_create_chat_session(ctx.state->data_dir, system_clock(), a.params.title);
          }),
      command<RagDailyUpdatesArgs>(
          "rag_daily_updates",
          [](CommandContext& ctx, const RagDailyUpdatesArgs& a) {
            return rag_daily_updates(rag_backend(ctx.app.settings), a.date, a.page, a.size);
          },
          State::None),
      command<SessionIdArgs>("rag_delete_chat_session",
                             [](CommandContext& ctx, const SessionIdArgs& a) {
                               return rag_delete_chat_session(ctx.state->data_dir, system_clock(), a.sessionId);
                             }),
      pending("rag_delete_local_document", {record_arg<RagDeleteDocumentParams>("params")}),
      command<NoArgs>("rag_embed_ensure_model",
                      [](CommandContext& ctx, const NoArgs&) {
                        return embedding::rag_embed_ensure_model(embedding::process_embedding_model(ctx.app.settings),
                                                                 ctx.app.runtime, ctx.state->data_dir);
                      }),
      command<NoArgs>("rag_embed_status",
                      [](CommandContext& ctx, const NoArgs&) {
                        return embedding::rag_embed_status(embedding::process_embedding_model(ctx.app.settings),
                                                           ctx.state->data_dir);
                      }),
      pending("rag_export_invoice_documents_excel", {record_arg<RagExportInvoiceDocumentsParams>("params")}),
      pending("rag_export_local_document_excel", {record_arg<RagExportDocumentExcelParams>("params")}),
      pending("rag_extract_local_document_markdown", {arg("docId", text())}),
      pending("rag_health", {}, State::None),
      pending("rag_import_local_document", {record_arg<RagImportDocumentParams>("params")}),
      command<SessionIdArgs>("rag_list_chat_messages",
                             [](CommandContext& ctx, const SessionIdArgs& a) {
                               return rag_list_chat_messages(ctx.state->data_dir, system_clock(), a.sessionId);
                             }),
      command<NoArgs>("rag_list_chat_sessions",
                      [](CommandContext& ctx, const NoArgs&) {
                        return rag_list_chat_sessions(ctx.state->data_dir, system_clock());
                      }),
      pending("rag_list_indexed_documents", {}, State::None),
      pending("rag_list_local_documents", {}),
      pending("rag_ocr_costs", {}, State::None),
      pending("rag_ocr_providers", {}, State::None),
      command<NoArgs>("rag_ocr_toolchain_status", rag_ocr_toolchain_status, State::None),
      pending("rag_open_external_url", {arg("url", text())}, State::None),
      pending("rag_parse_local_invoice_xml", {arg("docId", text())}),
      pending("rag_query", {record_arg<RagQueryParams>("params")}),
      pending("rag_reindex_local_document", {record_arg<RagReindexDocumentParams>("params")}),
      pending("rag_research_ask", {record_arg<ResearchJobParams>("params")}),
      pending("rag_resolve_citation_url", {arg("url", text())}, State::None),
      pending("rag_resolve_local_doc_path", {arg("docId", text())}),
      command<RagSetActiveCompanyArgs>("rag_set_active_company",
                                       [](CommandContext& ctx, const RagSetActiveCompanyArgs& a) {
                                         return rag_set_active_company(*ctx.state, a.mst);
                                       }),
      pending("rag_sync_chat", {}),
  };
}

}  // namespace sokara::assistant
