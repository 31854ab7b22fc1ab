// Stock receipts from purchase invoices: vouchers, journal lines and catalogue items, repeat runs, invoices of one
// number from different sellers, locked periods and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory_fixture.h"
#include "item_code/item_code.h"

namespace sokara::testing {
namespace {

using item_code::sinh_ma_vat_tu;

// Drives the stock sync command against invoices put into the test database, then checks both its
// reply and the rows it leaves behind. Tests seed invoices first, call the sync, and read
// vouchers, journal lines and items back as text, with columns joined by "|", so one comparison
// pins values, order and count together. Tests about repeat runs and locks sync more than once on
// the same database, because the second run's behaviour depends on the receipts the first one
// wrote. Expected amounts follow from the seeded quantities and prices.
class ReceiptsTest : public InventoryTest {
 protected:
  // Ordering by id lists vouchers as they were first inserted, so a receipt that is rewritten in
  // place keeps its position. The invoice id column ties each receipt to its source.
  std::vector<std::string> vouchers() {
    return rows(
        "SELECT so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien, khoa FROM chung_tu ORDER BY id");
  }
  // The left join keeps a journal line that has no item, so a lost item link shows up as a changed
  // row and not as a missing one. The subquery turns the partner id into the seller's tax code,
  // which is stable across runs.
  std::vector<std::string> lines() {
    return rows(
        "SELECT ct.so_ct, bt.tk_no, bt.tk_co, bt.so_tien, bt.dien_giai, v.ma_vt, bt.so_luong, bt.don_gia,"
        " (SELECT mst FROM doi_tuong WHERE id = bt.doi_tuong_id) FROM but_toan bt JOIN chung_tu ct ON ct.id = "
        "bt.chung_tu_id"
        " LEFT JOIN vat_tu_hang_hoa v ON v.id = bt.vat_tu_id ORDER BY bt.id");
  }
  // Has no filter on active, so softly deleted items would be listed too.
  std::vector<std::string> items() {
    return rows("SELECT ma_vt, ten, dvt, tk_kho, pp_gia_von, active FROM vat_tu_hang_hoa ORDER BY id");
  }
};

// Covers both stored shapes of the detail, a plain list of lines and the portal's object. "Bút bi"
// is on both invoices, which is why three synced lines give two new item codes.
TEST_F(ReceiptsTest, WritesAReceiptItemsAndLinesFromEitherStoredForm) {
  // The second line has no thtien, so its amount is worked out as 2.5 x 1,500,000 = 3,750,000.
  // With the first line's 650,000 the voucher total becomes 4,400,000.
  const int64_t a =
      invoice("0000012", "2024-03-05",
              line_rows({{.ten = " Giấy A4 ", .sluong = 10, .dgia = 65000, .thtien = 650000, .dvtinh = "Ram"},
                         {.ten = "Bút bi", .sluong = 2.5, .dgia = 1500000, .dvtinh = "Hộp"}}));
  const int64_t b =
      invoice("0000013", "2024-03-06",
              portal_object({{.ten = "Bút bi", .sluong = 3, .dgia = 4000, .thtien = 12000, .dvtinh = "Cây"}}),
              "mua_vao", "C24TBB", "Công ty CP Hòa Bình");
  // A sales invoice must not be picked up: if it were, the reply would count three invoices and
  // the item list would gain "Bán ra".
  invoice("0000099", "2024-03-06", line_rows({{.ten = "Bán ra", .sluong = 1}}), "ban_ra");

  // Compares the whole reply as text, so the field order and the wording of the message are part
  // of what is fixed here.
  EXPECT_EQ(call("ke_toan_sync_kho_tu_hoa_don_mua", Json{{"mst", kMst}}),
            R"({"success":true,"data":{"created_receipts":2,"message":"Đã quét 2 hóa đơn mua vào, tạo/cập nhật 2 )"
            R"(Phiếu Nhập Kho (PN) và đồng bộ 3 dòng mặt hàng vào thẻ kho","new_item_codes":2,"synced_invoices":2,)"
            R"("synced_items":3},)"
            R"("error":null,"message":null})");
  EXPECT_EQ(vouchers(),
            (std::vector<std::string>{
                "PN0000012|2024-03-05|PN|Nhập kho theo HĐ mua số 0000012 - Công ty TNHH Minh Phát|"
                "hoa_don_mua|" +
                    std::to_string(a) + "|4400000.0|0",
                "PN0000013|2024-03-06|PN|Nhập kho theo HĐ mua số 0000013 - Công ty CP Hòa Bình|hoa_don_mua|" +
                    std::to_string(b) + "|12000.0|0"}));
  // The amount of a line without one is quantity x price; the name is trimmed before it is coded; the 331 side names
  // the seller, added to the partners from the invoice.
  EXPECT_EQ(
      lines(),
      (std::vector<std::string>{
          "PN0000012|156|331|650000.0|Nhập kho: Giấy A4 (SL: 10, ĐG: 65.000)|GA-8624|10.0|65000.0|0100109106",
          "PN0000012|156|331|3750000.0|Nhập kho: Bút bi (SL: 2,5, ĐG: 1.500.000)|BB-9534|2.5|1500000.0|0100109106",
          "PN0000013|156|331|12000.0|Nhập kho: Bút bi (SL: 3, ĐG: 4.000)|BB-9534|3.0|4000.0|0100109106"}));
  // One item per code: the last line written gives its name and unit.
  EXPECT_EQ(items(), (std::vector<std::string>{"GA-8624|Giấy A4|Ram|156|BQ|1", "BB-9534|Bút bi|Cây|156|BQ|1"}));
}

