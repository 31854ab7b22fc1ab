/*
 * Runs the batch that turns stored invoices into vouchers for a list of companies. Each test adds
 * invoices, calls the command through post() or call(), and compares two things: the figures and
 * messages in the reply, and the rows in chung_tu (vouchers) and but_toan (their lines). The tests
 * also run the batch again on the same data, because an invoice already posted must not be posted
 * twice while one that failed must get its voucher later.
 */
#include "oversight/batch_posting.h"

#include <gtest/gtest.h>

#include <string>

#include "oversight/commands.h"
#include "oversight_fixture.h"
#include "support/fixed_clock.h"

namespace sokara::testing {
namespace {

class BatchPostingTest : public OversightTest {
 protected:
  // Keeps today fixed for the test, so the date given to an undated invoice can be compared with
  // day().
  FixedProcessClock clock_;
  Json post(const Json& list) { return data("service_hub_chay_batch_hach_toan", {{"mstList", list}}); }
  // One text per voucher line, in the order the lines were written, with the voucher's own columns
  // repeated on each. The join drops a voucher that has no lines, so tests that must rule one out
  // query chung_tu itself.
  std::vector<std::string> lines() {
    return rows(
        "SELECT c.so_ct, c.loai_ct, c.nguon, c.khoa, c.tong_tien, b.tk_no, b.tk_co, b.so_tien, b.dien_giai"
        " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id ORDER BY b.id");
  }
};

TEST_F(BatchPostingTest, PostsEachInvoiceOnceWithItsFixedLines) {
  add(Invoice{.ky_hieu_hd = "C24T",
              .so_hd = "7",
              .ten_nguoi_ban = "NCC A",
              .tien_truoc_thue = 1000,
              .tien_thue = 100,
              .tong_tien = 1100,
              .mst_cty = "0109000000"});
  add(Invoice{.chieu = "ban_ra",
              .ky_hieu_hd = "C24B",
              .so_hd = "8",
              .ngay_hd = std::nullopt,
              .ten_nguoi_mua = "KH B",
              .tien_truoc_thue = 500,
              .tien_thue = 0,
              .tong_tien = 520,
              .mst_cty = "0109000000"});
  // An adjusting purchase that lowers its original posts its negative VAT too.
  add(Invoice{.ky_hieu_hd = "C24T",
              .so_hd = "9",
              .ngay_hd = "2024-03-20",
              .ten_nguoi_ban = "NCC A",
              .tien_truoc_thue = -200,
              .tien_thue = -20,
              .tong_tien = -220,
              .trang_thai = "Hóa đơn điều chỉnh",
              .mst_cty = "0109000000"});
  // A code given twice is one company.
  const Json run = post({"0109000000", "0109000000"});
  EXPECT_EQ(run["tong_mst_xu_ly"], 1);
  EXPECT_EQ(run["tong_chung_tu_sinh"], 3);
  // The run adds up the invoices' own totals: 1100 + 520 - 220 = 1400. The vouchers book 1380,
  // because the sale's only line is 500, and that gap of 20 is what the message below reports.
  EXPECT_EQ(run["tong_tien_toan_bo"], 1400.0);
  ASSERT_EQ(run["chi_tiet_tung_mst"].size(), 1u);
  EXPECT_EQ(run["chi_tiet_tung_mst"][0]["ten_cty"], "0109000000");
  // The sale's total is more than its amount and VAT: the run says so.
  EXPECT_EQ(run["chi_tiet_tung_mst"][0]["thong_bao"],
            "Đã tự động hạch toán 3 chứng từ; HĐ C24B/8: tổng ghi sổ 500 khác 520 trên hóa đơn");
  // The undated sale comes first (a missing date sorts before every date). Each voucher's total is what its lines
  // book, the sale's too.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "BH-C24B-8|BH|batch_multi_mst|0|500.0|131|5111|500.0|Bán hàng theo HĐ C24B/8 cho KH B",
                         "MH-C24T-7|MH|batch_multi_mst|0|1100.0|156|331|1000.0|Mua hàng theo HĐ C24T/7 từ NCC A",
                         "MH-C24T-7|MH|batch_multi_mst|0|1100.0|1331|331|100.0|Thuế GTGT đầu vào được khấu trừ",
                         "MH-C24T-9|MH|batch_multi_mst|0|-220.0|156|331|-200.0|Mua hàng theo HĐ C24T/9 từ NCC A",
                         "MH-C24T-9|MH|batch_multi_mst|0|-220.0|1331|331|-20.0|Thuế GTGT đầu vào được khấu trừ"}));
  // The undated sale took today's date.
  EXPECT_EQ(value("SELECT ngay_ct FROM chung_tu WHERE loai_ct = 'BH'"), clock_.day());
  // All three invoices have their vouchers by now, so a second run makes none.
  EXPECT_EQ(post({"0109000000"})["tong_chung_tu_sinh"], 0);
  EXPECT_EQ(post(Json::array())["chi_tiet_tung_mst"], Json::array());
}

