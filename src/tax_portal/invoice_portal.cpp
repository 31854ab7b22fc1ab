/*
 * Serves single stored invoices: their detail and their XML file. The detail command goes from the
 * cheapest source to the dearest, from the cache through the running backfill to a portal session
 * of its own, and stores what it fetched so that the next call ends at the cache. The XML command
 * asks the portal on each call. Both build the portal query from the stored invoice row, so the
 * invoice must already be in the database.
 */
#include "tax_portal/invoice_portal.h"

#include <filesystem>
#include <system_error>

#include "books/tax_code.h"
#include "core/fs.h"
#include "core/json.h"
#include "invoices/portal_detail.h"
#include "invoices/reads.h"
#include "tax_portal/backfill.h"
#include "tax_portal/session_call.h"

namespace sokara::tax_portal {

namespace {

constexpr const char* kPhienHetHan =
    "Chưa có chi tiết trên máy và phiên GDT đã hết hạn. Bấm Đồng bộ để đăng nhập lại rồi mở lại hóa đơn.";

// A cached text that does not parse is reported as an error; it does not lead to a new fetch.
Result<records::ApiReply<PortalInvoiceDetail>> from_cache(const std::string& text) {
  Json detail;
  std::string error;
  if (!parse_json(text, detail, &error)) return Err::database("Cache chi tiết hóa đơn bị lỗi JSON: " + error);
  return records::api_ok_record(PortalInvoiceDetail{std::move(detail), "cache"});
}

}  // namespace

std::string invoice_xml_file_name(const invoices::HoaDon& hoa_don) {
  return books::ten_file_an_toan(hoa_don.mst_nguoi_ban) + "_" + books::ten_file_mst(hoa_don.ky_hieu_hd) + "_" +
         books::ten_file_mst(hoa_don.so_hd) + ".xml";
}

Result<records::ApiReply<PortalInvoiceDetail>> lay_chi_tiet_hoa_don_gdt(const PortalEnv& env, const AppState& state,
                                                                        int64_t id) {
  auto cached = invoices::get_hoa_don_detail_json(*state.db, id);
  if (!cached) return cached.err();
  if (*cached) return from_cache(**cached);

  auto hoa_don = invoices::lay_hoa_don_theo_id(*state.db, id);
  if (!hoa_don) return hoa_don.err();
  // The backfill may have stored the detail since the first look, and finding it now spares a
  // portal session.
  cached = invoices::get_hoa_don_detail_json(*state.db, id);
  if (!cached) return cached.err();
  if (*cached) return from_cache(**cached);

  if (prioritize_invoice(env.events, state, hoa_don->mst_cty, id)) {
    // The backfill serves the queue first; wait for it to store the detail while it still works for this company.
    const auto deadline = std::chrono::steady_clock::now() + kChoBackfillToiDa;
    // Two limits end the wait. `waited` counts the planned sleeps, 120000 / 250 = 480 rounds, and
    // holds even if env.sleep returns at once; the deadline holds when the lookups themselves take
    // long.
    for (auto waited = std::chrono::milliseconds(0); waited < kChoBackfillToiDa; waited += kChoBackfillMoiLan) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      cached = invoices::get_hoa_don_detail_json(*state.db, id);
      if (!cached) return cached.err();
      if (*cached) return from_cache(**cached);
      env.sleep(kChoBackfillMoiLan);
      // Once the backfill has left this company, nothing more can be expected from the queue, so
      // the command fetches the detail itself.
      if (!backfill_running_for(state, hoa_don->mst_cty)) break;
    }
  }

  auto payload = tham_so_tra_cuu_hoa_don(*hoa_don);
  if (!payload) return payload.err();
  auto detail =
      gdt_session_call(env, state, hoa_don->mst_cty, "invoice_detail", "lay_chi_tiet_hoa_don", *payload, false);
  if (!detail) {
    if (detail.kind() == ErrorKind::SessionExpired) {
      // This is a Result that holds a value, whose reply is a failure; callers have to check both
      // levels.
      return records::ApiReply<PortalInvoiceDetail>::failure(Err::session_expired(kPhienHetHan));
    }
    return detail.err();
  }
  // write_json has to run before the move below empties `detail`. A refused save fails the command
  // even though the detail was fetched.
  if (auto st = invoices::luu_chi_tiet_hoa_don(*state.db, id, write_json(*detail)); !st) return st.err();
  return records::api_ok_record(PortalInvoiceDetail{std::move(*detail), "gdt"});
}

Result<records::ApiReply<SavedFilePath>> export_xml_hoa_don_gdt(const PortalEnv& env, const AppState& state,
                                                                int64_t id) {
  auto hoa_don = invoices::lay_hoa_don_theo_id(*state.db, id);
  if (!hoa_don) return hoa_don.err();
  auto payload = tham_so_tra_cuu_hoa_don(*hoa_don);
  if (!payload) return payload.err();
  auto data = gdt_session_call(env, state, hoa_don->mst_cty, "invoice_xml", "export_xml", *payload, true);
  if (!data) return data.err();
  // The iterator may be dereferenced only after the is_object and end tests of the next condition,
  // which therefore come first there.
  auto xml = data->is_object() ? data->find("xml") : data->end();
  if (!data->is_object() || xml == data->end() || !xml->is_string()) {
    return Err::outside_service("GDT không trả về nội dung XML hợp lệ");
  }
  if (state.data_dir.empty()) return Err::failed("Không tìm thấy thư mục dữ liệu của ứng dụng");
  const std::filesystem::path folder = state.data_dir / "xml";
  if (auto made = create_private_folders(folder); !made) {
    return Err::failed("Không tạo được thư mục " + folder.string() + ": " + made.error());
  }
  const std::filesystem::path file = folder / invoice_xml_file_name(*hoa_don);
  // The file is written before its path is recorded, so a failed write never leaves the invoice
  // pointing at it. If recording fails, the file stays on disk.
  if (auto st = write_file_atomic(file, xml->get_ref<const std::string&>()); !st) return st.err();
  const std::string path = file.string();
  if (auto st = invoices::set_invoice_xml_file(*state.db, id, path); !st) return st.err();
  return records::api_ok_record(SavedFilePath{.file_path = path});
}

}  // namespace sokara::tax_portal
