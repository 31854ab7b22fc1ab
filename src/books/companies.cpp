#include "books/companies.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "books/records.h"
#include "books/tax_code.h"
#include "core/utf8.h"
#include "db/company_rows.h"
#include "db/init_database.h"
#include "db/rows.h"
#include "invoices/company_rows.h"
#include "local_at_rest/column_cipher.h"

namespace sokara::books {

namespace {

// The company's rows in every table of its books, stock notes, invoices and synchronisation, in an order that keeps
// every foreign key whole: journal lines before their vouchers, stock note lines before their notes, then the
// invoices (their details first, through the invoice register), the company row last. Each count is of the table's
// own rows. What outlives the company is not touched: its tax-filing dossiers, posting rules and learned postings,
// signing tokens and audit trail.
struct CompanyTable {
  int64_t DeletedRows::*count;             // where the reply's `deleted` counts its rows
  std::string_view sql;                    // a table of the books
  std::optional<db::CompanyRows> above{};  // a table of a folder above the books, deleted by the schema's owner
};
constexpr CompanyTable kBeforeInvoices[] = {
    {&DeletedRows::but_toan, "DELETE FROM but_toan WHERE mst_cty = ?"},
    {&DeletedRows::chung_tu, "DELETE FROM chung_tu WHERE mst_cty = ?"},
    {&DeletedRows::danh_muc_tai_khoan, "DELETE FROM danh_muc_tai_khoan WHERE mst_cty = ?"},
    {&DeletedRows::doi_tuong, "DELETE FROM doi_tuong WHERE mst_cty = ?"},
    {&DeletedRows::vat_tu, "DELETE FROM vat_tu_hang_hoa WHERE mst_cty = ?"},
    {&DeletedRows::tscd, {}, db::CompanyRows::FixedAssets},
    {&DeletedRows::ky_khoa_so, "DELETE FROM ky_khoa_so WHERE mst_cty = ?"},
    {&DeletedRows::chi_tiet_phieu_kho, {}, db::CompanyRows::StockNoteLines},
    {&DeletedRows::phieu_kho, {}, db::CompanyRows::StockNotes},
};
constexpr CompanyTable kAfterInvoices[] = {
    {&DeletedRows::giao_dich_ngan_hang, {}, db::CompanyRows::BankLines},
    {&DeletedRows::lich_su_tai, {}, db::CompanyRows::DownloadHistory},
    {&DeletedRows::sync_state, {}, db::CompanyRows::SyncState},
    {&DeletedRows::cau_hinh, "DELETE FROM cau_hinh_cong_ty WHERE mst = ?"},
};

struct RowId {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &RowId::id)); }
};

// Removes "gdt-session-{code}.json" from the session folder, the data folder and the sidecar folder; counts the
// files removed. Missing files, folders and failed removals are passed over.
int64_t remove_session_files(const std::filesystem::path& data_dir, const std::string& mst) {
  const std::string name = "gdt-session-" + ten_file_an_toan(mst) + ".json";
  int64_t removed = 0;
  for (const auto& path : {data_dir / "gdt-sessions" / name, data_dir / name, data_dir / "sidecar" / name}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::remove(path, ec)) ++removed;
  }
  return removed;
}

}  // namespace

Result<records::ApiReply<std::string>> luu_cau_hinh(const AppState& state, const std::string& ten_cty,
                                                    const std::string& mst, const std::string& mat_khau,
                                                    const std::optional<std::string>& thu_muc_luu) {
  std::lock_guard key_lock(state.app_key->mu);
  auto cipher = encrypt_string(mat_khau, state.app_key->value);
  if (!cipher) return cipher.err();
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // An update in place: a replace would give the company a new id and reset its regime and folder.
  auto row = db::query_one<RowId>(
      **conn,
      "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, thu_muc_luu, active) VALUES (?, ?, ?, ?, 1)"
      " ON CONFLICT(mst) DO UPDATE SET ten_cty = excluded.ten_cty, mat_khau_ma_hoa = excluded.mat_khau_ma_hoa,"
      " thu_muc_luu = COALESCE(excluded.thu_muc_luu, cau_hinh_cong_ty.thu_muc_luu), active = 1"
      " RETURNING id",
      ten_cty, mst, *cipher, thu_muc_luu);
  if (!row) return row.err();
  if (!*row) return Err::database("Không lưu được cấu hình công ty");
  return records::api_ok_record(std::to_string((*row)->id), "Đã lưu cấu hình cho " + ten_cty);
}

