/*
 * Checks the tool that lists a company's purchase invoices of 20 million or more and tells for
 * each whether a bank payment covers it. The tests seed invoices and bank rows through the
 * fixture's add, call the tool by name, and compare its JSON either as one exact string or boiled
 * down by listed. Payments are matched when the tool is called, so a bank row added between two
 * calls changes the second answer.
 */
#include "banking/large_purchases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking_fixture.h"

namespace sokara::testing {
namespace {

class LargePurchasesTest : public BankingTest {
 protected:
  Json check(Json args = Json{{"mst", "0101000000"}}) { return data("ke_toan_kiem_tra_hoa_don_20tr", args); }
};

// Reduces each row to its number plus "+" when paid through the bank or "-" when not, keeping the
// tool's order, so one comparison covers selection, payment and sorting.
std::vector<std::string> listed(const Json& list) {
  std::vector<std::string> out;
  for (const Json& row : list)
    out.push_back(row["so_hd"].get<std::string>() + (row["da_thanh_toan_qua_nh"] ? "+" : "-"));
  return out;
}

TEST_F(LargePurchasesTest, ListsPurchasesFromTwentyMillionWithTheirLegalNote) {
  // Three near misses come first: a total one short of the limit, a sale, and a purchase of
  // another company. The limit is inclusive, so the fourth invoice, at exactly 20000000, is the
  // one row expected.
  add(Invoice{.so_hd = "0000019", .ngay_hd = "2024-03-01", .tong_tien = 19999999});
  add(Invoice{.chieu = "ban_ra", .so_hd = "0000021", .ngay_hd = "2024-03-01", .tong_tien = 50000000});
  add(Invoice{.so_hd = "0000020", .ngay_hd = "2024-03-01", .tong_tien = 20000000, .mst_cty = "0202000000"});
  const int64_t id = add(Invoice{.so_hd = "0000020",
                                 .ngay_hd = "2024-03-02",
                                 .tong_tien = 20000000,
                                 .mst_nguoi_ban = "0312345678",
                                 .ten_nguoi_ban = "CÔNG TY CP XYZ"});
  EXPECT_EQ(call("ke_toan_kiem_tra_hoa_don_20tr", Json{{"mst", "0101000000"}}),
            "{\"success\":true,\"data\":[{\"hoa_don_id\":" + std::to_string(id) +
                R"(,"so_hd":"0000020","ky_hieu_hd":"C24TAA","ngay_hd":"2024-03-02","mst_nguoi_ban":"0312345678",)"
                R"("ten_nguoi_ban":"CÔNG TY CP XYZ","tong_tien":20000000.0,"da_thanh_toan_qua_nh":false,)"
                R"("ghi_chu_luat":"RỦI RO: Hóa đơn từ 20 triệu bắt buộc thanh toán không dùng tiền mặt (TT 219/2013).)"
                R"( Cần bổ sung sao kê/UNC trước khi kê khai thuế!"}],"error":null,"message":null})");

  add(BankRow{.ngay_gd = "2024-01-01", .dien_giai = "UNC thanh toan HD 0000020", .phat_sinh_no = 20000050});
  const Json got = check();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["da_thanh_toan_qua_nh"], true);
  EXPECT_EQ(got[0]["ghi_chu_luat"], "HỢP LỆ: Đã đối soát có chứng từ thanh toán ngân hàng (Ủy nhiệm chi)");
}

TEST_F(LargePurchasesTest, WhichPaymentsPayAnInvoice) {
  // Below the threshold a payment is never read, even when it names the invoice.
  add(Invoice{.so_hd = "A100", .ngay_hd = "2024-03-10", .tong_tien = 20000000});
  // 19999950 is only 50 away from the invoice total, close enough to match by amount, so the
  // threshold alone rejects it.
  add(BankRow{.dien_giai = "HD A100", .phat_sinh_no = 19999950});
  // A linked payment pays whatever its amount and description.
  const int64_t linked = add(Invoice{.so_hd = "A200", .ngay_hd = "2024-03-09", .tong_tien = 30000000});
  add(BankRow{.dien_giai = "Chuyen khoan", .phat_sinh_no = 45000000, .hoa_don_id = linked});
  // The seller's tax code counts when the amount is less than 100 away.
  add(Invoice{.so_hd = "A300", .ngay_hd = "2024-03-08", .tong_tien = 25000000, .mst_nguoi_ban = "0311111111"});
  // 25000099 is 99 away and pays; the A400 payment below is exactly 100 away and does not.
  add(BankRow{.dien_giai = "TT cho 0311111111", .phat_sinh_no = 25000099});
  add(Invoice{.so_hd = "A400", .ngay_hd = "2024-03-07", .tong_tien = 26000000, .mst_nguoi_ban = "0322222222"});
  add(BankRow{.dien_giai = "TT cho 0322222222", .phat_sinh_no = 26000100});
  // Money received never pays a purchase.
  add(Invoice{.so_hd = "A500", .ngay_hd = "2024-03-06", .tong_tien = 27000000});
  add(BankRow{.dien_giai = "HD A500", .phat_sinh_co = 27000000});
  // One payment pays every invoice it fits; the invoice number is found in any case.
  add(Invoice{.so_hd = "B600", .ngay_hd = "2024-03-05", .tong_tien = 28000000, .ky_hieu_hd = "K1"});
  add(Invoice{.so_hd = "B600", .ngay_hd = "2024-03-04", .tong_tien = 28000010, .ky_hieu_hd = "K2"});
  add(BankRow{.dien_giai = "thanh toan hd b600", .phat_sinh_no = 28000000});

  // Rows come newest invoice first. The dates above run down from 2024-03-10 to 2024-03-04, so the
  // expected order is also the order of insertion.
  EXPECT_EQ(listed(check()), (std::vector<std::string>{"A100-", "A200+", "A300+", "A400-", "A500-", "B600+", "B600+"}));
}

TEST_F(LargePurchasesTest, AnEmptyNumberOrTaxCodeIsNotFoundInEveryDescription) {
  add(Invoice{.so_hd = "", .ngay_hd = "2024-03-01", .tong_tien = 40000000, .mst_nguoi_ban = ""});
  // The amount equals the total, so only the text can reject this payment. An empty string is a
  // substring of any text and would match if it were searched for.
  add(BankRow{.dien_giai = "Chuyen tien thue nha", .phat_sinh_no = 40000000});
  EXPECT_EQ(listed(check()), std::vector<std::string>{"-"});
}

TEST_F(LargePurchasesTest, DateBoundsLeaveOutUndatedInvoices) {
  add(Invoice{.so_hd = "1", .ngay_hd = std::nullopt, .tong_tien = 20000000});
  add(Invoice{.so_hd = "2", .ngay_hd = "2024-03-01", .tong_tien = 20000000});
  add(Invoice{.so_hd = "3", .ngay_hd = "2024-04-01", .tong_tien = 20000000});
  const Json all = check();
  // Without bounds the undated invoice stays in the list, sorted last.
  EXPECT_EQ(listed(all), (std::vector<std::string>{"3-", "2-", "1-"}));
  EXPECT_EQ(all[2]["ngay_hd"], "");
  // The lower bound is inclusive: invoice 2 falls on that very day and stays.
  EXPECT_EQ(listed(check(Json{{"mst", "0101000000"}, {"tuNgay", "2024-03-01"}})),
            (std::vector<std::string>{"3-", "2-"}));
  EXPECT_EQ(listed(check(Json{{"mst", "0101000000"}, {"denNgay", "2024-03-31"}})), std::vector<std::string>{"2-"});
}

}  // namespace
}  // namespace sokara::testing
