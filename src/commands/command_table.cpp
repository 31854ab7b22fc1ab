/*
 * Fixes the order of the front-end commands, joins the subsystems' separate declaration lists to
 * it and renders the result as JSON for the generated front-end map. Names flow from the arrays
 * through kGroups into command_order(); join_command_lists() matches them with the declarations,
 * and build_command_table() supplies the real lists and turns a mismatch into an exception.
 * describe_command_table() walks the finished table and the event table, while describe_type() and
 * describe_record() call each other and collect the records they meet in one shared object. The
 * order of that walk matters, because the first meeting with a record settles its in_arguments
 * mark.
 */
#include "commands/command_table.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app_meta/commands.h"
#include "assistant/commands.h"
#include "audit/commands.h"
#include "auto_journal/commands.h"
#include "banking/commands.h"
#include "book_reports/commands.h"
#include "books/commands.h"
#include "commands/event_table.h"
#include "inventory/commands.h"
#include "invoices/commands.h"
#include "oversight/commands.h"
#include "reports/commands.h"
#include "tax_dossiers/commands.h"
#include "tax_portal/commands.h"

namespace sokara {

using records::Kind;
using records::Presence;
using records::RecordShape;
using records::TypeShape;

namespace {

// Every command name, in the order of the front-end contract, grouped by the subsystem that serves it. This is the
// one list of the names: the table, the dispatcher and the generated front-end map all follow it.
constexpr std::string_view kShell[] = {
    "health_check",
    "kiem_tra_internet",
    "lay_thong_bao_app",
    "report_frontend_crash",
};
// A name added to one of these arrays needs a CommandEntry of the same name in some subsystem's
// list, and the reverse holds too: build_command_table() throws while either side stands alone.
constexpr std::string_view kLocalStore[] = {
    "ghi_audit_log",
    "kiem_tra_toan_ven_du_lieu",
    "lay_danh_sach_audit_log",
};
constexpr std::string_view kInvoiceRegister[] = {
    "ai_query_hoa_don",     "lay_chi_tiet_hoa_don",   "lay_hoa_don",
    "lay_hoa_don_moi_nhat", "lay_hoa_don_phan_trang", "search_hoa_don",
};
constexpr std::string_view kAccounting[] = {
    "ke_toan_bang_can_doi_tai_khoan_chi_tiet",
    "ke_toan_bang_ke_thue",
    "ke_toan_bao_cao_ket_qua_kinh_doanh",
    "ke_toan_bctc_xml",
    "ke_toan_can_doi_tai_khoan",
    "ke_toan_cloud_backup",
    "ke_toan_cloud_restore",
    "ke_toan_confirm_auto_journal",
    "ke_toan_cong_no",
    "ke_toan_delete_auto_journal_rule",
    "ke_toan_delete_chung_tu",
    "ke_toan_delete_doi_tuong",
    "ke_toan_delete_tai_khoan",
    "ke_toan_delete_tscd",
    "ke_toan_delete_vat_tu",
    "ke_toan_export_so_sach_csv",
    "ke_toan_get_chung_tu",
    "ke_toan_ket_chuyen",
    "ke_toan_khoa_so",
    "ke_toan_list_auto_journal_rules",
    "ke_toan_list_chung_tu",
    "ke_toan_list_doi_tuong",
    "ke_toan_list_khoa_so",
    "ke_toan_list_tai_khoan",
    "ke_toan_list_tscd",
    "ke_toan_list_vat_tu",
    "ke_toan_preview_auto_journal",
    "ke_toan_save_auto_journal_rule",
    "ke_toan_save_chung_tu",
    "ke_toan_seed_tai_khoan",
    "ke_toan_sinh_but_toan_tu_hoa_don",
    "ke_toan_so_cai",
    "ke_toan_so_nhat_ky",
    "ke_toan_tinh_khau_hao",
    "ke_toan_upsert_doi_tuong",
    "ke_toan_upsert_tai_khoan",
    "ke_toan_upsert_tscd",
    "ke_toan_upsert_vat_tu",
    "lay_danh_sach_cong_ty",
    "luu_cau_hinh",
    "xoa_cau_hinh",
};
constexpr std::string_view kTaxPortal[] = {
    "bat_dau_backfill_chi_tiet",  "dong_bo_gdt",
    "dong_bo_gdt_lan_dau",        "dong_bo_gdt_ngam",
    "dong_bo_gdt_toan_bo",        "dung_backfill_chi_tiet",
    "export_xml_hoa_don_gdt",     "kiem_tra_ket_noi",
    "lay_chi_tiet_hoa_don_gdt",   "lay_trang_thai_backfill_chi_tiet",
    "lay_trang_thai_dong_bo",     "thue_dien_tu_dang_nhap",
    "thue_dien_tu_lay_captcha",   "thue_dien_tu_lay_chi_tiet",
    "thue_dien_tu_lay_danh_sach", "thue_dien_tu_mo_file",
    "thue_dien_tu_tai_ho_so",     "thue_dien_tu_tim_kiem",
};
constexpr std::string_view kBankingInventory[] = {
    "ke_toan_bao_cao_tuoi_no",         "ke_toan_check_xuat_am_kho",
    "ke_toan_doi_soat_ngan_hang",      "ke_toan_import_sao_ke_ngan_hang",
    "ke_toan_kiem_tra_hoa_don_20tr",   "ke_toan_list_giao_dich_ngan_hang",
    "ke_toan_sync_kho_tu_hoa_don_mua", "ke_toan_the_kho",
    "ke_toan_thu_xac_nhan_cong_no",    "ke_toan_tinh_gia_xuat_kho_binh_quan",
};
constexpr std::string_view kReports[] = {
    "export_excel",
    "export_excel_template",
    "thong_ke",
};
constexpr std::string_view kOversight[] = {
    "ceo_gui_daily_digest_zalo",
    "ceo_lay_du_lieu_radar",
    "ke_toan_chay_thanh_tra_thue_ao",
    "ke_toan_delete_token",
    "ke_toan_export_misa_bridge",
    "ke_toan_gui_canh_bao_zalo",
    "ke_toan_list_tokens",
    "ke_toan_save_token",
    "ke_toan_service_tax_dashboard",
    "service_hub_chay_batch_dong_bo_kho",
    "service_hub_chay_batch_hach_toan",
    "service_hub_gui_bao_cao_tien_do_zalo",
    "watchdog_gui_canh_bao_zalo",
    "watchdog_quet_trang_thai_hoa_don",
};
constexpr std::string_view kAssistant[] = {
    "rag_ask",
    "rag_ask_stream",
    "rag_create_chat_session",
    "rag_daily_updates",
    "rag_delete_chat_session",
    "rag_delete_local_document",
    "rag_embed_ensure_model",
    "rag_embed_status",
    "rag_export_invoice_documents_excel",
    "rag_export_local_document_excel",
    "rag_extract_local_document_markdown",
    "rag_health",
    "rag_import_local_document",
    "rag_list_chat_messages",
    "rag_list_chat_sessions",
    "rag_list_indexed_documents",
    "rag_list_local_documents",
    "rag_ocr_costs",
    "rag_ocr_providers",
    "rag_ocr_toolchain_status",
    "rag_open_external_url",
    "rag_parse_local_invoice_xml",
    "rag_query",
    "rag_reindex_local_document",
    "rag_research_ask",
    "rag_resolve_citation_url",
    "rag_resolve_local_doc_path",
    "rag_set_active_company",
    "rag_sync_chat",
};
// Beyond the front-end contract's 128: the answer to a tax-portal captcha, and the user's stop of a running invoice
// download.
constexpr std::string_view kBeyondContract[] = {
    "submit_portal_captcha",
    "dung_dong_bo_gdt",
};

// The row order here is the table's order. The nine contract groups hold 4, 3, 6, 41, 18, 10, 3,
// 14 and 29 names, which fill positions 0 to 127, and the two added commands take 128 and 129.
// Moving a row or a name moves its command in the table and in the JSON description.
constexpr CommandGroup kGroups[] = {
    {"Application shell", kShell},
    {"Local store", kLocalStore},
    {"Invoice register and document reading", kInvoiceRegister},
    {"Accounting core", kAccounting},
    {"Tax-portal synchronisation", kTaxPortal},
    {"Banking and inventory", kBankingInventory},
    {"Reports and exports", kReports},
    {"Oversight and alerts", kOversight},
    {"Document assistant", kAssistant},
    {"Beyond the contract", kBeyondContract},
};

}  // namespace

// The span and the string views behind it point at constants in static storage, so callers may
// keep them for the life of the process.
std::span<const CommandGroup> command_groups() { return kGroups; }

// The flat list is made once, on the first call, and is never changed afterwards, so the returned
// span stays valid. The language guarantees that threads arriving together build it only once.
std::span<const std::string_view> command_order() {
  static const std::vector<std::string_view> order = [] {
    std::vector<std::string_view> names;
    // health_check lands at position 0, ghi_audit_log at 4 after the four shell names, and
    // submit_portal_captcha at 128.
    for (const CommandGroup& group : command_groups()) {
      names.insert(names.end(), group.commands.begin(), group.commands.end());
    }
    return names;
  }();
  return order;
}

// Works in two steps: index every declaration by name, then take them out one at a time in the
// given order. A declaration leaves the index when it is used, so what remains at the end is
// exactly what the order does not list. With the order a, b and the declarations b, a, c, the
// table receives a and b, and the call then fails naming c.
Result<std::vector<CommandEntry>> join_command_lists(std::span<const std::string_view> order,
                                                     std::vector<std::vector<CommandEntry>> lists) {
  // std::less<> lets find() below take a string_view without building a string for each lookup.
  std::map<std::string, CommandEntry, std::less<>> declared;
  for (auto& list : lists) {
    for (auto& decl : list) {
      // A copy, because decl is moved from in the next statement while its name is still needed as
      // the key and in the message.
      std::string name = decl.name;
      if (!declared.emplace(name, std::move(decl)).second) {
        return Err::failed(fmt::format("command {} is declared twice", name));
      }
    }
  }
  std::vector<CommandEntry> table;
  table.reserve(order.size());
  std::set<std::string_view> seen;
  for (std::string_view name : order) {
    // Must come before the lookup: a repeated name has already been erased from the index, so
    // without this test it would be reported as declared by no subsystem.
    if (!seen.insert(name).second) return Err::failed(fmt::format("command {} is listed twice in the order", name));
    auto it = declared.find(name);
    if (it == declared.end())
      return Err::failed(fmt::format("command {} is in the order but no subsystem declares it", name));
    // The entry is moved out before erase() destroys the node that holds it; the iterator is not
    // used after that.
    table.push_back(std::move(it->second));
    declared.erase(it);
  }
  // The index is sorted by name, so when several declarations are left over the message names the
  // first in byte order.
  if (!declared.empty()) {
    return Err::failed(fmt::format("command {} is declared but missing from the order", declared.begin()->first));
  }
  return table;
}

// The order of the thirteen lists below has no effect on the table, since they are matched by
// name. A new subsystem must be added here, or its listed commands fail the join as undeclared.
// Each call builds a fresh table.
std::vector<CommandEntry> build_command_table() {
  auto table = join_command_lists(command_order(), {
                                                       app_meta::commands(),
                                                       audit::commands(),
                                                       invoices::commands(),
                                                       books::commands(),
                                                       book_reports::commands(),
                                                       auto_journal::commands(),
                                                       tax_portal::commands(),
                                                       tax_dossiers::commands(),
                                                       banking::commands(),
                                                       inventory::commands(),
                                                       reports::commands(),
                                                       oversight::commands(),
                                                       assistant::commands(),
                                                   });
  // The lists and the order are fixed at build time; the command-table test holds them together.
  if (!table) throw std::logic_error(table.error());
  // The dereferenced result is not a plain local variable, so without std::move the whole vector
  // would be copied.
  return std::move(*table);
}

namespace {

// Gives the word that stands under "kind" in the JSON description. Several kinds can share a word:
// Text, TaxCode, PeriodKey and DateText all come out as "text", so a reader of the description
// cannot tell them apart. There is no default label, which lets a compiler that checks switches
// point at an enumerator without a case.
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Text:
    case Kind::TaxCode:    // text on the wire; the reader refuses what no tax code holds
    case Kind::PeriodKey:  // text on the wire; the reader refuses a key that could lock nothing
    case Kind::DateText:   // text on the wire; its command reads the day
      return "text";
    case Kind::Integer:
      return "integer";
    case Kind::Int32:
      return "int32";
    case Kind::Unsigned:
      return "unsigned";
    case Kind::U32:
      return "u32";
    case Kind::Number:
      return "number";
    case Kind::Bool:
      return "bool";
    case Kind::Date:
      return "date";
    case Kind::DateTime:
      return "datetime";
    case Kind::List:
      return "list";
    case Kind::Record:
      return "record";
    case Kind::JsonValue:
      return "json_value";
    case Kind::JsonObject:
      return "json_object";
  }
  // Reached only by a value that matches none of the cases above.
  return "json_value";
}

