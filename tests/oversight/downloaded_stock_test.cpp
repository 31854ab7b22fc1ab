// Stock made from invoices downloaded from the stand-in portal and their fetched detail: the batch stock sync writes
// the goods lines the stock receipts write and names an invoice whose detail it cannot read, and the items list
// shows the stock each item's card ends with once receipts and issues were made from those invoices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tax_portal/downloaded_company.h"

namespace sokara::testing {
namespace {

constexpr const char* kFirst = "0101234567";
constexpr const char* kSecond = "0100000000";

class DownloadedStock : public DownloadedCompanyTest {
 protected:
  // The goods lines of the company's stock receipts, one text per line, by invoice and then in line order.
  std::vector<std::string> receipt_lines(const std::string& mst) {
    return rows(
        "SELECT ct.hoa_don_id, vt.ma_vt, bt.so_luong, bt.don_gia, bt.so_tien FROM but_toan bt"
        " JOIN chung_tu ct ON ct.id = bt.chung_tu_id JOIN vat_tu_hang_hoa vt ON vt.id = bt.vat_tu_id"
        " WHERE ct.mst_cty = '" +
        mst + "' AND ct.loai_ct = 'PN' ORDER BY ct.hoa_don_id, bt.id");
  }
  // The same from the company's stock-in notes.
  std::vector<std::string> note_lines(const std::string& mst) {
    return rows(
        "SELECT p.hoa_don_id, c.ma_vt, c.so_luong, c.don_gia, c.thanh_tien FROM chi_tiet_phieu_kho c"
        " JOIN phieu_kho p ON p.id = c.phieu_kho_id WHERE p.mst_cty = '" +
        mst +
        "'"
        " ORDER BY p.hoa_don_id, c.id");
  }
};

TEST_F(DownloadedStock, TheBatchStockSyncWritesTheReceiptsGoodsLinesAndNamesAnUnreadableDetail) {
  download(kFirst, 35);
  download(kSecond, 12);
  // One purchase of the second company whose stored detail was cut short.
  const std::string cut_id =
      value("SELECT MIN(id) FROM hoa_don WHERE mst_cty = '" + std::string(kSecond) +
            "' AND chieu = 'mua_vao' AND trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế')");
  const std::string cut = value("SELECT ky_hieu_hd || '/' || so_hd FROM hoa_don WHERE id = " + cut_id);
  exec("UPDATE hoa_don SET detail_json = substr(detail_json, 1, 40) WHERE id = " + cut_id);

  const Json first = data("ke_toan_sync_kho_tu_hoa_don_mua", {{"mst", kFirst}});
  const Json second = data("ke_toan_sync_kho_tu_hoa_don_mua", {{"mst", kSecond}});
  // Only purchases that count are received (the cut one counted).
  const int first_count = counted(kFirst, "mua_vao");
  const int second_count = counted(kSecond, "mua_vao");
  ASSERT_LT(first_count, 35) << "the window holds cancelled or replaced purchases";
  EXPECT_EQ(first["created_receipts"], first_count);
  EXPECT_EQ(second["created_receipts"], second_count - 1);
  EXPECT_THAT(second["message"].get<std::string>(),
              ::testing::HasSubstr("; 1 hóa đơn không đọc được chi tiết hàng hóa: " + cut + ": "));
  EXPECT_THAT(first["message"].get<std::string>(), ::testing::Not(::testing::HasSubstr("không đọc được")));

  const Json run = data("service_hub_chay_batch_dong_bo_kho", {{"mstList", {kFirst, kSecond}}});
  EXPECT_EQ(run["tong_phieu_kho_sinh"], first_count + second_count - 1);
  const Json& a = run["chi_tiet_tung_mst"][0];
  EXPECT_EQ(a["so_phieu_kho_tao"], first_count);
  EXPECT_EQ(a["trang_thai"], "THANH_CONG");
  EXPECT_THAT(a["thong_bao"].get<std::string>(),
              ::testing::StartsWith("Đã tạo " + std::to_string(first_count) + " phiếu nhập kho; Bỏ qua "));
  EXPECT_EQ(a["hoa_don_khong_doc_duoc"], Json::array());
  const Json& b = run["chi_tiet_tung_mst"][1];
  EXPECT_EQ(b["so_phieu_kho_tao"], second_count - 1);
  EXPECT_EQ(b["trang_thai"], "CO_LOI");
  ASSERT_EQ(b["hoa_don_khong_doc_duoc"].size(), 1u);
  EXPECT_EQ(std::to_string(b["hoa_don_khong_doc_duoc"][0]["hoa_don_id"].get<int64_t>()), cut_id);
  EXPECT_EQ(b["hoa_don_khong_doc_duoc"][0]["ky_hieu_hd"].get<std::string>() + "/" +
                b["hoa_don_khong_doc_duoc"][0]["so_hd"].get<std::string>(),
            cut);
  EXPECT_THAT(b["hoa_don_khong_doc_duoc"][0]["loi"].get<std::string>(),
              ::testing::StartsWith("Chi tiết hàng hóa của hóa đơn không đọc được"));
  EXPECT_THAT(b["thong_bao"].get<std::string>(),
              ::testing::StartsWith("Đã tạo " + std::to_string(second_count - 1) +
                                    " phiếu nhập kho; 1 hóa đơn không đọc được chi tiết hàng hóa: " + cut));

  for (const char* mst : {kFirst, kSecond}) {
    const auto receipts = receipt_lines(mst);
    EXPECT_GT(receipts.size(), 35u / 2) << mst;
    EXPECT_EQ(note_lines(mst), receipts) << mst;
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM phieu_kho WHERE hoa_don_id = " + cut_id), "0");

  // A second run writes nothing new and still names the invoice it cannot read.
  const Json again = data("service_hub_chay_batch_dong_bo_kho", {{"mstList", {kFirst, kSecond}}});
  EXPECT_EQ(again["tong_phieu_kho_sinh"], 0);
  EXPECT_EQ(again["chi_tiet_tung_mst"][1]["hoa_don_khong_doc_duoc"].size(), 1u);
}

TEST_F(DownloadedStock, TheItemsListShowsTheStockTheItemsCardEndsWith) {
  download(kFirst, 30);
  const Json receipts = data("ke_toan_sync_kho_tu_hoa_don_mua", {{"mst", kFirst}});
  ASSERT_EQ(receipts["created_receipts"], counted(kFirst, "mua_vao"));
  // The issue cost of the month's sales, with its voucher: the items sold leave stock.
  const Json issues = data("ke_toan_tinh_gia_xuat_kho_binh_quan",
                           {{"mst", kFirst}, {"tuNgay", from()}, {"denNgay", to()}, {"tuDongSinhChungTu", true}});
  ASSERT_TRUE(issues.is_array()) << issues;
  ASSERT_FALSE(issues.empty()) << "some goods bought were sold";

  const Json items = data("ke_toan_list_vat_tu", {{"mst", kFirst}});
  ASSERT_TRUE(items.is_array()) << items;
  ASSERT_FALSE(items.empty());
  int with_stock = 0;
  for (const Json& item : items) {
    const Json card =
        data("ke_toan_the_kho", {{"mst", kFirst}, {"maVt", item["ma_vt"]}, {"tuNgay", from()}, {"denNgay", to()}});
    EXPECT_DOUBLE_EQ(item["so_luong_ton"].get<double>(), card["ton_cuoi_sl"].get<double>()) << item;
    EXPECT_DOUBLE_EQ(item["gia_von_ton"].get<double>(), card["ton_cuoi_tien"].get<double>()) << item;
    if (item["so_luong_ton"].get<double>() > 0) ++with_stock;
  }
  EXPECT_GT(with_stock, 0);
  EXPECT_GT(std::stod(value("SELECT COUNT(*) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                            " WHERE ct.loai_ct = 'PKT' AND bt.vat_tu_id IS NOT NULL")),
            0)
      << "the issues moved items";
}

}  // namespace
}  // namespace sokara::testing
