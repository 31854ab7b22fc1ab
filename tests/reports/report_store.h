// A started local store with the report commands over it, and invoice rows put straight into it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "reports/commands.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"
#include "support/store_test.h"

namespace sokara::testing {

class ReportStore : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return reports::commands(); }

  // Inserts one invoice; gives its id.
  int64_t insert(const InvoiceRow& row) {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    auto id = insert_invoice(**conn, row);
    EXPECT_OK(id);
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

// Goods lines in the portal's detail form: name, rate, amount, tax.
inline std::string detail_of(const std::vector<std::tuple<std::string, std::string, double, double>>& lines) {
  Json items = Json::array();
  for (const auto& [name, rate, amount, tax] : lines) {
    items.push_back({{"thhdvu", name},
                     {"dvtinh", "Cái"},
                     {"sluong", 1},
                     {"dgia", amount},
                     {"thtien", amount},
                     {"tsuat", rate},
                     {"tthue", tax}});
  }
  return write_json(Json{{"hdhhdvu", items}});
}

// A handful of invoices of 0100109106 dated in the first quarter of 2024 with every kind of rate: sales "1" (8%
// and 10%), "2" (5% and 0%), "3" undated (KCT and KKKNT), "4" (an unreadable rate), "5" in USD (10%), "6" without
// goods lines (8% on the invoice); purchases "11" (two 8% lines of one item, one name with blanks around it) and
// "12" without goods lines (10%).
inline std::vector<InvoiceRow> handful_of_invoices() {
  std::vector<InvoiceRow> rows;
  auto add = [&](InvoiceRow r, double amount, double tax, std::optional<std::string> detail) {
    r.tien_truoc_thue = amount;
    r.tien_thue = tax;
    r.tong_tien = amount + tax;
    r.detail_json = std::move(detail);
    rows.push_back(std::move(r));
  };
  add(invoice("ban_ra", "1", "2024-01-10"), 1200000, 100000,
      detail_of({{"Giấy A4", "8%", 1000000, 80000}, {"Bút bi", "10%", 200000, 20000}}));
  add(invoice("ban_ra", "2", "2024-02-01"), 700000, 15000,
      detail_of({{"Sách", "5%", 300000, 15000}, {"Hàng xuất khẩu", "0%", 400000, 0}}));
  add(invoice("ban_ra", "3", std::nullopt), 110000, 0,
      detail_of({{"Rau", "KCT", 50000, 0}, {"Dịch vụ", "KKKNT", 60000, 0}}));
  add(invoice("ban_ra", "4", "2024-03-01"), 70000, 7000, detail_of({{"Hàng lạ", "abc", 70000, 7000}}));
  auto usd = invoice("ban_ra", "5", "2024-03-05");
  usd.dong_tien = "USD";
  usd.ty_gia = 25000;
  add(usd, 1000, 100, detail_of({{"Phần mềm", "10%", 1000, 100}}));
  auto whole = invoice("ban_ra", "6", "2024-03-20");
  whole.thue_suat = "8%";
  add(whole, 500000, 40000, std::nullopt);
  add(invoice("mua_vao", "11", "2024-01-15"), 2500000, 200000,
      detail_of({{"Giấy A4", "8%", 2000000, 160000}, {" Giấy A4 ", "8%", 500000, 40000}}));
  add(invoice("mua_vao", "12", "2024-02-15"), 100000, 10000, std::nullopt);
  return rows;
}

}  // namespace sokara::testing