// Pins the defaults: a line with just a name gets quantity 1, price 0 and unit "Cái". An amount
// given as 0 is kept, so 4 x 100 is not worked out to 400 in its place.
TEST_F(ReceiptsTest, ValuesOfLinesThatLeaveThemOut) {
  invoice("1", "2024-03-05",
          line_rows({{.ten = "Chỉ tên"},
                     {.ten = "Không tiền", .sluong = 4, .dgia = 100, .thtien = 0, .dvtinh = ""},
                     {.ten = " \t"},
                     {.sluong = 5, .dgia = 5}}));
  // Two of the four lines count; the one whose name is blank space and the one without a name are
  // dropped.
  const Json got = sync();
  EXPECT_EQ(got["synced_items"], 2);
  EXPECT_EQ(lines(), (std::vector<std::string>{"PN1|156|331|0.0|Nhập kho: Chỉ tên (SL: 1, ĐG: 0)|" +
                                                   sinh_ma_vat_tu("Chỉ tên") + "|1.0|0.0|0100109106",
                                               "PN1|156|331|0.0|Nhập kho: Không tiền (SL: 4, ĐG: 100)|" +
                                                   sinh_ma_vat_tu("Không tiền") + "|4.0|100.0|0100109106"}));
  // A missing unit and an empty one both end as "Cái".
  EXPECT_EQ(rows("SELECT dvt FROM vat_tu_hang_hoa ORDER BY id"), (std::vector<std::string>{"Cái", "Cái"}));
}

