#include "oversight/batch_stock_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "books/items.h"
#include "inventory/stock_card.h"
#include "item_code/item_code.h"
#include "oversight_fixture.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

class BatchStockSyncTest : public OversightTest {
 protected:
  Json sync(const Json& list) { return data("service_hub_chay_batch_dong_bo_kho", {{"mstList", list}}); }
  // A purchase of company 0101000000 numbered `so_hd` with the goods-line JSON `detail`.
  int64_t purchase(const std::string& so_hd, std::optional<std::string> detail, Invoice h = {}) {
    h.so_hd = so_hd;
    const int64_t id = add(h);
    exec_values("UPDATE hoa_don SET detail_json = ? WHERE id = ?", detail, id);
    return id;
  }
  std::vector<std::string> notes() {
    return rows(
        "SELECT so_phieu, loai_phieu, ngay_phieu, ma_doi_tuong, ten_doi_tuong, dien_giai, hoa_don_id"
        " FROM phieu_kho ORDER BY id");
  }
  std::vector<std::string> note_lines() {
    return rows(
        "SELECT p.so_phieu, c.ma_vt, c.so_luong, c.don_gia, c.thanh_tien, c.ghi_chu FROM chi_tiet_phieu_kho c"
        " JOIN phieu_kho p ON p.id = c.phieu_kho_id ORDER BY c.id");
  }
};

