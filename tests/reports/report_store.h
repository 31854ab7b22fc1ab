// A started local store with the report commands over it, and invoice rows put straight into it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/commands.h"
#include "support/invoice_data.h"
#include "support/store_test.h"

namespace sokara::testing {

class ReportStore : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return reports::commands(); }

  // Inserts one invoice; gives its id.
  int64_t insert(const InvoiceRow& row) {
    auto conn = state->db->acquire();
    EXPECT_TRUE(conn.ok()) << conn.error();
    auto id = insert_invoice(**conn, row);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : -1;
  }

  static Json params(const std::string& loai, const std::string& tu, const std::string& den,
                     const std::string& mst = "0100109106") {
    return {{"mst", mst}, {"tu_ngay", tu}, {"den_ngay", den}, {"loai", loai}};
  }
};

// An invoice of the company 0100109106 with its figures.
inline InvoiceRow invoice(const std::string& chieu, const std::string& so_hd, std::optional<std::string> ngay_hd,
                          double tien_truoc_thue = 1000000, double tien_thue = 100000) {
  InvoiceRow r;
  r.chieu = chieu;
  r.so_hd = so_hd;
  r.ngay_hd = std::move(ngay_hd);
  r.tien_truoc_thue = tien_truoc_thue;
  r.tien_thue = tien_thue;
  r.tong_tien = tien_truoc_thue + tien_thue;
  if (chieu == "ban_ra") {
    r.mst_nguoi_ban = "0100109106";
    r.ten_nguoi_ban = "Công ty TNHH Minh Phát";
    r.mst_nguoi_mua = "0312345675";
    r.ten_nguoi_mua = "Công ty Cổ phần Hòa Bình";
  } else {
    r.mst_nguoi_ban = "0312345675";
    r.ten_nguoi_ban = "Công ty Cổ phần Hòa Bình";
    r.mst_nguoi_mua = "0100109106";
    r.ten_nguoi_mua = "Công ty TNHH Minh Phát";
  }
  return r;
}

}  // namespace sokara::testing
