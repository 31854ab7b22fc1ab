// The argument records of the front-end commands, declared once: the command table reads calls with them, and the
// command bodies and the generated front-end command map take the same declarations.
#pragma once

#include <memory>

#include "records/schema.h"

namespace sokara::arg_records {

using RecordPtr = std::shared_ptr<const records::RecordSpec>;

// Each function returns the one declaration of the record it names; it is built on first use and never changes.

// Invoice register: `params` of lay_hoa_don, export_excel and export_excel_template.
RecordPtr tim_kiem_hoa_don();
// `params` of lay_hoa_don_phan_trang.
RecordPtr tim_kiem_hoa_don_phan_trang();
// `params` of search_hoa_don.
RecordPtr search_hoa_don_params();
// `params` of ai_query_hoa_don.
RecordPtr ai_query_params();

// Catalogues: `params` of the four upsert commands.
RecordPtr tai_khoan_input();
RecordPtr doi_tuong_input();
RecordPtr vat_tu_input();
RecordPtr tscd_input();

// Vouchers: one journal line, and `params` of ke_toan_save_chung_tu holding a list of them.
RecordPtr but_toan();
RecordPtr chung_tu_input();

// Auto-journal: `params` of ke_toan_save_auto_journal_rule; one proposed line; `params` of
// ke_toan_confirm_auto_journal holding a list of proposed lines.
RecordPtr save_rule_params();
RecordPtr preview_journal_line();
RecordPtr confirm_journal_params();

// Audit trail: `params` of ghi_audit_log.
RecordPtr audit_log_params();

// Banking: `input` of ke_toan_import_sao_ke_ngan_hang.
RecordPtr import_sao_ke_input();

// Oversight: `input` of ke_toan_save_token.
RecordPtr save_token_input();

// Alerts: `request` of the four Zalo senders; each field is also accepted under its camelCase name.
RecordPtr zalo_alert_request();
RecordPtr watchdog_zalo_alert_request();
RecordPtr batch_zalo_alert_request();
RecordPtr ceo_digest_zalo_request();

// Document assistant: `params` of the commands that take a record.
RecordPtr rag_query_params();
RecordPtr research_job_params();
RecordPtr rag_create_session_params();
RecordPtr rag_import_document_params();
RecordPtr rag_reindex_document_params();
RecordPtr rag_export_document_excel_params();
RecordPtr rag_export_invoice_documents_params();
RecordPtr rag_delete_document_params();

}  // namespace sokara::arg_records