// Separates three outcomes: detail without goods lines makes no receipt and no remark, detail that
// is not JSON is reported, and a list whose one line has no name still makes a receipt.
TEST_F(ReceiptsTest, InvoicesWithoutReadableLinesAreSkippedAndNamelessLinesStillMakeAReceipt) {
  invoice("1", "2024-03-01", R"({"nbmst":"0300000001","hang_hoa":[{"ten":"A"}]})");
  invoice("2", "2024-03-01", "không phải JSON");
  invoice("3", "2024-03-01", " [ ] ");
  invoice("4", "2024-03-01", " \n");
  invoice("5", "2024-03-01", std::nullopt);
  // The list itself is readable, so the invoice gets its voucher, but the nameless line adds
  // neither a journal line nor its 2 x 10 to the total.
  invoice("6", "2024-03-01", line_rows({{.sluong = 2, .dgia = 10}}));
  const Json got = sync();
  EXPECT_EQ(got["created_receipts"], 1);
  EXPECT_EQ(got["synced_items"], 0);
  // Just PN6 exists, with total 0.0 and not 20.0.
  EXPECT_EQ(rows("SELECT so_ct, tong_tien FROM chung_tu"), std::vector<std::string>{"PN6|0.0"});
  // The detail that is not JSON is named; the others hold no goods lines.
  const std::string named =
      "; 1 hóa đơn không đọc được chi tiết hàng hóa: " + value("SELECT ky_hieu_hd FROM hoa_don WHERE so_hd = '2'") +
      "/2: Chi tiết hàng hóa của hóa đơn không đọc được: ";
  // The search text ends at the colon, leaving the parser's own reason free to vary. The count of
  // 1 in it shows that invoices 1, 3, 4 and 5 are not reported as unreadable.
  EXPECT_NE(got["message"].get<std::string>().find(named), std::string::npos) << got["message"];
}

// A repeat run must be idempotent: it finds a receipt through its invoice and rewrites it, without
// adding another.
TEST_F(ReceiptsTest, ASecondRunRewritesTheSameReceipts) {
  const int64_t id = invoice("7", "2024-03-05", line_rows({{.ten = "Giấy A4", .sluong = 2, .dgia = 50}}));
  invoice("8", "2024-03-06", line_rows({{.ten = "Bút bi", .sluong = 1, .dgia = 10}}));
  const Json first = sync();
  EXPECT_EQ(first["new_item_codes"], 2);
  // Selecting all columns means that a changed id, number or any other voucher field would fail
  // the comparison after the second run.
  const auto written = rows("SELECT * FROM chung_tu ORDER BY id");
  const auto first_items = items();
  // The same again, but its item codes are no longer new.
  Json again = sync();
  EXPECT_EQ(again["new_item_codes"], 0);
  // Levels the one field that is meant to differ, so the rest of the two replies can be compared
  // as a whole.
  again["new_item_codes"] = first["new_item_codes"];
  EXPECT_EQ(again, first);
  EXPECT_EQ(rows("SELECT * FROM chung_tu ORDER BY id"), written);
  EXPECT_EQ(items(), first_items);
  // Two invoices with one line each: the second run replaced the journal lines, as adding to them
  // would give 4.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "2");

  // The invoice's lines and date change: its receipt follows, under the same number and id.
  exec_values("UPDATE hoa_don SET ngay_hd = '2024-03-09', detail_json = ? WHERE id = ?",
              line_rows({{.ten = "Giấy A4", .sluong = 3, .dgia = 50}, {.ten = "Ghim", .sluong = 1, .dgia = 5}}), id);
  // Read before the next sync, so that the check below proves the voucher row kept its id through
  // the change.
  const std::string receipt = value("SELECT id FROM chung_tu WHERE so_ct = 'PN7'");
  const Json changed = sync();
  // Counts the lines of both invoices, two from the changed one and one from invoice 8, whether or
  // not they changed.
  EXPECT_EQ(changed["synced_items"], 3);
  EXPECT_EQ(changed["new_item_codes"], 1);  // "Ghim"
  // The total is 3 x 50 + 1 x 5 = 155, and the voucher date has moved with the invoice.
  EXPECT_EQ(rows("SELECT id, so_ct, ngay_ct, tong_tien FROM chung_tu WHERE hoa_don_id = " + std::to_string(id)),
            std::vector<std::string>{receipt + "|PN7|2024-03-09|155.0"});
  // Invoice 7 now has two lines and invoice 8 one; a leftover of the former line would make it 4.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "3");
}

