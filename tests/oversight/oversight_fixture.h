// A started local store with the oversight commands over it, the high-risk seller list of the test in a resource
// folder of its own, and helpers that seed invoices, bank transactions, journal lines (through the voucher writer)
// and items.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/fs.h"
#include "oversight/commands.h"
#include "oversight/high_risk_sellers.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/store_test.h"
#include "support/temp_dir.h"
#include "support/voucher_seed.h"

namespace sokara::testing {

// Tax codes on the test's high-risk list; the installation's own list ships empty.
inline constexpr const char* kListedSeller = "0109999991";
inline constexpr const char* kOtherListedSeller = "0109999992";

// One invoice to seed; every member has its value here so that tests name only what matters to them.
struct Invoice {
  std::string chieu = "mua_vao";
  std::string ky_hieu_hd = "C24TAA";
  std::string so_hd = "1";
  std::optional<std::string> ngay_hd = "2024-03-05";
  std::string mst_nguoi_ban = "0311111111";
  std::string ten_nguoi_ban = "Công ty TNHH Minh Phát";
  std::optional<std::string> mst_nguoi_mua{};
  std::optional<std::string> ten_nguoi_mua{};
  double tien_truoc_thue = 0;
  double tien_thue = 0;
  double tong_tien = 0;
  std::string trang_thai = "Hóa đơn mới";
  std::optional<std::string> ma_hd_goc{};
  std::string mst_cty = "0101000000";
  std::optional<std::string> detail_json{};
};

class OversightTest : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return oversight::commands(); }

  void SetUp() override {
    StoreTest::SetUp();
    write_seller_list(std::string("# test list\n") + kListedSeller + "\n" + kOtherListedSeller + "  # second\n");
    runner->app().resource_dir = resources_.path();
  }

  void write_seller_list(const std::string& text) {
    ASSERT_OK(write_file_atomic(resources_.path() / oversight::kHighRiskSellersFile, text));
  }

  oversight::HighRiskSellers sellers() {
    auto list = oversight::HighRiskSellers::load(resources_.path());
    EXPECT_OK(list);
    return list ? *list : oversight::HighRiskSellers();
  }

  // Inserts the invoice; gives its id.
  int64_t add(const Invoice& h) {
    InvoiceRow row;
    row.chieu = h.chieu;
    row.ky_hieu_hd = h.ky_hieu_hd;
    row.so_hd = h.so_hd;
    row.ngay_hd = h.ngay_hd;
    row.mst_nguoi_ban = h.mst_nguoi_ban;
    row.ten_nguoi_ban = h.ten_nguoi_ban;
    row.mst_nguoi_mua = h.mst_nguoi_mua;
    row.ten_nguoi_mua = h.ten_nguoi_mua;
    row.tien_truoc_thue = h.tien_truoc_thue;
    row.tien_thue = h.tien_thue;
    row.tong_tien = h.tong_tien;
    row.trang_thai = h.trang_thai;
    row.ma_hd_goc = h.ma_hd_goc;
    row.mst_cty = h.mst_cty;
    row.legacy_detail_json = h.detail_json;
    return seed_invoice(*state->db, row);
  }

  void add_bank(std::optional<std::string> dien_giai, double phat_sinh_no, const std::string& mst = "0101000000") {
    exec_values(
        "INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, dien_giai, phat_sinh_no,"
        " mst_cty) VALUES ('VCB', '0071000', 'CTY', '2024-01-05', ?, ?, ?)",
        dien_giai, phat_sinh_no, mst);
  }

  // One voucher dated `ngay_ct` with one line debiting `tk_no` and crediting `tk_co`, written by the voucher writer.
  void add_line(const std::string& ngay_ct, const std::string& tk_no, const std::string& tk_co, double so_tien,
                const std::string& dien_giai = "", const std::string& mst = "0101000000") {
    seed_voucher(*state->db, voucher(mst, "CT" + std::to_string(++vouchers_), ngay_ct, "PKT",
                                     {journal_line(tk_no, tk_co, so_tien, dien_giai)}));
  }

  void add_item(const std::string& ma_vt, const std::string& ten, double so_luong_ton, int active = 1) {
    exec_values(
        "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, so_luong_ton, active) VALUES ('0101000000', ?, ?, ?, ?)",
        ma_vt, ten, so_luong_ton, active);
  }

 private:
  TempDir resources_;
  int vouchers_ = 0;
};

}  // namespace sokara::testing
