/*
 * Declares the shape of the record arguments that commands take: key names, types, which keys may
 * be missing, other accepted spellings, and how short an array form may be. Each function builds
 * its declaration through make() on its first call, keeps it in a local static, and hands out the
 * same shared pointer from then on, so threads calling together still get one object. A record
 * that contains another fetches it by calling that record's function, which settles the build
 * order by itself. Field order matters as well as names, since an array form has no keys to go by.
 */
#include "commands/arg_records.h"

#include <string>
#include <utility>
#include <vector>

namespace sokara::arg_records {

namespace {

using records::also;
using records::boolean;
using records::date;
using records::FieldSpec;
using records::integer;
using records::list_of;
using records::number;
using records::optional;
using records::record;
using records::RecordSpec;
using records::required;
using records::text;
using records::with_default;

// `optional_tail`: how many fields an array form may leave off at its end.
RecordPtr make(std::string name, std::vector<FieldSpec> fields, size_t optional_tail = 0) {
  // The specification becomes const here, so holders of the pointer share one record that none of
  // them can change through it. With optional_tail left at 0 an array form may leave nothing off,
  // optional fields included: TimKiemHoaDon then takes five elements, even when there is no
  // loai_hd to give. A larger value must cover only fields at the end that are optional or have a
  // default.
  return std::make_shared<const RecordSpec>(RecordSpec{std::move(name), std::move(fields), optional_tail});
}

// The webhook overrides shared by the four alert requests; like every field of those requests, also camelCase.
FieldSpec webhook_url() { return also(optional("webhook_url", text()), {"webhookUrl"}); }
// Returns a fresh field on each call, so every request owns its copy. Where a request places this
// pair matters: at the end of the list an array form can drop it, in the middle it cannot,
// although both fields are optional in the object form.
FieldSpec secret_token() { return also(optional("secret_token", text()), {"secretToken"}); }

}  // namespace

// Both ends of the date range are required and declared date(), so a search without a range does
// not fit this record. Only loai_hd may be missing.
RecordPtr tim_kiem_hoa_don() {
  static const RecordPtr decl = make("TimKiemHoaDon", {
                                                          required("mst", text()),
                                                          required("tu_ngay", date()),
                                                          required("den_ngay", date()),
                                                          required("loai", text()),
                                                          optional("loai_hd", text()),
                                                      });
  return decl;
}

// Starts with the same five fields in the same order as tim_kiem_hoa_don(), then adds filters and
// paging. Keep that common start in step when either one changes.
RecordPtr tim_kiem_hoa_don_phan_trang() {
  // Two ways of paging stand side by side: page with page_size, and cursor_ngay with cursor_id.
  // All four are optional and nothing here ties them together, so a request may carry both pairs,
  // one half of a pair, or none; the command reading them has to settle which wins and what a
  // missing one means. cursor_ngay is declared text(), unlike the range ends, which are date().
  static const RecordPtr decl = make("TimKiemHoaDonPhanTrang", {
                                                                   required("mst", text()),
                                                                   required("tu_ngay", date()),
                                                                   required("den_ngay", date()),
                                                                   required("loai", text()),
                                                                   optional("loai_hd", text()),
                                                                   optional("trang_thai", text()),
                                                                   optional("ket_qua_kiem_tra", text()),
                                                                   optional("page", integer()),
                                                                   optional("page_size", integer()),
                                                                   optional("cursor_ngay", text()),
                                                                   optional("cursor_id", integer()),
                                                               });
  return decl;
}

// Unlike the two searches above, the date range is optional here, and each end is optional by
// itself: a request with tu_ngay and no den_ngay fits. Code using this record must cope with a
// range open at either side.
RecordPtr search_hoa_don_params() {
  static const RecordPtr decl = make("SearchHoaDonParams", {
                                                               required("mst", text()),
                                                               required("query", text()),
                                                               optional("loai", text()),
                                                               optional("tu_ngay", date()),
                                                               optional("den_ngay", date()),
                                                               optional("page", integer()),
                                                               optional("page_size", integer()),
                                                           });
  return decl;
}

// Both fields are required, with mst first. rag_query_params() has the same two keys the other way
// round and lets mst be missing, so an array form written for one does not suit the other.
RecordPtr ai_query_params() {
  static const RecordPtr decl = make("AiQueryParams", {required("mst", text()), required("question", text())});
  return decl;
}

// so_tk and tk_cha are text() although their values may look like numbers: as text, a value such
// as 0123 keeps its leading zero, which an integer would lose. cap is the only integer, and it has
// no default, so a missing cap has to be handled by the reader.
RecordPtr tai_khoan_input() {
  static const RecordPtr decl = make("TaiKhoanInput", {
                                                          required("mst", text()),
                                                          required("so_tk", text()),
                                                          required("ten_tk", text()),
                                                          optional("cap", integer()),
                                                          optional("tk_cha", text()),
                                                          optional("loai_tk", text()),
                                                          optional("che_do", text()),
                                                      });
  return decl;
}

// mst_cty and mst are two separate keys here, the first required and the second optional. The
// alert requests below that accept mst as another spelling of mst_cty cannot be copied for this
// record: one key would then stand for two fields.
RecordPtr doi_tuong_input() {
  static const RecordPtr decl = make("DoiTuongInput", {
                                                          required("mst_cty", text()),
                                                          required("ma_dt", text()),
                                                          required("ten", text()),
                                                          optional("mst", text()),
                                                          optional("dia_chi", text()),
                                                          optional("loai", text()),
                                                          optional("dien_thoai", text()),
                                                      });
  return decl;
}

// dvt, tk_kho and pp_gia_von are optional without a default, so this declaration supplies no
// fallback for them. A fallback belongs in the command, or here through with_default, as
// but_toan() does for its id.
RecordPtr vat_tu_input() {
  static const RecordPtr decl = make("VatTuInput", {
                                                       required("mst_cty", text()),
                                                       required("ma_vt", text()),
                                                       required("ten", text()),
                                                       optional("dvt", text()),
                                                       optional("tk_kho", text()),
                                                       optional("pp_gia_von", text()),
                                                   });
  return decl;
}

// nguyen_gia is a number() and may have a fraction, while so_thang_kh is an integer(). Only types
// are declared, not ranges: code that divides by so_thang_kh has to rule out zero itself.
// ngay_su_dung is text(), so no date form is asked of it here.
RecordPtr tscd_input() {
  static const RecordPtr decl = make("TscdInput", {
                                                      required("mst_cty", text()),
                                                      required("ma_ts", text()),
                                                      required("ten", text()),
                                                      required("nguyen_gia", number()),
                                                      required("so_thang_kh", integer()),
                                                      optional("ngay_su_dung", text()),
                                                      optional("tk_ts", text()),
                                                      optional("tk_kh", text()),
                                                      optional("tk_chi_phi", text()),
                                                  });
  return decl;
}

// Only so_tien is required, so an object holding nothing but so_tien = 100 fits, with id read as
// 0. tk_no and tk_co are each optional, which means that this record accepts a line with one of
// them or neither; a rule that needs both must be kept by the code that takes the line.
RecordPtr but_toan() {
  // `id` may be left out (it reads as 0) but null is refused: the lines are replaced, so the id is never used.
  static const RecordPtr decl = make("ButToan", {
                                                    with_default("id", integer(), 0),
                                                    optional("tk_no", text()),
                                                    optional("tk_co", text()),
                                                    required("so_tien", number()),
                                                    optional("dien_giai", text()),
                                                    optional("doi_tuong_id", integer()),
                                                    optional("vat_tu_id", integer()),
                                                    optional("so_luong", number()),
                                                    optional("don_gia", number()),
                                                });
  return decl;
}

// The optional id has no default, unlike the id of its lines, so leaving it out is not turned into
// 0 here.
RecordPtr chung_tu_input() {
  // but_toan() is called while this static is being built, which is fine as long as but_toan()
  // never calls back: entering a static's own initialisation again is undefined behaviour.
  // but_toan must be present as a list, and tong_tien is optional and not compared with the lines'
  // so_tien here. ngay_ct is text(), not date().
  static const RecordPtr decl = make("ChungTuInput", {
                                                         required("mst_cty", text()),
                                                         optional("id", integer()),
                                                         required("so_ct", text()),
                                                         required("ngay_ct", text()),
                                                         required("loai_ct", text()),
                                                         optional("dien_giai", text()),
                                                         optional("tong_tien", number()),
                                                         required("but_toan", list_of(record(but_toan()))),
                                                     });
  return decl;
}

// tk_no is required and tk_co optional, which is stricter than but_toan(), where both may be
// missing. id, match_type and priority have no default here, so the command decides what their
// absence means.
RecordPtr save_rule_params() {
  static const RecordPtr decl = make("SaveRuleParams", {
                                                           optional("id", integer()),
                                                           required("mst_cty", text()),
                                                           required("keyword", text()),
                                                           optional("match_type", text()),
                                                           required("tk_no", text()),
                                                           optional("tk_co", text()),
                                                           optional("ghi_chu", text()),
                                                           optional("priority", integer()),
                                                       });
  return decl;
}

// The keys mix types that are easy to confuse: id is text while hd_id is an integer, and thue_suat
// is text while tien_thue is a number. Changing a key or type here without changing what the
// preview writes would make its own lines fail to read back.
RecordPtr preview_journal_line() {
  // Read back exactly as the preview wrote it: every key required, so an edited line cannot lose one silently.
  static const RecordPtr decl =
      make("PreviewJournalLine",
           {
               required("id", text()),           required("hd_id", integer()),  required("so_hd", text()),
               required("ky_hieu_hd", text()),   required("ngay_hd", text()),   required("mst_doi_tac", text()),
               required("ten_doi_tac", text()),  required("ten_hang", text()),  required("dvt", text()),
               required("so_luong", number()),   required("don_gia", number()), required("tien_hang", number()),
               required("tien_thue", number()),  required("thue_suat", text()), required("tk_no", text()),
               required("tk_co", text()),        required("tk_thue", text()),   required("confidence", text()),
               required("match_source", text()), required("dien_giai", text()),
           });
  return decl;
}

// The edited preview lines come back whole inside the request, so one line that lacks any of its
// twenty keys makes the whole request unfit, rather than being read with a gap.
RecordPtr confirm_journal_params() {
  static const RecordPtr decl =
      make("ConfirmJournalParams", {
                                       required("mst", text()),
                                       required("chieu", text()),
                                       required("lines", list_of(record(preview_journal_line()))),
                                   });
  return decl;
}

// ban_ghi_id is text(), unlike the integer ids in other records, so a numeric id goes in as a
// string such as "42". du_lieu_cu and du_lieu_moi are text too: structured data has to be turned
// into a string by the caller, and either side may be missing.
RecordPtr audit_log_params() {
  static const RecordPtr decl = make("AuditLogParams", {
                                                           required("mst_cty", text()),
                                                           required("hanh_dong", text()),
                                                           required("bang_du_lieu", text()),
                                                           required("ban_ghi_id", text()),
                                                           optional("du_lieu_cu", text()),
                                                           optional("du_lieu_moi", text()),
                                                           optional("nguoi_thuc_hien", text()),
                                                       });
  return decl;
}

// All five fields are required. csv_content carries the content itself as text, not a path to a
// file, in contrast to source_path in rag_import_document_params().
RecordPtr import_sao_ke_input() {
  static const RecordPtr decl = make("ImportSaoKeInput", {
                                                             required("mst", text()),
                                                             required("ngan_hang", text()),
                                                             required("so_tai_khoan", text()),
                                                             required("chu_tai_khoan", text()),
                                                             required("csv_content", text()),
                                                         });
  return decl;
}

// Required are mst_cty, nha_cung_cap and loai_chu_ky; the other seven may be missing. The two
// counters, so_hd_tong and so_hd_da_dung, are independent here: nothing demands that they come
// together or that one stays below the other.
RecordPtr save_token_input() {
  static const RecordPtr decl = make("SaveTokenInput", {
                                                           optional("id", integer()),
                                                           required("mst_cty", text()),
                                                           optional("ten_cty", text()),
                                                           required("nha_cung_cap", text()),
                                                           required("loai_chu_ky", text()),
                                                           optional("seri_token", text()),
                                                           optional("ngay_het_han", text()),
                                                           optional("so_hd_tong", integer()),
                                                           optional("so_hd_da_dung", integer()),
                                                           optional("ghi_chu", text()),
                                                       });
  return decl;
}

// The main key is mst, with mstCty as its other spelling; mst_cty is not accepted by this record's
// declaration, although the watchdog and digest requests use it as their main key.
RecordPtr zalo_alert_request() {
  // The tail of 3 covers nguoi_nhan_id, webhook_url and secret_token, so an array form has four to
  // seven elements. A new required field must go before those three, and a new optional one at the
  // end raises the tail to 4.
  static const RecordPtr decl = make("ZaloAlertRequest",
                                     {
                                         also(required("mst", text()), {"mstCty"}),
                                         also(required("tieu_de", text()), {"tieuDe"}),
                                         also(required("noi_dung", text()), {"noiDung"}),
                                         also(required("muc_do", text()), {"mucDo"}),
                                         also(optional("nguoi_nhan_id", text()), {"nguoiNhanId"}),
                                         webhook_url(),
                                         secret_token(),
                                     },
                                     3);
  return decl;
}

// The webhook pair sits second and third, before required fields, so an array form cannot skip it
// even though both fields are optional. The tail of 2 covers only danh_sach_so_hd and ghi_chu,
// giving five to seven elements. A missing danh_sach_so_hd reads as an empty list, so the reader
// need not tell a missing list from an empty one.
RecordPtr watchdog_zalo_alert_request() {
  static const RecordPtr decl =
      make("WatchdogZaloAlertRequest",
           {
               also(required("mst_cty", text()), {"mst", "mstCty"}),
               webhook_url(),
               secret_token(),
               also(required("tong_so_hd_nguy_hiem", integer()), {"tongSoHdNguyHiem"}),
               also(required("tong_thiet_hai", number()), {"tongThietHai"}),
               also(with_default("danh_sach_so_hd", list_of(text()), Json::array()), {"danhSachSoHd"}),
               also(optional("ghi_chu", text()), {"ghiChu"}),
           },
           2);
  return decl;
}

// There is no mst field: the request carries totals only. An array form starts with the webhook
// pair and may drop just ghi_chu, so it has six or seven elements. The three counts are integers,
// while tong_tien is a number.
RecordPtr batch_zalo_alert_request() {
  static const RecordPtr decl = make("BatchZaloAlertRequest",
                                     {
                                         webhook_url(),
                                         secret_token(),
                                         also(required("tong_mst", integer()), {"tongMst"}),
                                         also(required("tong_chung_tu", integer()), {"tongChungTu"}),
                                         also(required("tong_phieu_kho", integer()), {"tongPhieuKho"}),
                                         also(required("tong_tien", number()), {"tongTien"}),
                                         also(optional("ghi_chu", text()), {"ghiChu"}),
                                     },
                                     1);
  return decl;
}

// Everything after mst_cty is optional and lies in the tail, so an array form may be a single
// element. The first field answers to mst_cty, mst or mstCty.
RecordPtr ceo_digest_zalo_request() {
  static const RecordPtr decl = make("CeoDigestZaloRequest",
                                     {
                                         also(required("mst_cty", text()), {"mst", "mstCty"}),
                                         webhook_url(),
                                         secret_token(),
                                         also(optional("sdt_nguoi_nhan", text()), {"sdtNguoiNhan"}),
                                     },
                                     3);
  return decl;
}

// Only question is required. The switches are optional booleans without a default, so they have
// three states: true, false and missing. Reading a missing one as false is a choice for the
// command, not something settled here. applicable_date is a date(), while privacy_mode and
// query_mode are plain text whose allowed values are not listed here.
RecordPtr rag_query_params() {
  static const RecordPtr decl = make("RagQueryParams", {
                                                           required("question", text()),
                                                           optional("mst", text()),
                                                           optional("session_id", text()),
                                                           optional("attached_doc_ids", list_of(text())),
                                                           optional("use_web_fallback", boolean()),
                                                           optional("save_history", boolean()),
                                                           optional("applicable_date", date()),
                                                           optional("privacy_mode", text()),
                                                           optional("use_public_legal_corpus", boolean()),
                                                           optional("query_mode", text()),
                                                       });
  return decl;
}

// Its eight keys all occur in rag_query_params() with the same types, which has save_history and
// query_mode besides. The order differs, though: mst comes last here and second there, so only the
// object form can be carried over from one to the other. A type changed in one should be changed
// in both.
RecordPtr research_job_params() {
  static const RecordPtr decl = make("ResearchJobParams", {
                                                              required("question", text()),
                                                              optional("session_id", text()),
                                                              optional("attached_doc_ids", list_of(text())),
                                                              optional("privacy_mode", text()),
                                                              optional("applicable_date", date()),
                                                              optional("use_public_legal_corpus", boolean()),
                                                              optional("use_web_fallback", boolean()),
                                                              optional("mst", text()),
                                                          });
  return decl;
}

// An empty object fits, since the only field is optional. The array form still needs its one
// element, because the tail is 0.
RecordPtr rag_create_session_params() {
  static const RecordPtr decl = make("RagCreateSessionParams", {optional("title", text())});
  return decl;
}

// source_path names the document to import and is the only required key. ocr_provider and
// force_local_extract appear again in rag_reindex_document_params() with the same types, so keep
// the two records in step.
RecordPtr rag_import_document_params() {
  static const RecordPtr decl = make("RagImportDocumentParams", {
                                                                    required("source_path", text()),
                                                                    optional("index_private_rag", boolean()),
                                                                    optional("session_id", text()),
                                                                    optional("ocr_provider", text()),
                                                                    optional("force_local_extract", boolean()),
                                                                });
  return decl;
}

// Takes a doc_id in place of a source path, and has neither session_id nor index_private_rag:
// those can be given at import only.
RecordPtr rag_reindex_document_params() {
  static const RecordPtr decl = make("RagReindexDocumentParams", {
                                                                     required("doc_id", text()),
                                                                     optional("ocr_provider", text()),
                                                                     optional("force_local_extract", boolean()),
                                                                 });
  return decl;
}

// The caller must name the destination; no default place is declared. This record takes one
// doc_id, the next one a list.
RecordPtr rag_export_document_excel_params() {
  static const RecordPtr decl =
      make("RagExportDocumentExcelParams", {required("doc_id", text()), required("destination_path", text())});
  return decl;
}

// The key is doc_ids and its value a list, so a single document still goes in as a list of one,
// such as ["a"].
RecordPtr rag_export_invoice_documents_params() {
  static const RecordPtr decl = make("RagExportInvoiceDocumentsParams",
                                     {required("doc_ids", list_of(text())), required("destination_path", text())});
  return decl;
}

// A record even for its single field, so the caller sends an object with the key doc_id rather
// than a bare string.
RecordPtr rag_delete_document_params() {
  static const RecordPtr decl = make("RagDeleteDocumentParams", {required("doc_id", text())});
  return decl;
}

}  // namespace sokara::arg_records