// describe_record() writes this word for each field and adds the default value itself only for
// Presence::Default. A value outside the enumerators reads as required.
const char* presence_name(Presence presence) {
  switch (presence) {
    case Presence::Required:
      return "required";
    case Presence::Optional:
      return "optional";
    case Presence::Default:
      return "default";
  }
  return "required";
}

// The word also tells the reader of the description whether a type stands beside it: only "value"
// and "envelope" carry one.
const char* result_form_name(ResultShape::Form form) {
  switch (form) {
    case ResultShape::Form::Unknown:
      return "unknown";
    case ResultShape::Form::Null:
      return "null";
    case ResultShape::Form::Value:
      return "value";
    case ResultShape::Form::Envelope:
      return "envelope";
    case ResultShape::Form::EmptyEnvelope:
      return "empty_envelope";
  }
  return "unknown";
}

// Describes `type`; a record is named here and its fields go into `records` once, under its name. Records are met
// first through the arguments (`in_arguments`), so a record also read from a call is marked so.
Json describe_type(const TypeShape& type, Json& records, bool in_arguments);

void describe_record(const RecordShape& decl, Json& records, bool in_arguments) {
  // The name alone identifies a record. A second shape under the same name would not be described,
  // and the in_arguments mark of the first meeting stays even if a later call passes the other
  // value.
  if (records.contains(decl.name)) return;
  records[decl.name] = Json::object();  // claims the name before the fields, so a record that nests itself ends
  Json fields = Json::array();
  // A field's type is described before the field itself is stored, so records nested in it are
  // normally complete while this one still holds only its empty claim.
  for (const auto& field : decl.fields) {
    Json f = {{"key", field.key},
              {"type", describe_type(field.type, records, in_arguments)},
              {"presence", presence_name(field.presence)}};
    // This member and the three below are written only when they say something, so a missing flag
    // reads as false and a missing default means there is none.
    if (field.presence == Presence::Default) f["default"] = field.default_value;
    if (!field.other_keys.empty()) f["other_keys"] = field.other_keys;
    if (field.omitted_when_none) f["omitted_when_none"] = true;
    if (field.null_when_present) f["null_when_present"] = true;
    fields.push_back(std::move(f));
  }
  // Replaces the empty claim. The entry is looked up by name again because the recursion may have
  // added other records in the meantime.
  records[decl.name] = {{"fields", std::move(fields)},
                        {"optional_tail", decl.optional_tail},
                        {"in_arguments", in_arguments},
                        {"sorted_keys", decl.sorted_keys}};
}

