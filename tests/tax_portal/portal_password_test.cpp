/*
 * Checks how a company's portal password is read from its database row. Each test writes a row,
 * reads the password through lay_mat_khau_gdt, then looks at the column again to see whether the
 * read rewrote it.
 */
#include "tax_portal/portal_password.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "local_at_rest/column_cipher.h"
#include "support/result_assert.h"
#include "support/store_test.h"

namespace sokara::tax_portal {
namespace {

class PortalPassword : public testing::StoreTest {
 protected:
  void store(const std::string& stored, int active = 1) {
    auto conn = state->db->acquire();
    auto st = (*conn)->execute(
        "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES ('A', "
        "'0101', ?, ?)",
        stored, active);
    ASSERT_OK(st);
  }
  std::string stored() { return value("SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty"); }
  // Folds success and error into one string, so a single EXPECT_EQ covers either outcome.
  std::string read(const std::string& mst = "0101") {
    auto password = lay_mat_khau_gdt(*state, mst);
    return password ? *password : "failed: " + password.error();
  }
  std::string seal(const std::string& text) { return encrypt_string(text, state->app_key->value).value(); }
};

TEST_F(PortalPassword, ASealedPasswordOpensAndStaysAsItIs) {
  const std::string sealed = seal("bí mật");
  store(sealed);
  EXPECT_EQ(read(), "bí mật");
  EXPECT_EQ(stored(), sealed);
}

TEST_F(PortalPassword, APlainPasswordIsTrimmedAndSealedOnFirstUse) {
  store("  mat khau cu \t");
  EXPECT_EQ(read(), "mat khau cu");
  // The column must now open to the trimmed text, without the outer spaces and tab.
  const std::string sealed = stored();
  EXPECT_EQ(decrypt_string(sealed, state->app_key->value).value(), "mat khau cu");
  // This second read starts from the sealed value and must leave it unchanged.
  EXPECT_EQ(read(), "mat khau cu");
  EXPECT_EQ(stored(), sealed);
}

TEST_F(PortalPassword, Failures) {
  // The pattern is not a compile-time constant here, hence fmt::runtime below.
  const std::string no_row =
      "failed: Không tìm thấy cấu hình hoạt động cho MST {}: Không tìm thấy bản ghi phù hợp trong dữ liệu";
  // With active = 0 the row exists but is reported as not found.
  store(seal("x"), 0);
  EXPECT_EQ(read(), fmt::format(fmt::runtime(no_row), "0101"));
  // The leading space must come back in the message, so the MST is echoed untrimmed.
  EXPECT_EQ(read(" 0101"), fmt::format(fmt::runtime(no_row), " 0101"));
  exec("UPDATE cau_hinh_cong_ty SET active = 1, mat_khau_ma_hoa = '   '");
  EXPECT_EQ(read(),
            "failed: Lỗi giải mã mật khẩu: Mật khẩu trống — hãy lưu lại trong Cấu hình. Hãy vào Cấu hình → "
            "nhập lại mật khẩu GDT rồi lưu.");
  // A blank password is refused and is not sealed over.
  EXPECT_EQ(stored(), "   ");
  // A plain password that happens to look sealed is taken as sealed, and does not open.
  exec("UPDATE cau_hinh_cong_ty SET mat_khau_ma_hoa = 'YWJj:ZGVm'");
  // Only the prefix is compared, leaving the decryption error's own wording open.
  EXPECT_TRUE(read().starts_with("failed: Lỗi giải mã mật khẩu: ")) << read();
  EXPECT_EQ(stored(), "YWJj:ZGVm");
}

}  // namespace
}  // namespace sokara::tax_portal
