// A started local store with the auto-journal's commands over it: calls go through the real argument reader and
// return the reply text; invoices are seeded with bound values, other rows by SQL text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto_journal/commands.h"
#include "support/result_assert.h"
#include "support/store_test.h"

namespace sokara::testing {

// One invoice row to seed; `detail` goes to `hoa_don_detail`, `older_detail` to the invoice row's own column.
struct SeedInvoice {
  int64_t id = 0;
  std::string chieu = "mua_vao";
  std::string so_hd = "1";
  std::string ky_hieu_hd = "C24TAA";
  std::optional<std::string> ngay_hd = "2024-03-05";
  std::string mst_nguoi_ban = "0311";
  std::string ten_nguoi_ban = "Công ty Giấy Sài Gòn";
  std::optional<std::string> mst_nguoi_mua = "0101";
  std::optional<std::string> ten_nguoi_mua = "Công ty Mua";
  double tien_truoc_thue = 1000000;
  double tien_thue = 80000;
  std::string thue_suat = "8%";
  std::string mst_cty = "0101";
  std::string trang_thai = "Hợp lệ";
  std::optional<std::string> detail = std::nullopt;
  std::optional<std::string> older_detail = std::nullopt;
};

class AutoJournalTest : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return auto_journal::commands(); }

  void add_invoice(const SeedInvoice& inv) {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto st = (*conn)->execute(
        "INSERT INTO hoa_don (id, loai_hd, chieu, ky_hieu_hd, so_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban,"
        " mst_nguoi_mua, ten_nguoi_mua, tien_truoc_thue, thue_suat, tien_thue, tong_tien, trang_thai, mst_cty,"
        " detail_json) VALUES (?, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        inv.id, inv.chieu, inv.ky_hieu_hd, inv.so_hd, inv.ngay_hd, inv.mst_nguoi_ban, inv.ten_nguoi_ban,
        inv.mst_nguoi_mua, inv.ten_nguoi_mua, inv.tien_truoc_thue, inv.thue_suat, inv.tien_thue,
        inv.tien_truoc_thue + inv.tien_thue, inv.trang_thai, inv.mst_cty, inv.older_detail);
    ASSERT_OK(st);
    if (inv.detail) {
      st = (*conn)->execute("INSERT INTO hoa_don_detail (hoa_don_id, detail_json) VALUES (?, ?)", inv.id, *inv.detail);
      ASSERT_OK(st);
    }
  }
};

}  // namespace sokara::testing