// Shows how a taken voucher number is resolved: first the plain number, then the number with the
// invoice series, then a counter starting at 2 after that.
TEST_F(ReceiptsTest, InvoicesOfOneNumberFromDifferentSellersKeepTheirOwnReceipts) {
  const int64_t first = invoice("0000123", "2024-03-01", line_rows({{.ten = "Giấy A4", .sluong = 1, .dgia = 10}}),
                                "mua_vao", "C24TAA", "Công ty A");
  const int64_t second = invoice("0000123", "2024-03-02", line_rows({{.ten = "Bút bi", .sluong = 2, .dgia = 20}}),
                                 "mua_vao", "C24TBB", "Công ty B");
  // A voucher entered by hand already holds the series-qualified number of a third invoice.
  seed_voucher(*state->db, voucher(kMst, "PN0000123-C24TCC", "2024-01-01", "PN"));
  const int64_t third = invoice("0000123", "2024-03-03", line_rows({{.ten = "Ghim", .sluong = 3, .dgia = 30}}),
                                "mua_vao", "C24TCC", "Công ty C");
  // The second pass matters because by then each number is taken by the invoice's own receipt.
  // That must not count as a clash, or the suffixes would change with every run.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(sync()["created_receipts"], 3);
    // Filtering on nguon leaves out the voucher entered by hand. The totals 10, 40 and 90 show
    // that each receipt holds its own invoice's goods.
    EXPECT_EQ(rows("SELECT so_ct, hoa_don_id, tong_tien FROM chung_tu WHERE nguon = 'hoa_don_mua' ORDER BY id"),
              (std::vector<std::string>{"PN0000123|" + std::to_string(first) + "|10.0",
                                        "PN0000123-C24TBB|" + std::to_string(second) + "|40.0",
                                        "PN0000123-C24TCC-2|" + std::to_string(third) + "|90.0"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "3");
  }
  // The hand-entered voucher must not receive the third invoice's journal lines just because the
  // numbers match.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                  " WHERE ct.so_ct = 'PN0000123-C24TCC'"),
            "0");
}

// The seeded code is the one that "Giấy A4" produces, so the sync meets an existing inactive item.
TEST_F(ReceiptsTest, ItemsDeletedSoftlyStayDeletedAndKeepTheirAccounts) {
  exec(
      "INSERT INTO vat_tu_hang_hoa (mst_cty, ma_vt, ten, dvt, tk_kho, pp_gia_von, active, so_luong_ton)"
      " VALUES ('0101000000', 'GA-8624', 'Giấy cũ', 'Tờ', '1561', 'FIFO', 0, 7)");
  invoice("1", "2024-03-05", line_rows({{.ten = "Giấy A4", .sluong = 1, .dgia = 10, .dvtinh = "Ram"}}));
  sync();
  // Name and unit follow the invoice, while account, costing method, the inactive flag and the
  // stored quantity of 7 stay. One row also means that no second item was made for the code.
  EXPECT_EQ(rows("SELECT ma_vt, ten, dvt, tk_kho, pp_gia_von, active, so_luong_ton FROM vat_tu_hang_hoa"),
            std::vector<std::string>{"GA-8624|Giấy A4|Ram|1561|FIFO|0|7.0"});
  // The journal line still points to the inactive item, so its movement is not lost.
  EXPECT_EQ(value("SELECT vat_tu_id = (SELECT id FROM vat_tu_hang_hoa) FROM but_toan"), "1");
}

