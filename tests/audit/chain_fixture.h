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
#include "support/invoice_seed.h"
#include "support/result_assert.h"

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
    ASSERT_OK(started);
    state_ = *started;
  }

  // A purchase invoice of the fixture's series, of `mst_cty` (no date when `ngay_hd` is empty).
  static InvoiceRow series_invoice(const std::string& so_hd, const std::string& ngay_hd, double tong_tien,
                                   const std::string& mst_cty = "0101000000") {
    InvoiceRow row = invoice_with_table_defaults();
    row.loai_hd = "01GTKT";
    row.chieu = "mua_vao";
    row.ky_hieu_hd = "1C24TAA";
    row.so_hd = so_hd;
    if (!ngay_hd.empty()) row.ngay_hd = ngay_hd;
    row.mst_nguoi_ban = "0300000000";
    row.ten_nguoi_ban = "Người bán";
    row.tong_tien = tong_tien;
    row.mst_cty = mst_cty;
    return row;
  }

  // Adds an invoice of `mst_cty` (no date when `ngay_hd` is empty) and gives its id.
  int64_t add_invoice(const std::string& so_hd, const std::string& ngay_hd, double tong_tien,
                      const std::string& mst_cty = "0101000000") {
    return seed_invoice(*state_->db, series_invoice(so_hd, ngay_hd, tong_tien, mst_cty));
  }

  // Runs SQL as someone editing the database file would.
  void sql(const std::string& text) {
    auto conn = state_->db->acquire();
    ASSERT_OK(conn);
    auto st = (*conn)->exec_script(text);
    ASSERT_OK(st) << " in " << text;
  }

  audit::KetQuaKiemTraToanVen check(const std::string& mst_cty = "0101000000") {
    auto result = audit::check_invoice_chain(*state_->db, mst_cty);
    EXPECT_OK(result);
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
