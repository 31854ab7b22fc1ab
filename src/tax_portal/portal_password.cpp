#include "tax_portal/portal_password.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>

#include "db/rows.h"
#include "local_at_rest/column_cipher.h"

namespace sokara::tax_portal {

namespace {

struct StoredPassword {
  std::string mat_khau_ma_hoa;
  static auto fields() { return std::make_tuple(records::field("mat_khau_ma_hoa", &StoredPassword::mat_khau_ma_hoa)); }
};

}  // namespace

Result<std::string> lay_mat_khau_gdt(const AppState& state, std::string_view mst) {
  auto not_found = [&](const std::string& cause) {
    return Err::not_found(fmt::format("Không tìm thấy cấu hình hoạt động cho MST {}: {}", mst, cause));
  };
  auto conn = state.db->acquire();
  if (!conn) return not_found(conn.error());
  auto row = db::query_exactly_one<StoredPassword>(
      **conn, "SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty WHERE mst = ? AND active = 1", mst);
  if (!row) return not_found(row.error());

  sokara::StoredPassword opened;
  std::optional<std::string> resealed;
  {
    std::lock_guard key_lock(state.app_key->mu);
    auto decrypted = decrypt_stored_password(row->mat_khau_ma_hoa, state.app_key->value);
    if (!decrypted) {
      return Err::failed(fmt::format("Lỗi giải mã mật khẩu: {}. Hãy vào Cấu hình → nhập lại mật khẩu GDT rồi lưu.",
                                     decrypted.error()));
    }
    opened = std::move(*decrypted);
    if (opened.is_legacy_plaintext) {
      auto sealed = encrypt_string(opened.password, state.app_key->value);
      if (!sealed) return sealed.err();
      resealed = std::move(*sealed);
    }
  }
  if (resealed) {
    // A failed write-back leaves the plain value, which the next read seals again.
    (void)(*conn)->execute("UPDATE cau_hinh_cong_ty SET mat_khau_ma_hoa = ? WHERE mst = ? AND active = 1", *resealed,
                           mst);
  }
  return std::move(opened.password);
}

}  // namespace sokara::tax_portal