// A list of records R becomes kind "list" with an element of kind "record" and name R, while the
// fields of R go into the shared records object and not into the type. A list without an element,
// or a record without a shape, is given by its kind alone, as both are tested before they are
// followed.
Json describe_type(const TypeShape& type, Json& records, bool in_arguments) {
  Json out = {{"kind", kind_name(type.kind)}};
  if (type.kind == Kind::List && type.element) out["element"] = describe_type(*type.element, records, in_arguments);
  if (type.kind == Kind::Record && type.record) {
    out["name"] = type.record->name;
    describe_record(*type.record, records, in_arguments);
  }
  return out;
}

}  // namespace

// Goes through the arguments of all commands before any result or event. If command 0 returns a
// record that command 1 takes, a single pass would meet it first in the result and store
// in_arguments as false; in this order it is stored as true.
Json describe_command_table(const std::vector<CommandEntry>& table) {
  Json records = Json::object();
  Json commands = Json::array();
  for (const auto& decl : table) {
    Json args = Json::array();
    for (const auto& a : decl.args) {
      args.push_back({{"key", a.key}, {"type", describe_type(a.type, records, true)}, {"optional", a.optional}});
    }
    commands.push_back({{"name", decl.name}, {"needs_state", decl.needs_state}, {"args", std::move(args)}});
  }
  // Relies on the loop above having pushed exactly one object per entry in table order, so that
  // commands[i] describes table[i].
  for (size_t i = 0; i < table.size(); ++i) {
    const ResultShape& result = table[i].result;
    Json described = {{"form", result_form_name(result.form)}};
    // For the other forms the type member is left out and result.type is not looked at.
    if (result.form == ResultShape::Form::Value || result.form == ResultShape::Form::Envelope) {
      described["type"] = describe_type(result.type, records, false);
    }
    commands[i]["result"] = std::move(described);
  }
  Json events = Json::array();
  // A payload record that is also an argument or part of a result is already listed and keeps its
  // mark; one met here for the first time is stored with false.
  for (const auto& e : event_table()) {
    events.push_back({{"name", e.name}, {"payload", describe_type(e.payload, records, false)}});
  }
  // The stable codes beside a rejection or a reply envelope's failure: every kind's but Failed's, in the kinds'
  // order, and the dispatcher's own.
  Json error_kinds = Json::array();
  // Counts up from 0 and stops at the first value that is not a kind, so a gap in the numbering
  // would hide the kinds after it. The int counter and the 0xff bound end the loop even if
  // is_error_kind() never said no.
  for (int value = 0; value <= 0xff && is_error_kind(static_cast<ErrorKind>(value)); ++value) {
    const std::string code = error_kind_code(static_cast<ErrorKind>(value));
    if (!code.empty()) error_kinds.push_back(code);
  }
  const Json codes = {{"invalid_args", kInvalidArgsCode},
                      {"invalid_value", kInvalidValueCode},
                      {"not_in_this_build", kNotInThisBuildCode}};
  // The records object can be moved away only here, because every describe_type() call above may
  // still add to it.
  return {{"commands", std::move(commands)},
          {"events", std::move(events)},
          {"records", std::move(records)},
          {"error_kinds", std::move(error_kinds)},
          {"codes", codes}};
}

}  // namespace sokara
