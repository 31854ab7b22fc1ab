// A started local store with the banking commands over it: calls go through the real argument reader; helpers seed
// invoices and bank transactions and read the stored rows back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "banking/commands.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/store_test.h"

namespace sokara::testing {

// One invoice row to seed; the other party is the buyer of a sales invoice, the seller of a purchase invoice.
struct Invoice {
  std::string chieu = "mua_vao";
  std::string so_hd;
  std::optional<std::string> ngay_hd{};
  double tong_tien = 0;
  std::string mst_nguoi_ban = "0300000001";
  std::string ten_nguoi_ban = "Người bán";
  std::optional<std::string> mst_nguoi_mua{};
  std::optional<std::string> ten_nguoi_mua{};
  std::string ky_hieu_hd = "C24TAA";
  std::string mst_cty = "0101000000";
  std::optional<std::string> dia_chi_nguoi_ban{};
  std::optional<std::string> dia_chi_nguoi_mua{};
};

// One bank transaction row to seed.
struct BankRow {
  std::optional<std::string> ngay_gd{};
  std::optional<std::string> dien_giai{};
  double phat_sinh_no = 0;
  double phat_sinh_co = 0;
  std::optional<int64_t> hoa_don_id{};
  std::string trang_thai_doi_soat = "chua_khop";
  std::string mst_cty = "0101000000";
};

class BankingTest : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return banking::commands(); }

  int64_t add(const Invoice& h) {
    InvoiceRow row = invoice_with_table_defaults();
    row.loai_hd = "01GTKT";
    row.chieu = h.chieu;
    row.ky_hieu_hd = h.ky_hieu_hd;
    row.so_hd = h.so_hd;
    row.ngay_hd = h.ngay_hd;
    row.mst_nguoi_ban = h.mst_nguoi_ban;
    row.ten_nguoi_ban = h.ten_nguoi_ban;
    row.mst_nguoi_mua = h.mst_nguoi_mua;
    row.ten_nguoi_mua = h.ten_nguoi_mua;
    row.tong_tien = h.tong_tien;
    row.mst_cty = h.mst_cty;
    row.dia_chi_nguoi_ban = h.dia_chi_nguoi_ban;
    row.dia_chi_nguoi_mua = h.dia_chi_nguoi_mua;
    return seed_invoice(*state->db, row);
  }

  int64_t add(const BankRow& g) {
    return insert(
        "INSERT INTO giao_dich_ngan_hang (ngan_hang, so_tai_khoan, chu_tai_khoan, ngay_gd, dien_giai, phat_sinh_no,"
        " phat_sinh_co, hoa_don_id, trang_thai_doi_soat, mst_cty) VALUES ('VCB', '0071000', 'CTY A', ?, ?, ?, ?, ?, ?,"
        " ?)",
        g.ngay_gd, g.dien_giai, g.phat_sinh_no, g.phat_sinh_co, g.hoa_don_id, g.trang_thai_doi_soat, g.mst_cty);
  }

 private:
  template <class... Params>
  int64_t insert(const std::string& sql, const Params&... params) {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    if (!conn) return 0;
    auto st = (*conn)->execute(sql, params...);
    EXPECT_OK(st);
    return (*conn)->last_insert_rowid();
  }
};

}  // namespace sokara::testing