// The purchases are received as the stock receipts receive them, onto the stock card and the items list, and the
// notes hold the lines the receipts brought in: lines without a name move no stock, and an invoice without a date has
// no receipt and so no note.
TEST_F(BatchStockSyncTest, PurchaseGoodsBecomeReceiptsNotesLinesAndItemsOnce) {
  const std::string but_bi = item_code::sinh_ma_vat_tu("Bút bi");
  const std::string unnamed = item_code::sinh_ma_vat_tu("Vật tư hàng hóa");
  add_item(but_bi, "Bút bi xanh (đã có)", 0);
  const int64_t goods = purchase("7", R"( [{"stt":"1","thhdvu":"Bút bi","dvtinh":"Hộp","sluong":2,"dgia":5000,
      "thtien":9000},{"sluong":3,"dgia":10},{},{"thhdvu":"Giấy A4","dvtinh":"Ram"}] )");
  // Another seller's invoice of the same number gets a note of its own.
  const int64_t same_number =
      purchase("7", R"([{"thhdvu":"Giấy A4"}])",
               Invoice{.ky_hieu_hd = "C24TBB", .mst_nguoi_ban = "0322222222", .ten_nguoi_ban = "Cửa hàng Bình An"});
  const int64_t undated = purchase("9", R"([{"thhdvu":""}])", Invoice{.ngay_hd = std::nullopt});
  // Only lines without a name: a note without lines, as the receipt is.
  const int64_t unnamed_only = purchase("10", R"([{"sluong":"2"}])");
  int n = 0;
  for (const char* skipped : {"[]", "  \n", "{}"}) {
    purchase("bo-qua-" + std::to_string(++n), skipped);
  }
  // A detail that is not JSON is named in the result, every run.
  const int64_t broken = purchase("hong", "[{}] x");
  purchase("1", std::nullopt);
  purchase("2", R"([{"thhdvu":"Hàng bán"}])", Invoice{.chieu = "ban_ra"});
  purchase("3", R"([{"thhdvu":"Công ty khác"}])", Invoice{.mst_cty = "0202000000"});

  const Json run = sync({"0101000000", "0101000000"});
  EXPECT_EQ(run["tong_mst_xu_ly"], 1);
  EXPECT_EQ(run["tong_phieu_kho_sinh"], 3);
  EXPECT_EQ(run["tong_chung_tu_sinh"], 0);
  EXPECT_EQ(run["tong_tien_toan_bo"], 0.0);
  EXPECT_EQ(run["chi_tiet_tung_mst"].size(), 1u) << "a code given twice is one company";
  EXPECT_EQ(run["chi_tiet_tung_mst"][0]["ten_cty"], "0101000000");
  const std::string named = "1 hóa đơn không đọc được chi tiết hàng hóa: C24TAA/hong: Chi tiết hàng hóa của hóa đơn";
  EXPECT_EQ(run["chi_tiet_tung_mst"][0]["trang_thai"], "CO_LOI");
  EXPECT_THAT(run["chi_tiet_tung_mst"][0]["thong_bao"].get<std::string>(),
              StartsWith("Đã tạo 3 phiếu nhập kho; " + named));
  EXPECT_THAT(run["chi_tiet_tung_mst"][0]["thong_bao"].get<std::string>(),
              ::testing::HasSubstr("; 1 hóa đơn không có ngày hợp lệ, chưa nhập kho: C24TAA/9"));
  for (const Json& company : run["chi_tiet_tung_mst"]) {
    ASSERT_EQ(company["hoa_don_khong_doc_duoc"].size(), 1u);
    EXPECT_EQ(company["hoa_don_khong_doc_duoc"][0]["hoa_don_id"], broken);
    EXPECT_EQ(company["hoa_don_khong_doc_duoc"][0]["ky_hieu_hd"], "C24TAA");
    EXPECT_EQ(company["hoa_don_khong_doc_duoc"][0]["so_hd"], "hong");
  }

  const std::string g = std::to_string(goods), s = std::to_string(same_number);
  EXPECT_THAT(notes(),
              ElementsAre("PNK-7|NHAP|2024-03-05|0311111111|Công ty TNHH Minh Phát|Nhập kho theo HĐ mua C24TAA/7|" + g,
                          "PNK-7|NHAP|2024-03-05|0322222222|Cửa hàng Bình An|Nhập kho theo HĐ mua C24TBB/7|" + s,
                          "PNK-10|NHAP|2024-03-05|0311111111|Công ty TNHH Minh Phát|Nhập kho theo HĐ mua C24TAA/10|" +
                              std::to_string(unnamed_only)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM phieu_kho WHERE hoa_don_id = " + std::to_string(undated)), "0");
  const std::string giay = item_code::sinh_ma_vat_tu("Giấy A4");
  EXPECT_THAT(note_lines(),
              ElementsAre("PNK-7|" + but_bi + "|2.0|5000.0|9000.0|Bút bi",  // the amount as given
                          "PNK-7|" + giay + "|1.0|0.0|0.0|Giấy A4", "PNK-7|" + giay + "|1.0|0.0|0.0|Giấy A4"));

  // New items take the three accounts; every item the name and unit of the last receipt line of its code (the other
  // seller's Giấy A4 gives no unit).
  EXPECT_THAT(rows("SELECT ma_vt, ten, quote(dvt), tk_kho, quote(tk_chi_phi), quote(tk_doanh_thu)"
                   " FROM vat_tu_hang_hoa WHERE ma_vt IN ('" +
                   but_bi + "', '" + unnamed + "', '" + giay + "') ORDER BY id"),
              ElementsAre(but_bi + "|Bút bi|'Hộp'|156|NULL|NULL", giay + "|Giấy A4|'Cái'|156|'632'|'5111'"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM vat_tu_hang_hoa WHERE mst_cty = '0202000000'"), "0");
  // The receipts are on the stock card and in the items list: what the notes say came in.
  EXPECT_THAT(rows("SELECT so_ct, hoa_don_id FROM chung_tu WHERE loai_ct = 'PN' ORDER BY id"),
              ElementsAre("PN7|" + g, "PN7-C24TBB|" + s, "PN10|" + std::to_string(unnamed_only)));
  auto card = inventory::ke_toan_the_kho(*state->db, "0101000000", but_bi, "2024-03-01", "2024-03-31", SystemClock());
  ASSERT_OK(card);
  ASSERT_TRUE(card->success);
  EXPECT_EQ(card->data["tong_nhap_sl"], 2.0);
  EXPECT_EQ(card->data["tong_nhap_tien"], 9000.0);
  auto items = books::lay_danh_sach_vat_tu(*state, "0101000000");
  ASSERT_OK(items);
  const auto listed = std::find_if(items->begin(), items->end(), [&](const auto& i) { return i.ma_vt == but_bi; });
  ASSERT_NE(listed, items->end());
  EXPECT_EQ(listed->so_luong_ton, 2.0);
  EXPECT_EQ(listed->gia_von_ton, 9000.0);

  EXPECT_EQ(sync({"0101000000", "0202000000"})["tong_phieu_kho_sinh"], 1);
  EXPECT_EQ(sync(Json::array()), (Json{{"tong_mst_xu_ly", 0},
                                       {"tong_chung_tu_sinh", 0},
                                       {"tong_phieu_kho_sinh", 0},
                                       {"tong_tien_toan_bo", 0.0},
                                       {"chi_tiet_tung_mst", Json::array()},
                                       {"thoi_gian_hoan_tat", sync(Json::array())["thoi_gian_hoan_tat"]}}));
}

// A note is kept only with all its lines: an invoice whose note line cannot be written leaves no note (its receipt
// stays on the stock card) and gets its note from the next run.
TEST_F(BatchStockSyncTest, ANoteWhoseLineFailsIsNotKept) {
  purchase("1", R"([{"thhdvu":"Bàn"},{"thhdvu":"Hỏng"}])");
  purchase("2", R"([{"thhdvu":"Ghế"}])");
  exec(
      "CREATE TRIGGER refuse_line BEFORE INSERT ON chi_tiet_phieu_kho WHEN NEW.ghi_chu = 'Hỏng'"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(sync({"0101000000"})["tong_phieu_kho_sinh"], 1);
  EXPECT_THAT(rows("SELECT so_phieu FROM phieu_kho"), ElementsAre("PNK-2"));
  EXPECT_THAT(rows("SELECT ghi_chu FROM chi_tiet_phieu_kho"), ElementsAre("Ghế"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE loai_ct = 'PN'"), "2");

  exec("DROP TRIGGER refuse_line");
  EXPECT_EQ(sync({"0101000000"})["tong_phieu_kho_sinh"], 1);
  EXPECT_THAT(rows("SELECT ghi_chu FROM chi_tiet_phieu_kho ORDER BY id"), ElementsAre("Ghế", "Bàn", "Hỏng"));
}

}  // namespace
}  // namespace sokara::testing
