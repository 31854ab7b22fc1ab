// A started database with a few invoices of one company, and short ways to change them behind the application's back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/invoice_chain.h"
#include "db/db_test_support.h"
#include "db/rows.h"

namespace sokara::testing {

// The check's messages for a row of the fixture's series.
inline std::string link_broken(const std::string& so_hd, int64_t id) {
  return "Gãy chuỗi liên kết tại HĐ số " + so_hd + " (1C24TAA) [ID: " + std::to_string(id) +
         "]: prev_hash không khớp bản ghi trước.";
}
inline std::string hash_broken(const std::string& so_hd, int64_t id) {
  return "Phát hiện sai lệch nội dung/số tiền tại HĐ số " + so_hd + " (1C24TAA) [ID: " + std::to_string(id) +
         "]: chữ ký dữ liệu không khớp.";
}

class ChainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_TRUE(started.ok()) << started.error();
    state_ = *started;
  }

  // Adds an invoice of `mst_cty` (no date when `ngay_hd` is empty) and gives its id.
  int64_t add_invoice(const std::string& so_hd, const std::string& ngay_hd, double tong_tien,
                      const std::string& mst_cty = "0101") {
    auto conn = state_->db->acquire();
    EXPECT_TRUE(conn.ok()) << conn.error();
    std::optional<std::string> date;
    if (!ngay_hd.empty()) date = ngay_hd;
    auto st = (*conn)->execute(
        "INSERT INTO hoa_don (loai_hd, chieu, ky_hieu_hd, so_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, tong_tien, "
        "mst_cty) VALUES ('01GTKT', 'mua_vao', '1C24TAA', ?, ?, '0300', 'Người bán', ?, ?)",
        so_hd, date, tong_tien, mst_cty);
    EXPECT_TRUE(st.ok()) << st.error();
    return (*conn)->last_insert_rowid();
  }

  // Runs SQL as someone editing the database file would.
  void sql(const std::string& text) {
    auto conn = state_->db->acquire();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto st = (*conn)->exec_script(text);
    ASSERT_TRUE(st.ok()) << st.error() << " in " << text;
  }

  audit::KetQuaKiemTraToanVen check(const std::string& mst_cty = "0101") {
    auto result = audit::check_invoice_chain(*state_->db, mst_cty);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? *result : audit::KetQuaKiemTraToanVen{};
  }

  // "prev_hash|row_hash" of one row, NULL as "NULL".
  std::string links(int64_t id) {
    return value(harness_.db_path(),
                 "SELECT COALESCE(prev_hash, 'NULL') || '|' || COALESCE(row_hash, 'NULL') FROM hoa_don WHERE id = " +
                     std::to_string(id));
  }

  // "id|prev_hash|row_hash" of every row, in id order.
  std::vector<std::string> all_links() {
    return rows(harness_.db_path(),
                "SELECT id, COALESCE(prev_hash, 'NULL'), COALESCE(row_hash, 'NULL') FROM hoa_don "
                "ORDER BY id");
  }

  static constexpr const char* kTampered = "CẢNH BÁO: Phát hiện dữ liệu bị sửa đổi hoặc xóa bất thường ngoài hệ thống!";
  static constexpr const char* kIntact =
      "Cơ sở dữ liệu hoàn toàn toàn vẹn, không có dấu hiệu bị can thiệp ngoài phần mềm.";
  static constexpr const char* kSealed =
      "Đã khởi tạo chuỗi bảo mật toàn vẹn (Hash Chain) thành công cho toàn bộ hóa đơn.";

  StartHarness harness_;
  std::shared_ptr<AppState> state_;
};

}  // namespace sokara::testing
