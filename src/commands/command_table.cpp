#include "commands/command_table.h"

#include <string>
#include <utility>

#include "commands/app_meta/diagnostics.h"
#include "commands/app_meta/health_check.h"
#include "commands/app_meta/report_frontend_crash.h"
#include "commands/arg_records.h"

namespace sokara {

namespace {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::Kind;
using records::list_of;
using records::Presence;
using records::RecordSpec;
using records::text;
using records::TypeSpec;
using records::u32;
namespace rec = arg_records;

// Whether the body reaches AppState (the database, the data folder, the assistant's workspace, shared locks).
enum class State { Needed, None };

ArgSpec arg(std::string key, TypeSpec type) { return ArgSpec{std::move(key), std::move(type), false}; }
ArgSpec opt(std::string key, TypeSpec type) { return ArgSpec{std::move(key), std::move(type), true}; }
ArgSpec record_arg(std::string key, rec::RecordPtr decl) {
  return arg(std::move(key), records::record(std::move(decl)));
}

CommandSpec cmd(std::string name, std::vector<ArgSpec> args, State state = State::Needed, Glue glue = {}) {
  return CommandSpec{std::move(name), std::move(args), state == State::Needed, std::move(glue)};
}

}  // namespace

std::vector<CommandSpec> build_command_table() {
  // The arguments most commands share.
  const ArgSpec mst = arg("mst", text());
  const ArgSpec mst_cty = arg("mstCty", text());
  const ArgSpec tu_ngay = arg("tuNgay", date());
  const ArgSpec den_ngay = arg("denNgay", date());
  const ArgSpec tu_ngay_opt = opt("tuNgay", date());
  const ArgSpec den_ngay_opt = opt("denNgay", date());
  const ArgSpec chieu = arg("chieu", text());
  const ArgSpec tai_khoan = arg("taiKhoan", text());
  const ArgSpec id = arg("id", integer());
  const ArgSpec nam = arg("nam", int32());
  const ArgSpec ma_ho_so = arg("maHoSo", text());
  const ArgSpec session_id = arg("sessionId", text());
  const ArgSpec doc_id = arg("docId", text());
  const ArgSpec url = arg("url", text());
  const ArgSpec mst_list = arg("mstList", list_of(text()));
  auto params = [](rec::RecordPtr decl) { return record_arg("params", std::move(decl)); };
  auto input = [](rec::RecordPtr decl) { return record_arg("input", std::move(decl)); };
  auto request = [](rec::RecordPtr decl) { return record_arg("request", std::move(decl)); };

  return {
      // Application shell.
      cmd("health_check", {}, State::Needed, health_check_glue),
      cmd("kiem_tra_internet", {}, State::None, kiem_tra_internet_glue),
      cmd("lay_thong_bao_app", {opt("page", u32()), opt("size", u32())}, State::None, lay_thong_bao_app_glue),
      cmd("report_frontend_crash", {arg("source", text()), arg("message", text()), opt("stack", text())},
          State::Needed, report_frontend_crash_glue),

      // Local store.
      cmd("ghi_audit_log", {params(rec::audit_log_params())}),
      cmd("kiem_tra_toan_ven_du_lieu", {mst_cty}),
      cmd("lay_danh_sach_audit_log", {opt("mstCty", text()), opt("limit", integer())}),

      // Invoice register and documents.
      cmd("ai_query_hoa_don", {params(rec::ai_query_params())}),
      cmd("lay_chi_tiet_hoa_don", {id}),
      cmd("lay_hoa_don", {params(rec::tim_kiem_hoa_don())}),
      cmd("lay_hoa_don_moi_nhat", {mst, opt("limit", integer())}),
      cmd("lay_hoa_don_phan_trang", {params(rec::tim_kiem_hoa_don_phan_trang())}),
      cmd("search_hoa_don", {params(rec::search_hoa_don_params())}),

      // Accounting core.
      cmd("ke_toan_bang_can_doi_tai_khoan_chi_tiet", {mst, tu_ngay, den_ngay}),
      cmd("ke_toan_bang_ke_thue", {mst, chieu, tu_ngay, den_ngay}),
      cmd("ke_toan_bao_cao_ket_qua_kinh_doanh", {mst, tu_ngay, den_ngay}),
      cmd("ke_toan_bctc_xml", {mst, nam}),
      cmd("ke_toan_can_doi_tai_khoan", {mst, tu_ngay, den_ngay}),
      cmd("ke_toan_cloud_backup", {mst}),
      cmd("ke_toan_cloud_restore", {mst}),
      cmd("ke_toan_confirm_auto_journal", {params(rec::confirm_journal_params())}),
      cmd("ke_toan_cong_no", {mst, tai_khoan}),
      cmd("ke_toan_delete_auto_journal_rule", {id, mst}),
      cmd("ke_toan_delete_chung_tu", {mst, id}),
      cmd("ke_toan_delete_doi_tuong", {mst, arg("maDt", text())}),
      cmd("ke_toan_delete_tai_khoan", {mst, arg("soTk", text())}),
      cmd("ke_toan_delete_tscd", {mst, arg("maTs", text())}),
      cmd("ke_toan_delete_vat_tu", {mst, arg("maVt", text())}),
      cmd("ke_toan_export_so_sach_csv", {mst, tu_ngay, den_ngay}),
      cmd("ke_toan_get_chung_tu", {id}),
      cmd("ke_toan_ket_chuyen", {mst, tu_ngay, den_ngay}),
      cmd("ke_toan_khoa_so", {mst, arg("ky", text()), opt("loaiKy", text()), arg("khoa", boolean())}),
      cmd("ke_toan_list_auto_journal_rules", {mst}),
      cmd("ke_toan_list_chung_tu", {mst, tu_ngay, den_ngay, opt("loaiCt", text())}),
      cmd("ke_toan_list_doi_tuong", {mst, opt("loai", text())}),
      cmd("ke_toan_list_khoa_so", {mst}),
      cmd("ke_toan_list_tai_khoan", {mst}),
      cmd("ke_toan_list_tscd", {mst}),
      cmd("ke_toan_list_vat_tu", {mst}),
      cmd("ke_toan_preview_auto_journal", {mst, chieu, tu_ngay, den_ngay, opt("hoaDonIds", list_of(integer()))}),
      cmd("ke_toan_save_auto_journal_rule", {params(rec::save_rule_params())}),
      cmd("ke_toan_save_chung_tu", {params(rec::chung_tu_input())}),
      cmd("ke_toan_seed_tai_khoan", {mst, arg("cheDo", text())}),
      cmd("ke_toan_sinh_but_toan_tu_hoa_don", {mst, chieu, tu_ngay, den_ngay}),
      cmd("ke_toan_so_cai", {mst, tai_khoan, tu_ngay, den_ngay}),
      cmd("ke_toan_so_nhat_ky", {mst, tu_ngay, den_ngay}),
      cmd("ke_toan_tinh_khau_hao", {mst, arg("ky", text())}),
      cmd("ke_toan_upsert_doi_tuong", {params(rec::doi_tuong_input())}),
      cmd("ke_toan_upsert_tai_khoan", {params(rec::tai_khoan_input())}),
      cmd("ke_toan_upsert_tscd", {params(rec::tscd_input())}),
      cmd("ke_toan_upsert_vat_tu", {params(rec::vat_tu_input())}),
      cmd("lay_danh_sach_cong_ty", {opt("includeInactive", boolean())}),
      cmd("luu_cau_hinh", {arg("tenCty", text()), mst, arg("matKhau", text()), opt("thuMucLuu", text())}),
      cmd("xoa_cau_hinh", {mst}),

      // Tax-portal synchronisation.
      cmd("bat_dau_backfill_chi_tiet", {mst}),
      cmd("dong_bo_gdt", {mst, chieu, tu_ngay, den_ngay, opt("tthai", int32()), opt("ttxly", int32())}),
      cmd("dong_bo_gdt_lan_dau", {mst, tu_ngay, den_ngay}),
      cmd("dong_bo_gdt_ngam", {mst}),
      cmd("dong_bo_gdt_toan_bo", {mst, tu_ngay, den_ngay}),
      cmd("dung_backfill_chi_tiet", {}),
      cmd("export_xml_hoa_don_gdt", {id}),
      cmd("kiem_tra_ket_noi", {mst, arg("matKhau", text())}),
      cmd("lay_chi_tiet_hoa_don_gdt", {id}),
      cmd("lay_trang_thai_backfill_chi_tiet", {opt("mst", text())}),
      cmd("lay_trang_thai_dong_bo", {mst}),
      cmd("thue_dien_tu_dang_nhap", {mst}),
      cmd("thue_dien_tu_lay_captcha", {mst}, State::None),
      cmd("thue_dien_tu_lay_chi_tiet", {mst, ma_ho_so}),
      cmd("thue_dien_tu_lay_danh_sach", {mst}),
      cmd("thue_dien_tu_mo_file", {arg("path", text())}, State::None),
      cmd("thue_dien_tu_tai_ho_so", {mst, ma_ho_so}),
      cmd("thue_dien_tu_tim_kiem", {mst}),

      // Banking and inventory.
      cmd("ke_toan_bao_cao_tuoi_no", {mst, tai_khoan, opt("ngayChot", date())}),
      cmd("ke_toan_check_xuat_am_kho", {mst, tu_ngay_opt, den_ngay_opt}),
      cmd("ke_toan_doi_soat_ngan_hang", {mst}),
      cmd("ke_toan_import_sao_ke_ngan_hang", {input(rec::import_sao_ke_input())}),
      cmd("ke_toan_kiem_tra_hoa_don_20tr", {mst, tu_ngay_opt, den_ngay_opt}),
      cmd("ke_toan_list_giao_dich_ngan_hang", {mst, tu_ngay_opt, den_ngay_opt}),
      cmd("ke_toan_sync_kho_tu_hoa_don_mua", {mst, tu_ngay_opt, den_ngay_opt}),
      cmd("ke_toan_the_kho", {mst, arg("maVt", text()), tu_ngay_opt, den_ngay_opt}),
      cmd("ke_toan_thu_xac_nhan_cong_no", {mst, arg("mstDoiTac", text()), tai_khoan, arg("ngayChot", date())}),
      cmd("ke_toan_tinh_gia_xuat_kho_binh_quan", {mst, tu_ngay, den_ngay, opt("tuDongSinhChungTu", boolean())}),

      // Reports and exports.
      cmd("export_excel", {params(rec::tim_kiem_hoa_don()), arg("duongDanLuu", text())}),
      cmd("export_excel_template", {params(rec::tim_kiem_hoa_don()), arg("duongDanThuMuc", text())}),
      cmd("thong_ke", {mst, nam}),

      // Oversight and alerts. The three plain Zalo senders take their webhook settings from the shell, not AppState.
      cmd("ceo_gui_daily_digest_zalo", {request(rec::ceo_digest_zalo_request())}),
      cmd("ceo_lay_du_lieu_radar", {mst_cty}),
      cmd("ke_toan_chay_thanh_tra_thue_ao", {mst, tu_ngay_opt, den_ngay_opt}),
      cmd("ke_toan_delete_token", {id}),
      cmd("ke_toan_export_misa_bridge", {mst, chieu, tu_ngay, den_ngay}),
      cmd("ke_toan_gui_canh_bao_zalo", {request(rec::zalo_alert_request())}, State::None),
      cmd("ke_toan_list_tokens", {}),
      cmd("ke_toan_save_token", {input(rec::save_token_input())}),
      cmd("ke_toan_service_tax_dashboard", {}),
      cmd("service_hub_chay_batch_dong_bo_kho", {mst_list}),
      cmd("service_hub_chay_batch_hach_toan", {mst_list}),
      cmd("service_hub_gui_bao_cao_tien_do_zalo", {request(rec::batch_zalo_alert_request())}, State::None),
      cmd("watchdog_gui_canh_bao_zalo", {request(rec::watchdog_zalo_alert_request())}, State::None),
      cmd("watchdog_quet_trang_thai_hoa_don", {mst_cty, tu_ngay_opt, den_ngay_opt}),

      // Document assistant. The backend-only services keep nothing local and need no state.
      cmd("rag_ask", {params(rec::rag_query_params())}),
      cmd("rag_ask_stream", {params(rec::rag_query_params())}),
      cmd("rag_create_chat_session", {params(rec::rag_create_session_params())}),
      cmd("rag_daily_updates", {opt("date", text()), opt("page", u32()), opt("size", u32())}, State::None),
      cmd("rag_delete_chat_session", {session_id}),
      cmd("rag_delete_local_document", {params(rec::rag_delete_document_params())}),
      cmd("rag_embed_ensure_model", {}),
      cmd("rag_embed_status", {}),
      cmd("rag_export_invoice_documents_excel", {params(rec::rag_export_invoice_documents_params())}),
      cmd("rag_export_local_document_excel", {params(rec::rag_export_document_excel_params())}),
      cmd("rag_extract_local_document_markdown", {doc_id}),
      cmd("rag_health", {}, State::None),
      cmd("rag_import_local_document", {params(rec::rag_import_document_params())}),
      cmd("rag_list_chat_messages", {session_id}),
      cmd("rag_list_chat_sessions", {}),
      cmd("rag_list_indexed_documents", {}, State::None),
      cmd("rag_list_local_documents", {}),
      cmd("rag_ocr_costs", {}, State::None),
      cmd("rag_ocr_providers", {}, State::None),
      cmd("rag_ocr_toolchain_status", {}, State::None),
      cmd("rag_open_external_url", {url}, State::None),
      cmd("rag_parse_local_invoice_xml", {doc_id}),
      cmd("rag_query", {params(rec::rag_query_params())}),
      cmd("rag_reindex_local_document", {params(rec::rag_reindex_document_params())}),
      cmd("rag_research_ask", {params(rec::research_job_params())}),
      cmd("rag_resolve_citation_url", {url}, State::None),
      cmd("rag_resolve_local_doc_path", {doc_id}),
      cmd("rag_set_active_company", {opt("mst", text())}),
      cmd("rag_sync_chat", {}),
  };
}

namespace {

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Text:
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
  return "json_value";
}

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

// Describes `type`; a record is named here and its fields go into `records` once, under its name.
Json describe_type(const TypeSpec& type, Json& records);

void describe_record(const RecordSpec& decl, Json& records) {
  if (records.contains(decl.name)) return;
  records[decl.name] = Json::object();  // claims the name before the fields, so a record that nests itself ends
  Json fields = Json::array();
  for (const auto& field : decl.fields) {
    Json f = {
        {"key", field.key}, {"type", describe_type(field.type, records)}, {"presence", presence_name(field.presence)}};
    if (field.presence == Presence::Default) f["default"] = field.default_value;
    if (!field.other_keys.empty()) f["other_keys"] = field.other_keys;
    fields.push_back(std::move(f));
  }
  records[decl.name] = {{"fields", std::move(fields)}, {"optional_tail", decl.optional_tail}};
}

Json describe_type(const TypeSpec& type, Json& records) {
  Json out = {{"kind", kind_name(type.kind)}};
  if (type.kind == Kind::List && type.element) out["element"] = describe_type(*type.element, records);
  if (type.kind == Kind::Record && type.record) {
    out["name"] = type.record->name;
    describe_record(*type.record, records);
  }
  return out;
}

}  // namespace

Json describe_command_table(const std::vector<CommandSpec>& table) {
  Json records = Json::object();
  Json commands = Json::array();
  for (const auto& decl : table) {
    Json args = Json::array();
    for (const auto& a : decl.args) {
      args.push_back({{"key", a.key}, {"type", describe_type(a.type, records)}, {"optional", a.optional}});
    }
    commands.push_back({{"name", decl.name}, {"needs_state", decl.needs_state}, {"args", std::move(args)}});
  }
  return {{"commands", std::move(commands)}, {"records", std::move(records)}};
}

}  // namespace sokara