// Both bounds are inclusive, and a null bound is the same as none.
TEST_F(ReceiptsTest, DateBoundsAndUndatedInvoices) {
  invoice("1", std::nullopt, line_rows({{.ten = "A", .sluong = 1}}));
  invoice("2", "2024-02-29", line_rows({{.ten = "B", .sluong = 1}}));
  invoice("3", "2024-03-01", line_rows({{.ten = "C", .sluong = 1}}));
  EXPECT_EQ(sync(Json{{"mst", kMst}, {"tuNgay", "2024-03-01"}})["created_receipts"], 1);
  EXPECT_EQ(sync(Json{{"mst", kMst}, {"denNgay", "2024-02-29"}, {"tuNgay", nullptr}})["created_receipts"], 1);
  // The undated invoice makes no receipt, which would fall in no period, and the message names it.
  const Json all = sync();
  // Both receipts were already written by the two bounded runs, so the count includes rewritten
  // receipts.
  EXPECT_EQ(all["created_receipts"], 2);
  EXPECT_NE(all["message"].get<std::string>().find("; 1 hóa đơn không có ngày hợp lệ, chưa nhập kho: "),
            std::string::npos)
      << all.dump();
  // Sorted by number because PN3 was written before PN2 here, so id order would be the reverse.
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct FROM chung_tu ORDER BY so_ct"),
            (std::vector<std::string>{"PN2|2024-02-29", "PN3|2024-03-01"}));
  // Another company sees none of these invoices, and its message carries no remark about the
  // undated one.
  EXPECT_EQ(sync(Json{{"mst", "0202000000"}}),
            (Json{{"created_receipts", 0},
                  {"message",
                   "Đã quét 0 hóa đơn mua vào, tạo/cập nhật 0 Phiếu Nhập Kho (PN) và đồng bộ 0 dòng mặt "
                   "hàng vào thẻ kho"},
                  {"new_item_codes", 0},
                  {"synced_invoices", 0},
                  {"synced_items", 0}}));
}

// Locks are tried as a month and as a quarter. Both the date of the invoice and the date of the
// receipt already written decide whether the sync may write.
TEST_F(ReceiptsTest, LockedPeriodsAreSkipped) {
  const int64_t march = invoice("1", "2024-03-05", line_rows({{.ten = "A", .sluong = 1, .dgia = 10}}));
  invoice("2", "2024-04-05", line_rows({{.ten = "B", .sluong = 1, .dgia = 10}}));
  lock("2024-04");
  EXPECT_EQ(sync()["created_receipts"], 1);
  EXPECT_EQ(rows("SELECT so_ct FROM chung_tu"), std::vector<std::string>{"PN1"});

  // A receipt written before its month was locked stays as it is, even when its invoice moves to an open month.
  lock("2024-Q1");
  // May is open, so the invoice's new date alone would allow the rewrite; the receipt's old March
  // date, inside the locked quarter, is what stops it.
  exec_values("UPDATE hoa_don SET ngay_hd = '2024-05-01', detail_json = ? WHERE id = ?",
              line_rows({{.ten = "A", .sluong = 9, .dgia = 10}}), march);
  EXPECT_EQ(sync()["created_receipts"], 0);
  // Had the receipt been rewritten, it would read 2024-05-01 and 9 x 10 = 90.
  EXPECT_EQ(rows("SELECT ngay_ct, tong_tien FROM chung_tu"), std::vector<std::string>{"2024-03-05|10.0"});
}

// The trigger fires on the second invoice's price alone, so the first invoice has nothing wrong
// with it and still must not be kept.
TEST_F(ReceiptsTest, ADatabaseFailureRejectsTheCallAndLeavesNothing) {
  invoice("1", "2024-03-05", line_rows({{.ten = "A", .sluong = 1, .dgia = 10}}));
  invoice("2", "2024-03-06", line_rows({{.ten = "B", .sluong = 1, .dgia = 666}}));
  exec(
      "CREATE TRIGGER hong BEFORE INSERT ON but_toan WHEN NEW.don_gia = 666 BEGIN SELECT RAISE(ABORT, 'ổ đĩa hỏng');"
      " END");
  EXPECT_EQ(call("ke_toan_sync_kho_tu_hoa_don_mua", Json{{"mst", kMst}}), "rejected: ổ đĩa hỏng");
  // The sum is 0 only if both tables are empty, which shows that the run is undone as a whole and
  // not invoice by invoice.
  EXPECT_EQ(value("SELECT (SELECT COUNT(*) FROM chung_tu) + (SELECT COUNT(*) FROM vat_tu_hang_hoa)"), "0");
}

}  // namespace
}  // namespace sokara::testing