Result<records::ApiReply<std::vector<CauHinhCongTy>>> lay_danh_sach_cong_ty(const AppState& state,
                                                                            bool include_inactive) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Every page asks for the list: its statement is compiled once per connection.
  auto rows = db::query_all_cached<CauHinhCongTy>(
      **conn, include_inactive
                  ? "SELECT id, ten_cty, mst, mat_khau_ma_hoa, thu_muc_luu, active, created_at, che_do_ke_toan"
                    " FROM cau_hinh_cong_ty"
                    " ORDER BY active DESC, ten_cty"
                  : "SELECT id, ten_cty, mst, mat_khau_ma_hoa, thu_muc_luu, active, created_at, che_do_ke_toan"
                    " FROM cau_hinh_cong_ty"
                    " WHERE active = 1 ORDER BY ten_cty");
  if (!rows) return rows.err();
  return records::api_ok_record(*rows);
}

Result<records::ApiReply<CompanyDeletion>> xoa_cong_ty_va_du_lieu(const AppState& state, const std::string& mst_arg) {
  using Reply = records::ApiReply<CompanyDeletion>;
  if (trim_unicode_space(mst_arg).empty()) return Reply::failure(Err::invalid_input("Thiếu MST"));
  // A detail backfill running for this company sees its row gone before its next invoice and ends.

  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  // The company named: the one stored under exactly this code (an earlier build kept codes as typed, white space
  // and all), else the one of the code without its white space. Every row deleted is of that code alone: another
  // company whose code differs only by white space keeps all its rows.
  auto exact = db::query_one<RowId>(**conn, "SELECT id FROM cau_hinh_cong_ty WHERE mst = ?", mst_arg);
  if (!exact) return exact.err();
  const std::string mst = *exact ? mst_arg : std::string(trim_unicode_space(mst_arg));
  CompanyDeletion reply{{}, mst};
  auto delete_rows = [&](std::span<const CompanyTable> tables) -> Status {
    for (const auto& table : tables) {
      if (table.above) {
        auto deleted = db::delete_company_rows(**conn, *table.above, mst);
        if (!deleted) return deleted.err();
        reply.deleted.*table.count = *deleted;
        continue;
      }
      if (auto st = (*conn)->execute(table.sql, mst); !st) return st;
      reply.deleted.*table.count = (*conn)->changes();
    }
    return {};
  };
  if (auto st = delete_rows(kBeforeInvoices); !st) return st.err();
  auto invoices = invoices::delete_company_invoices(**conn, mst);
  if (!invoices) return invoices.err();
  reply.deleted.hoa_don_detail = invoices->hoa_don_detail;
  reply.deleted.hoa_don = invoices->hoa_don;
  if (auto st = delete_rows(kAfterInvoices); !st) return st.err();
  if (reply.deleted.cau_hinh == 0) {
    tx->rollback();
    return Reply::failure(Err::not_found("Không tìm thấy công ty để xóa"));
  }
  if (auto st = tx->commit(); !st) return st.err();
  // Its code, when it had white space, no longer names a company: a command given it now takes it trimmed.
  if (auto st = publish_codes_stored_with_white_space(**conn); !st) return st.err();

  reply.deleted.gdt_session_files = remove_session_files(state.data_dir, mst);
  return Reply::ok(reply, "Đã xóa công ty và dữ liệu liên quan");
}

}  // namespace sokara::books
