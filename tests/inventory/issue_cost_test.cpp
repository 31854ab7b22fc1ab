// The weighted-average issue cost: unit cost from the opening stock and the period's receipts, quantities sold from
// the period's sales lines issued only from stock on hand, and the cost-of-goods voucher of the period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory_fixture.h"
#include "item_code/item_code.h"

namespace sokara::testing {
namespace {

class IssueCostTest : public InventoryTest {
 protected:
  Json args(bool voucher = true) {
    return Json{{"mst", kMst}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}, {"tuDongSinhChungTu", voucher}};
  }
  Json cost(const Json& a) { return data("ke_toan_tinh_gia_xuat_kho_binh_quan", a); }

  // Giấy A4 (GA-8624): 10 at 100 before the period, 4 issued on PX before it, 10 at 130 in it; 9 sold in the
  // period on two invoices (one in the portal's form). Bút bi (BB-9534): 2 sold with no stock at all.
  void seed() {
    invoice("P1", "2024-02-01", line_rows({{.ten = "Giấy A4", .sluong = 10, .dgia = 100, .dvtinh = "Ram"}}));
    invoice("P2", "2024-03-15", line_rows({{.ten = "Giấy A4", .sluong = 10, .dgia = 130, .dvtinh = "Ram"}}));
    invoice("P3", "2024-04-01", line_rows({{.ten = "Giấy A4", .sluong = 100, .dgia = 1, .dvtinh = "Ram"}}));
    sync();
    movement("PX", "PX1", "2024-02-10", "GA-8624", 4, 400);
    exec("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, dvt) VALUES ('0101000000', 'BB-9534', 'Bút bi', NULL)");
    invoice("S1", "2024-03-20", line_rows({{.ten = "Giấy A4", .sluong = 4}, {.ten = " Bút bi ", .sluong = 2}}),
            "ban_ra");
    invoice("S2", "2024-03-31", portal_object({{.ten = "Giấy A4", .sluong = 5}, {.ten = "Giấy A4"}}), "ban_ra");
    invoice("S3", "2024-04-01", line_rows({{.ten = "Giấy A4", .sluong = 50}}), "ban_ra");
  }
};

TEST_F(IssueCostTest, CostsEachItemSoldAndWritesTheVoucher) {
  seed();
  // Opening 6 worth 600 and 10 received worth 1300: (600 + 1300) / 16 = 118.75 a ream. The pens were never in stock:
  // nothing of them is issued, and the reply says so.
  EXPECT_EQ(call("ke_toan_tinh_gia_xuat_kho_binh_quan", args()),
            R"({"success":true,"data":[)"
            R"({"ma_vt":"BB-9534","ten_vt":"Bút bi","dvt":"Cái","sl_xuat_trong_ky":0.0,"don_gia_binh_quan":0.0,)"
            R"("tong_gia_von":0.0,"so_chung_tu_tao":"GV20240331"},)"
            R"({"ma_vt":"GA-8624","ten_vt":"Giấy A4","dvt":"Ram","sl_xuat_trong_ky":9.0,"don_gia_binh_quan":118.75,)"
            R"("tong_gia_von":1069.0,"so_chung_tu_tao":"GV20240331"}],"error":null,)"
            R"("message":"Không đủ tồn kho để xuất hết số đã bán, chỉ tính giá vốn cho số còn trong kho. Thiếu:)"
            R"( Bút bi (BB-9534) 2 Cái"})");
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien FROM chung_tu"
                 " WHERE loai_ct = 'PKT'"),
            std::vector<std::string>{
                "GV20240331|2024-03-31|PKT|Giá vốn hàng bán kỳ từ 01/03/2024 đến 31/03/2024|tinh_gia_von|NULL|1069.0"});
  EXPECT_EQ(
      rows("SELECT bt.tk_no, bt.tk_co, bt.so_tien, bt.dien_giai, v.ma_vt, bt.so_luong, bt.don_gia FROM but_toan bt"
           " JOIN chung_tu ct ON ct.id = bt.chung_tu_id LEFT JOIN vat_tu_hang_hoa v ON v.id = bt.vat_tu_id"
           " WHERE ct.loai_ct = 'PKT' ORDER BY bt.id"),
      (std::vector<std::string>{"632|156|1069.0|Giá vốn: Giấy A4 (SL: 9, ĐG xuất BQ: 119)|GA-8624|9.0|118.75"}));
}

