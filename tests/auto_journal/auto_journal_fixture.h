// A started local store with the auto-journal's commands over it: calls go through the real argument reader and
// return the reply text; invoices are seeded through the invoice seed builder with their ids, other rows by SQL text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto_journal/commands.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/store_test.h"
#include "support/voucher_seed.h"

namespace sokara::testing {

// One invoice row to seed; `detail` goes to `hoa_don_detail`, `older_detail` to the invoice row's own column.
struct SeedInvoice {
  int64_t id = 0;
  std::string chieu = "mua_vao";
  std::string so_hd = "1";
  std::string ky_hieu_hd = "C24TAA";
  std::optional<std::string> ngay_hd = "2024-03-05";
  std::string mst_nguoi_ban = "0311000000";
  std::string ten_nguoi_ban = "Công ty Giấy Sài Gòn";
  std::optional<std::string> mst_nguoi_mua = "0101000000";
  std::optional<std::string> ten_nguoi_mua = "Công ty Mua";
  double tien_truoc_thue = 1000000;
  double tien_thue = 80000;
  std::string thue_suat = "8%";
  std::string mst_cty = "0101000000";
  std::string trang_thai = "Hợp lệ";
  std::optional<std::string> detail = std::nullopt;
  std::optional<std::string> older_detail = std::nullopt;
};

class AutoJournalTest : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return auto_journal::commands(); }

  void add_invoice(const SeedInvoice& inv) {
    InvoiceRow row = invoice_with_table_defaults();
    row.id = inv.id;
    row.loai_hd = "1";
    row.chieu = inv.chieu;
    row.ky_hieu_hd = inv.ky_hieu_hd;
    row.so_hd = inv.so_hd;
    row.ngay_hd = inv.ngay_hd;
    row.mst_nguoi_ban = inv.mst_nguoi_ban;
    row.ten_nguoi_ban = inv.ten_nguoi_ban;
    row.mst_nguoi_mua = inv.mst_nguoi_mua;
    row.ten_nguoi_mua = inv.ten_nguoi_mua;
    row.tien_truoc_thue = inv.tien_truoc_thue;
    row.thue_suat = inv.thue_suat;
    row.tien_thue = inv.tien_thue;
    row.tong_tien = inv.tien_truoc_thue + inv.tien_thue;
    row.trang_thai = inv.trang_thai;
    row.mst_cty = inv.mst_cty;
    row.legacy_detail_json = inv.older_detail;
    row.detail_json = inv.detail;
    EXPECT_EQ(seed_invoice(*state->db, row), inv.id);
  }
};

}  // namespace sokara::testing
