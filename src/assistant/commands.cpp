/*
 * Declares the assistant's commands as a table of names, argument records and bodies. Each entry
 * turns the CommandContext into what its body needs: the assistant's environment, the backend
 * taken from the settings, or the application state. The work itself is done by functions declared
 * elsewhere, so the lambdas here mostly unpack arguments and pass them on. env_command and
 * backend_command shorten the two commonest forms. Entries whose bodies do not use ctx.state are
 * declared with State::None where that applies.
 */
#include "assistant/commands.h"

#include "assistant/ask.h"
#include "assistant/ask_stream.h"
#include "assistant/chat_commands.h"
#include "assistant/chat_sync.h"
#include "assistant/document_import.h"
#include "assistant/document_outputs.h"
#include "assistant/env.h"
#include "assistant/local_documents.h"
#include "assistant/records.h"
#include "assistant/research_job.h"
#include "assistant/service_commands.h"
#include "core/app_handle.h"
#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "documents/ocr.h"
#include "embedding/commands.h"

namespace sokara::assistant {

namespace {

// The key is "sessionId" in the call's arguments, while the chat records in the replies spell it
// "session_id"; the two are separate and must not be aligned by renaming one.
struct SessionIdArgs {
  std::string sessionId;
  static auto fields() { return std::make_tuple(field("sessionId", &SessionIdArgs::sessionId)); }
};

struct DocIdArgs {
  std::string docId;
  static auto fields() { return std::make_tuple(field("docId", &DocIdArgs::docId)); }
};

struct UrlArgs {
  std::string url;
  static auto fields() { return std::make_tuple(field("url", &UrlArgs::url)); }
};

// The streaming ask also takes the front end's id of the stream, which every event of the call carries.
struct RagAskStreamArgs {
  RagQueryParams params;
  // May be absent; it is passed on to rag_ask_streaming as it came, with no id made up here.
  std::optional<std::string> streamId;
  static auto fields() {
    return std::make_tuple(field("params", &RagAskStreamArgs::params), field("streamId", &RagAskStreamArgs::streamId));
  }
};

// Whether the local OCR programs run, with a hint for the user. The probes only wait on the programs, so they run on
// the command's own task.
Result<records::ApiReply<documents::OcrToolchainStatus>> rag_ocr_toolchain_status(CommandContext&, const NoArgs&) {
  // The status arrives in a general form and is read into its typed record first, so a result that
  // does not fit the record becomes an error instead of a reply.
  auto status = records::read_typed<documents::OcrToolchainStatus>(documents::ocr_toolchain_status());
  if (!status) return status.err();
  return records::api_ok_record(*status);
}

// All three may be absent and reach rag_daily_updates that way, so any defaults are chosen there
// and not here. The unsigned types leave no room for a negative page or size.
struct RagDailyUpdatesArgs {
  std::optional<std::string> date;
  std::optional<uint32_t> page;
  std::optional<uint32_t> size;
  static auto fields() {
    return std::make_tuple(field("date", &RagDailyUpdatesArgs::date), field("page", &RagDailyUpdatesArgs::page),
                           field("size", &RagDailyUpdatesArgs::size));
  }
};

using QueryArgs = ParamsArgs<RagQueryParams>;

// Serves both "rag_ask" and "rag_query", so a change here alters the two commands together.
Result<records::ApiReply<RagAnswer>> ask(CommandContext& ctx, const QueryArgs& a) {
  return rag_ask_once(assistant_env(ctx), a.params);
}

// A command whose body takes the assistant's environment and the command's one argument record.
template <class Args, class Body>
CommandEntry env_command(std::string name, Body body) {
  // body is captured by value because the entry is called long after this function has returned; a
  // reference would dangle. The lambda is not mutable, so body must be callable as const. The
  // environment is built anew for each call.
  return command<Args>(std::move(name),
                       [body](CommandContext& ctx, const Args& a) { return body(assistant_env(ctx), a); });
}

// A command whose body needs only the backend's address.
template <class Body>
CommandEntry backend_command(std::string name, Body body) {
  // Declared with State::None, so a body used here must get by with the backend alone. The
  // settings are read when the command is called, not when the table is built.
  return command<NoArgs>(
      std::move(name), [body](CommandContext& ctx, const NoArgs&) { return body(rag_backend(ctx.app.settings)); },
      State::None);
}

}  // namespace

// Builds a new table on each call. The entries are kept in ascending order of name, and the name
// text is what a caller uses, so renaming a C++ function leaves the command unchanged while
// editing the text does not.
std::vector<CommandEntry> commands() {
  return {
      command<QueryArgs>("rag_ask", ask),
      command<RagAskStreamArgs>("rag_ask_stream",
                                [](CommandContext& ctx, const RagAskStreamArgs& a) {
                                  // Takes the same parameters as "rag_ask" plus the stream's id,
                                  // and goes to rag_ask_streaming instead of the shared ask.
                                  return rag_ask_streaming(assistant_env(ctx), a.params, a.streamId);
                                }),
      command<ParamsArgs<RagCreateSessionParams>>("rag_create_chat_session",
                                                  [](CommandContext& ctx, const ParamsArgs<RagCreateSessionParams>& a) {
                                                    // Built once and kept in a local because both its
                                                    // data directory and its clock are needed for the
                                                    // call.
                                                    const AssistantEnv env = assistant_env(ctx);
                                                    return rag_create_chat_session(env.data_dir, env.clock,
                                                                                   a.params.title);
                                                  }),
      command<RagDailyUpdatesArgs>(
          "rag_daily_updates",
          [](CommandContext& ctx, const RagDailyUpdatesArgs& a) {
            // Needs only the backend, hence State::None below, but cannot use backend_command
            // because that form takes no arguments.
            return rag_daily_updates(rag_backend(ctx.app.settings), a.date, a.page, a.size);
          },
          State::None),
      command<SessionIdArgs>("rag_delete_chat_session",
                             [](CommandContext& ctx, const SessionIdArgs& a) {
                               const AssistantEnv env = assistant_env(ctx);
                               // The id is passed untrimmed, since the reply repeats it exactly as
                               // the call gave it; rag_delete_chat_session trims for the lookup
                               // itself.
                               return rag_delete_chat_session(env.data_dir, env.clock, a.sessionId);
                             }),
      env_command<ParamsArgs<RagDeleteDocumentParams>>(
          "rag_delete_local_document",
          [](const AssistantEnv& env, const ParamsArgs<RagDeleteDocumentParams>& a) {
            return rag_delete_local_document(env, a.params.doc_id);
          }),
      command<NoArgs>("rag_embed_ensure_model",
                      [](CommandContext& ctx, const NoArgs&) {
                        // Unlike the status command below, this one is also handed the
                        // application's runtime. It reads ctx.state for the data directory, so it
                        // must not be declared with State::None.
                        return embedding::rag_embed_ensure_model(embedding::process_embedding_model(ctx.app.settings),
                                                                 ctx.app.runtime, ctx.state->data_dir);
                      }),
      command<NoArgs>("rag_embed_status",
                      [](CommandContext& ctx, const NoArgs&) {
                        // Asks process_embedding_model with the same settings as the command
                        // above, so both refer to the model in the same way.
                        return embedding::rag_embed_status(embedding::process_embedding_model(ctx.app.settings),
                                                           ctx.state->data_dir);
                      }),
      env_command<ParamsArgs<RagExportInvoiceDocumentsParams>>(
          "rag_export_invoice_documents_excel",
          [](const AssistantEnv& env, const ParamsArgs<RagExportInvoiceDocumentsParams>& a) {
            return rag_export_invoice_documents_excel(env, a.params);
          }),
      env_command<ParamsArgs<RagExportDocumentExcelParams>>(
          "rag_export_local_document_excel",
          [](const AssistantEnv& env, const ParamsArgs<RagExportDocumentExcelParams>& a) {
            return rag_export_local_document_excel(env, a.params);
          }),
      env_command<DocIdArgs>("rag_extract_local_document_markdown",
                             [](const AssistantEnv& env, const DocIdArgs& a) {
                               // The argument record holds docId directly, not inside params as
                               // the import, export and reindex commands have it; callers depend
                               // on that difference in shape.
                               return rag_extract_local_document_markdown(env, a.docId);
                             }),
      backend_command("rag_health", rag_health),
      env_command<ParamsArgs<RagImportDocumentParams>>(
          "rag_import_local_document",
          [](const AssistantEnv& env, const ParamsArgs<RagImportDocumentParams>& a) {
            // The function lacks the "rag_" prefix that the command's name carries.
            return import_local_document(env, a.params);
          }),
      command<SessionIdArgs>("rag_list_chat_messages",
                             [](CommandContext& ctx, const SessionIdArgs& a) {
                               const AssistantEnv env = assistant_env(ctx);
                               // A blank id is refused by the body, not here, so the lambda passes
                               // it on unchecked.
                               return rag_list_chat_messages(env.data_dir, env.clock, a.sessionId);
                             }),
      command<NoArgs>("rag_list_chat_sessions",
                      [](CommandContext& ctx, const NoArgs&) {
                        const AssistantEnv env = assistant_env(ctx);
                        return rag_list_chat_sessions(env.data_dir, env.clock);
                      }),
      backend_command("rag_list_indexed_documents", rag_list_indexed_documents),
      env_command<NoArgs>("rag_list_local_documents",
                          [](const AssistantEnv& env, const NoArgs&) { return rag_list_local_documents(env); }),
      backend_command("rag_ocr_costs", rag_ocr_costs),
      backend_command("rag_ocr_providers", rag_ocr_providers),
      command<NoArgs>("rag_ocr_toolchain_status", rag_ocr_toolchain_status, State::None),
      command<UrlArgs>(
          "rag_open_external_url",
          [](CommandContext& ctx, const UrlArgs& a) {
            // The opener is passed in as an argument, so rag_open_external_url itself is not tied
            // to the shell. The backend goes along with the URL, as it does for
            // "rag_resolve_citation_url".
            return rag_open_external_url(rag_backend(ctx.app.settings), *shell_url_opener(), a.url);
          },
          State::None),
      env_command<DocIdArgs>(
          "rag_parse_local_invoice_xml",
          [](const AssistantEnv& env, const DocIdArgs& a) { return rag_parse_local_invoice_xml(env, a.docId); }),
      command<QueryArgs>("rag_query", ask),
      env_command<ParamsArgs<RagReindexDocumentParams>>(
          "rag_reindex_local_document",
          [](const AssistantEnv& env, const ParamsArgs<RagReindexDocumentParams>& a) {
            return rag_reindex_local_document(env, a.params);
          }),
      command<ParamsArgs<ResearchJobParams>>("rag_research_ask",
                                             [](CommandContext& ctx, const ParamsArgs<ResearchJobParams>& a) {
                                               // Takes its own parameter record, ResearchJobParams,
                                               // so a field added to RagQueryParams for the ask
                                               // commands does not reach this one.
                                               return research_job(assistant_env(ctx), a.params);
                                             }),
      command<UrlArgs>(
          "rag_resolve_citation_url",
          [](CommandContext& ctx, const UrlArgs& a) {
            return rag_resolve_citation_url(rag_backend(ctx.app.settings), a.url);
          },
          State::None),
      env_command<DocIdArgs>(
          "rag_resolve_local_doc_path",
          [](const AssistantEnv& env, const DocIdArgs& a) { return rag_resolve_local_doc_path(env, a.docId); }),
      command<OptionalMstArgs>(
          "rag_set_active_company",
          [](CommandContext& ctx, const OptionalMstArgs& a) { return rag_set_active_company(*ctx.state, a.mst); }),
      command<NoArgs>("rag_sync_chat",
                      [](CommandContext& ctx, const NoArgs&) { return rag_sync_chat(assistant_env(ctx)); }),
  };
}

}  // namespace sokara::assistant