// An invoice of VAT alone (no value before VAT) gets its VAT line and no line of 0, which the voucher writer refuses:
// it is posted, not passed over.
TEST_F(BatchPostingTest, AnInvoiceOfVatAloneIsPostedWithItsVatLineOnly) {
  // Fields left out take the fixture's defaults, which is where the company 0101000000 and the
  // series C24TAA expected below come from.
  add(Invoice{.so_hd = "11", .tien_truoc_thue = 0, .tien_thue = 50, .tong_tien = 50});
  EXPECT_EQ(post({"0101000000"})["tong_chung_tu_sinh"], 1);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "MH-C24TAA-11|MH|batch_multi_mst|0|50.0|1331|331|50.0|Thuế GTGT đầu vào được khấu trừ"});
}

TEST_F(BatchPostingTest, AListOfMoreCompaniesThanOneRunTakesIsRefusedWithNothingPosted) {
  add(Invoice{.so_hd = "1", .mst_cty = "0109000000"});
  Json list = Json::array({"0109000000"});
  // Adds 199 codes, 1000000001 to 1000000199, to the one already there, which makes exactly the
  // 200 allowed. The repeat brings the list to 201 entries but still 200 companies; only the extra
  // code in `longer` makes a 201st.
  for (std::size_t i = 1; i < oversight::kMaxBatchCompanies; ++i) list.push_back(std::to_string(1'000'000'000 + i));
  list.push_back("1000000001");  // a repeat does not count
  Json longer = list;
  longer.push_back("1999999999");
  EXPECT_EQ(call("service_hub_chay_batch_hach_toan", {{"mstList", longer}}),
            R"({"success":false,"data":null,"error":"Mỗi lần chạy tối đa 200 công ty (đã chọn 201). Hãy chia danh )"
            R"(sách thành nhiều lần.","message":null})");
  // The first company listed has an invoice ready to post, so a count of 0 shows that the limit is
  // checked before any company is handled.
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "0");
  EXPECT_EQ(post(list)["tong_mst_xu_ly"], oversight::kMaxBatchCompanies);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "1");
}

TEST_F(BatchPostingTest, AVoucherWhoseLinesFailIsNotKeptAndLockedPeriodsAreLeft) {
  add(Invoice{.so_hd = "1", .ngay_hd = "2024-03-05", .tien_truoc_thue = 10, .tien_thue = 1, .tong_tien = 11});
  add(Invoice{.so_hd = "2", .ngay_hd = "2024-04-05", .tien_truoc_thue = 20, .tong_tien = 20});
  add(Invoice{.so_hd = "3", .ngay_hd = "2024-05-05", .tien_truoc_thue = 30, .tong_tien = 30});
  exec("INSERT INTO ky_khoa_so (mst_cty, ky, khoa) VALUES ('0101000000', '2024-04', 1)");
  // Refuses only the input VAT line. Invoice 1 (10 plus VAT 1) has its goods line written first
  // and then fails on this one, while invoice 3 carries no VAT line and passes. The trigger's text
  // comes back in the company's message.
  exec(
      "CREATE TRIGGER refuse_vat BEFORE INSERT ON but_toan WHEN NEW.tk_no = '1331'"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Json run = post({"0101000000"});
  EXPECT_EQ(run["tong_chung_tu_sinh"], 1);
  EXPECT_EQ(run["chi_tiet_tung_mst"][0]["thong_bao"],
            "Đã tự động hạch toán 1 chứng từ; 1 hóa đơn thuộc kỳ đã khóa sổ, chưa hạch toán; HĐ C24TAA/1 chưa ghi sổ: "
            "refused");
  EXPECT_EQ(rows("SELECT so_ct FROM chung_tu"), std::vector<std::string>{"MH-C24TAA-3"});
  // The single line belongs to invoice 3: the goods line of invoice 1 went away together with its
  // voucher.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "1");

  exec("DROP TRIGGER refuse_vat");
  run = post({"0101000000"});
  EXPECT_EQ(run["tong_chung_tu_sinh"], 1);
  // Invoice 1 now adds its goods and VAT lines to the one of invoice 3. Invoice 2 still has none,
  // since April 2024 stays locked.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "3");
}

}  // namespace
}  // namespace sokara::testing