TEST_F(IssueCostTest, ASecondCallRewritesTheVoucherAndKeepsItsDate) {
  seed();
  cost(args());
  const std::string id = value("SELECT id FROM chung_tu WHERE loai_ct = 'PKT'");
  exec("UPDATE chung_tu SET ngay_ct = '2024-03-30' WHERE loai_ct = 'PKT'");
  // A longer period ending on the same day shares the voucher number and replaces its content; the units the first
  // call issued are not counted as gone: (1000 + 1300) / 20 = 115 a ream, for the same 9 reams.
  const Json got = cost(Json{{"mst", kMst}, {"tuNgay", "2024-02-01"}, {"denNgay", "2024-03-31"}});
  EXPECT_EQ(got[1]["so_chung_tu_tao"], "GV20240331");
  EXPECT_EQ(rows("SELECT id, ngay_ct, dien_giai, tong_tien FROM chung_tu WHERE loai_ct = 'PKT'"),
            std::vector<std::string>{id + "|2024-03-30|Giá vốn hàng bán kỳ từ 01/02/2024 đến 31/03/2024|1035.0"});
  EXPECT_EQ(rows("SELECT bt.so_luong, bt.so_tien FROM but_toan bt WHERE bt.chung_tu_id = " + id),
            std::vector<std::string>{"9.0|1035.0"});
}

