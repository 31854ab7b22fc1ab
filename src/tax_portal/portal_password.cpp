/*
 * Fetches the company's stored password, opens it with the app key and writes it back sealed when
 * it was still plain. One connection serves the read and the write-back, while the key lock covers
 * just the cipher work.
 */
#include "tax_portal/portal_password.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>

#include "books/company_registry.h"
#include "local_at_rest/column_cipher.h"

namespace sokara::tax_portal {

Result<std::string> lay_mat_khau_gdt(const AppState& state, std::string_view mst) {
  // A failed connection and a failed row lookup share this text, with the cause at its end.
  auto not_found = [&](const std::string& cause) {
    return Err::not_found(fmt::format("Không tìm thấy cấu hình hoạt động cho MST {}: {}", mst, cause));
  };
  auto conn = state.db->acquire();
  if (!conn) return not_found(conn.error());
  auto row = books::active_company_sealed_password(**conn, mst);
  if (!row) return not_found(row.error());

  sokara::StoredPassword opened;
  std::optional<std::string> resealed;
  {
    std::lock_guard key_lock(state.app_key->mu);
    auto decrypted = decrypt_stored_password(*row, state.app_key->value);
    if (!decrypted) {
      return Err::failed(fmt::format("Lỗi giải mã mật khẩu: {}. Hãy vào Cấu hình → nhập lại mật khẩu GDT rồi lưu.",
                                     decrypted.error()));
    }
    opened = std::move(*decrypted);
    if (opened.is_legacy_plaintext) {
      // Sealed inside the same lock because it needs the key too; the result is kept outside the
      // block so the row is written after the lock is released.
      auto sealed = encrypt_string(opened.password, state.app_key->value);
      if (!sealed) return sealed.err();
      resealed = std::move(*sealed);
    }
  }
  if (resealed) {
    // A failed write-back leaves the plain value, which the next read seals again.
    (void)books::reseal_active_company_password(**conn, mst, *resealed);
  }
  return std::move(opened.password);
}

}  // namespace sokara::tax_portal