TEST_F(IssueCostTest, NothingIsWrittenWithoutTheVoucherOrWithoutCost) {
  seed();
  const Json without = cost(args(false));
  EXPECT_EQ(without[0]["so_chung_tu_tao"], nullptr);
  EXPECT_EQ(without[1]["tong_gia_von"], 1069.0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE loai_ct = 'PKT'"), "0");

  // Only the item without stock sells: nothing is issued and no voucher is written even when asked for.
  invoice("S9", "2024-05-05", line_rows({{.ten = "Bút bi", .sluong = 3}}), "ban_ra");
  const Json free =
      ok("ke_toan_tinh_gia_xuat_kho_binh_quan",
         Json{{"mst", kMst}, {"tuNgay", "2024-05-01"}, {"denNgay", "2024-05-31"}, {"tuDongSinhChungTu", nullptr}});
  ASSERT_EQ(free["data"].size(), 1u);
  EXPECT_EQ(free["data"][0]["sl_xuat_trong_ky"], 0.0);
  EXPECT_EQ(free["data"][0]["so_chung_tu_tao"], nullptr);
  EXPECT_NE(free["message"].get<std::string>().find("Bút bi (BB-9534) 3 Cái"), std::string::npos);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE loai_ct = 'PKT'"), "0");
}

// Giấy A4 over two months: November receives 10 at 100 and sells 6; December receives 6 at 150 and sells 8.
class TwoMonthsTest : public IssueCostTest {
 protected:
  void SetUp() override {
    IssueCostTest::SetUp();
    invoice("P11", "2024-11-05", line_rows({{.ten = "Giấy A4", .sluong = 10, .dgia = 100, .dvtinh = "Ram"}}));
    invoice("P12", "2024-12-03", line_rows({{.ten = "Giấy A4", .sluong = 6, .dgia = 150, .dvtinh = "Ram"}}));
    invoice("S11", "2024-11-20", line_rows({{.ten = "Giấy A4", .sluong = 6}}), "ban_ra");
    invoice("S12", "2024-12-18", line_rows({{.ten = "Giấy A4", .sluong = 8}}), "ban_ra");
    sync();
  }
  Json month(const std::string& tu, const std::string& den) {
    return cost(Json{{"mst", kMst}, {"tuNgay", tu}, {"denNgay", den}});
  }
  Json november() { return month("2024-11-01", "2024-11-30"); }
  Json december() { return month("2024-12-01", "2024-12-31"); }
};

TEST_F(TwoMonthsTest, DecemberCostsOnlyWhatNovemberLeft) {
  EXPECT_EQ(november()[0]["tong_gia_von"], 600.0);
  // November's voucher took 6 of the 10: (400 + 900) / (4 + 6) = 130, never (1000 + 900) / 16.
  const Json dec = december();
  EXPECT_EQ(dec[0]["don_gia_binh_quan"], 130.0);
  EXPECT_EQ(dec[0]["tong_gia_von"], 1040.0);
  EXPECT_EQ(december(), dec) << "a second run replaces the month's voucher and gives the same figures";

  // Every range ends where the next begins, at the figure a replay of the journal gives, and 156 holds it.
  EXPECT_EQ(card_ends("GA-8624", "2024-11-01", "2024-11-30"), std::make_pair(figure(0, 0), figure(4, 400)));
  EXPECT_EQ(card_ends("GA-8624", "2024-12-01", "2024-12-31"), std::make_pair(figure(4, 400), figure(2, 260)));
  EXPECT_EQ(card_ends("GA-8624", "2024-11-01", "2024-12-31").second, figure(2, 260));
  EXPECT_EQ(card_ends("GA-8624", "2024-01-01", "2024-12-31").second, figure(2, 260));
  EXPECT_EQ(replayed("GA-8624", "2024-11-30"), figure(4, 400));
  EXPECT_EQ(replayed("GA-8624"), figure(2, 260));
  EXPECT_EQ(listed("GA-8624"), figure(2, 260));
  EXPECT_EQ(account_156(), 260.0);
}

TEST_F(TwoMonthsTest, AMonthCostedAfterTheNextTakesOnlyWhatTheNextLeftIt) {
  // December first issues its 8 from all 16 received, at (1000 + 900) / 16 = 118.75.
  EXPECT_EQ(december()[0]["tong_gia_von"], 950.0);
  // November may then take at most the 8 that no later issue needs: its 6 fit.
  const Json nov = ok("ke_toan_tinh_gia_xuat_kho_binh_quan",
                      Json{{"mst", kMst}, {"tuNgay", "2024-11-01"}, {"denNgay", "2024-11-30"}});
  EXPECT_EQ(nov["data"][0]["sl_xuat_trong_ky"], 6.0);
  EXPECT_EQ(nov["message"], nullptr);
  EXPECT_EQ(listed("GA-8624"), figure(2, 350));
  EXPECT_EQ(replayed("GA-8624"), figure(2, 350));

  // Sold beyond what November can spare: December keeps its units, November is short by the rest.
  invoice("S11B", "2024-11-25", line_rows({{.ten = "Giấy A4", .sluong = 20}}), "ban_ra");
  const Json short_nov = ok("ke_toan_tinh_gia_xuat_kho_binh_quan",
                            Json{{"mst", kMst}, {"tuNgay", "2024-11-01"}, {"denNgay", "2024-11-30"}});
  EXPECT_EQ(short_nov["data"][0]["sl_xuat_trong_ky"], 8.0);
  EXPECT_NE(short_nov["message"].get<std::string>().find("Giấy A4 (GA-8624) 18 Ram"), std::string::npos);
  EXPECT_EQ(listed("GA-8624"), figure(0, 150)) << "December was priced before November's issue";
  EXPECT_EQ(account_156(), 150.0);
  // Running December again prices its 8 from what November left, (200 + 900) / 8, and empties the stock.
  EXPECT_EQ(december()[0]["don_gia_binh_quan"], 137.5);
  EXPECT_EQ(listed("GA-8624"), figure(0, 0));
  EXPECT_EQ(replayed("GA-8624"), figure(0, 0));
  EXPECT_EQ(account_156(), 0.0);
}

TEST_F(IssueCostTest, SalesBeyondTheStockIssueWhatIsThereAndNameTheRest) {
  invoice("P1", "2024-03-02", line_rows({{.ten = "Giấy A4", .sluong = 3, .dgia = 33, .thtien = 100, .dvtinh = "Ram"}}));
  sync();
  exec_values("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, active) VALUES ('0101000000', ?, 'Bỏ', 0)",
              item_code::sinh_ma_vat_tu("Bỏ"));
  invoice("S1", "2024-03-20",
          line_rows({{.ten = "Giấy A4", .sluong = 5}, {.ten = "Bút chì", .sluong = 4}, {.ten = "Bỏ", .sluong = 1}}),
          "ban_ra");
  const Json got = ok("ke_toan_tinh_gia_xuat_kho_binh_quan", args());
  // The three reams leave with all their value (not 3 × 100/3); goods never received are named, deleted ones not.
  ASSERT_EQ(got["data"].size(), 1u);
  EXPECT_EQ(got["data"][0]["sl_xuat_trong_ky"], 3.0);
  EXPECT_EQ(got["data"][0]["tong_gia_von"], 100.0);
  EXPECT_EQ(got["message"],
            "Không đủ tồn kho để xuất hết số đã bán, chỉ tính giá vốn cho số còn trong kho. Thiếu: Bút chì (" +
                item_code::sinh_ma_vat_tu("Bút chì") + ") 4 Cái; Giấy A4 (GA-8624) 2 Ram");
  EXPECT_EQ(listed("GA-8624"), figure(0, 0));
  EXPECT_EQ(replayed("GA-8624"), figure(0, 0));
  EXPECT_EQ(account_156(), 0.0);
}

TEST_F(IssueCostTest, GoodsReceivedAtNoCostLeaveTheStockWhenSold) {
  invoice("P1", "2024-03-02", line_rows({{.ten = "Quà tặng"}}));
  sync();
  invoice("S1", "2024-03-20", line_rows({{.ten = "Quà tặng", .sluong = 1}}), "ban_ra");
  EXPECT_EQ(cost(args())[0]["so_chung_tu_tao"], "GV20240331");
  EXPECT_EQ(rows("SELECT bt.so_luong, bt.so_tien FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                 " WHERE ct.loai_ct = 'PKT'"),
            std::vector<std::string>{"1.0|0.0"});
  EXPECT_EQ(listed(item_code::sinh_ma_vat_tu("Quà tặng")), figure(0, 0));
}

TEST_F(IssueCostTest, ARunThatIssuesNothingGivesTheEarlierVoucherItsStockBack) {
  invoice("P1", "2024-03-02", line_rows({{.ten = "Giấy A4", .sluong = 2, .dgia = 100}}));
  sync();
  const int64_t sale = invoice("S1", "2024-03-20", line_rows({{.ten = "Giấy A4", .sluong = 2}}), "ban_ra");
  cost(args());
  EXPECT_EQ(listed("GA-8624"), figure(0, 0));
  exec("UPDATE hoa_don SET ngay_hd = '2024-04-02' WHERE id = " + std::to_string(sale));
  EXPECT_EQ(cost(args()), Json::array());
  EXPECT_EQ(rows("SELECT ct.tong_tien, COUNT(bt.id) FROM chung_tu ct LEFT JOIN but_toan bt ON bt.chung_tu_id = ct.id"
                 " WHERE ct.loai_ct = 'PKT' GROUP BY ct.id"),
            std::vector<std::string>{"0.0|0"});
  EXPECT_EQ(listed("GA-8624"), figure(2, 200));
}

TEST_F(IssueCostTest, InactiveItemsAndItemsNotSoldGiveNoRow) {
  seed();
  exec("UPDATE vat_tu_hang_hoa SET active = 0 WHERE ma_vt = 'BB-9534'");
  exec("INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten) VALUES ('0101000000', 'AA-0001', 'Chưa bán')");
  const Json got = cost(args(false));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["ma_vt"], "GA-8624");
}

TEST_F(IssueCostTest, AverageCostsAreRoundedHalfToEvenInTheDescription) {
  invoice("P1", "2024-03-01",
          line_rows({{.ten = "A", .sluong = 2, .dgia = 2.5}, {.ten = "B", .sluong = 2, .dgia = 3.5}}));
  sync();
  invoice("S1", "2024-03-02", line_rows({{.ten = "A", .sluong = 1}, {.ten = "B", .sluong = 1}}), "ban_ra");
  cost(args());
  EXPECT_EQ(rows("SELECT bt.dien_giai FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                 " WHERE ct.loai_ct = 'PKT' ORDER BY bt.id"),
            (std::vector<std::string>{"Giá vốn: A (SL: 1, ĐG xuất BQ: 2)", "Giá vốn: B (SL: 1, ĐG xuất BQ: 4)"}));
}

TEST_F(IssueCostTest, ALockedPeriodRefusesTheVoucher) {
  seed();
  lock("2024-03");
  const Reply refused = runner->call("ke_toan_tinh_gia_xuat_kho_binh_quan", args());
  EXPECT_EQ(refused.text,
            R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể ghi chứng từ","message":null})");
  EXPECT_EQ(refused.code, "locked");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE loai_ct = 'PKT'"), "0");
  // The figures alone are still there to see.
  EXPECT_EQ(cost(args(false)).size(), 2u);
}

TEST_F(IssueCostTest, AFailedStockReadIsAnError) {
  seed();
  exec("ALTER TABLE chung_tu RENAME TO chung_tu_cu");
  EXPECT_EQ(call("ke_toan_tinh_gia_xuat_kho_binh_quan", args()).rfind("rejected: Cơ sở dữ liệu thiếu bảng ", 0), 0u);
}

TEST_F(IssueCostTest, MissingDatesAreRefusedBeforeAnythingRuns) {
  EXPECT_EQ(call("ke_toan_tinh_gia_xuat_kho_binh_quan", Json{{"mst", kMst}, {"denNgay", "2024-03-31"}}),
            "rejected: invalid args `tuNgay` for command `ke_toan_tinh_gia_xuat_kho_binh_quan`: command "
            "ke_toan_tinh_gia_xuat_kho_binh_quan missing required key tuNgay");
}

}  // namespace
}  // namespace sokara::testing
