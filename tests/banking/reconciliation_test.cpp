/*
 * Checks how bank transactions are paired with invoices and with vouchers already in the books.
 * Most tests seed rows through the fixture, run the tool and read one result per open transaction:
 * its direction, the invoice it matched if there is one, and either a suggested entry or the
 * voucher that booked it. An invoice fits when its direction agrees, its total is less than 100
 * away, and the description holds its number, tax code or partner name. The last test calls the
 * matching function directly on plain structs, without a database.
 */
#include "banking/reconciliation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "banking_fixture.h"
#include "books/voucher_writer.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

class ReconciliationTest : public BankingTest {
 protected:
  // Runs the tool afresh on each call, so it sees the rows and vouchers written since the previous
  // one.
  Json suggest() { return data("ke_toan_doi_soat_ngan_hang", Json{{"mst", "0101000000"}}); }
};

TEST_F(ReconciliationTest, ACompanyWithoutTransactionsGetsAnEmptyList) {
  add(Invoice{.chieu = "ban_ra", .so_hd = "1", .ngay_hd = "2024-03-01", .tong_tien = 1000});
  // Results are built per transaction, so an invoice alone yields an empty array and still a
  // success.
  EXPECT_EQ(call("ke_toan_doi_soat_ngan_hang", Json{{"mst", "0101000000"}}),
            R"({"success":true,"data":[],"error":null,"message":null})");
}

TEST_F(ReconciliationTest, AReceiptMatchesTheSalesInvoiceItNames) {
  const int64_t sale = add(Invoice{.chieu = "ban_ra",
                                   .so_hd = "0001234",
                                   .ngay_hd = "2024-03-01",
                                   .tong_tien = 10000000,
                                   .mst_nguoi_mua = "0109999999",
                                   .ten_nguoi_mua = "Công ty ABC"});
  // A purchase invoice of the same number and amount is never compared with money received.
  add(Invoice{.chieu = "mua_vao", .so_hd = "0001234", .ngay_hd = "2024-03-02", .tong_tien = 10000000});
  // The amount is 50 above the sale's total, which comes back as lech_tien 50.0. The purchase
  // invoice is dated a day later than the sale and would win as the latest match if direction were
  // ignored.
  const int64_t gd = add(
      BankRow{.ngay_gd = "2024-03-05", .dien_giai = "CK thanh toan HD 0001234 cong ty ABC", .phat_sinh_co = 10000050});
  EXPECT_EQ(call("ke_toan_doi_soat_ngan_hang", Json{{"mst", "0101000000"}}),
            "{\"success\":true,\"data\":[{\"gd_id\":" + std::to_string(gd) +
                R"(,"ngay_gd":"2024-03-05","so_tien":10000050.0,"loai_gd":"thu_tien",)"
                R"("dien_giai":"CK thanh toan HD 0001234 cong ty ABC","da_khop":true,"hoa_don_khop":{"id":)" +
                std::to_string(sale) +
                R"(,"chieu":"ban_ra","so_hd":"0001234","ky_hieu_hd":"C24TAA","ngay_hd":"2024-03-01",)"
                R"("mst_doi_tac":"0109999999","ten_doi_tac":"Công ty ABC","tong_tien":10000000.0,"lech_tien":50.0,)"
                R"j("tren_20_trieu":false},"goi_y_dinh_khoan":"Nợ 1121 (Tiền gửi NH) / Có 131 (Phải thu KH)"}],)j"
                R"("error":null,"message":null})");
}

// A transaction the books already hold as a voucher (its date, its amount through 112, whatever its other account)
// shows matched with that voucher and is not suggested again; each voucher books one transaction, the one linked to
// the matched invoice or naming a partner first; a voucher of another day or another amount books none.
TEST_F(ReconciliationTest, ATransactionTheBooksHoldIsShownBookedNotSuggestedAgain) {
  const int64_t sale = add(Invoice{.chieu = "ban_ra",
                                   .so_hd = "0000777",
                                   .ngay_hd = "2024-03-01",
                                   .tong_tien = 5000000,
                                   .mst_nguoi_mua = "0109999999",
                                   .ten_nguoi_mua = "Công ty ABC"});
  // The vouchers below refer to these partners by the ids 1 and 2, so these must be the first two
  // rows of the table. Both carry the buyer's tax code, but the second belongs to another company.
  exec(
      "INSERT INTO doi_tuong (mst_cty, ma_dt, ten, mst, loai) VALUES ('0101000000', 'KH1', 'ABC', '0109999999', 'KH'),"
      " ('0202000000', 'KH1', 'ABC của công ty khác', '0109999999', 'KH')");
  // Writes a voucher with a single debit and credit line. Each call needs its own so_ct because
  // duplicates are set to fail, and loai_ct is "PT" for all of them, whatever the number starts
  // with.
  const auto voucher = [&](const std::string& so_ct, const std::string& ngay, const char* tk_no, const char* tk_co,
                           double so_tien, std::optional<int64_t> partner, std::optional<int64_t> hoa_don) {
    books::NewVoucher v;
    v.mst_cty = "0101000000";
    v.so_ct = so_ct;
    v.ngay_ct = ngay;
    v.loai_ct = "PT";
    v.hoa_don_id = hoa_don;
    books::ButToan line;
    line.tk_no = tk_no;
    line.tk_co = tk_co;
    line.so_tien = so_tien;
    line.doi_tuong_id = partner;
    v.but_toan = {line};
    auto written = books::write_voucher(*state->db, v, books::DuplicateNumber::Fail);
    ASSERT_OK(written);
  };
  // Sorted because the two identical receipts are interchangeable, and which of them a voucher
  // books does not matter here. In byte order the suggestions starting with "N" come before the
  // booked texts starting with "Đ".
  const auto entries = [&] {
    std::vector<std::string> out;
    for (const Json& s : suggest()) out.push_back(s["goi_y_dinh_khoan"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string receive = "Nợ 1121 (Tiền gửi NH) / Có 131 (Phải thu KH)";
  const std::string pay = "Nợ 331 (Phải trả NCC) / Có 1121 (Tiền gửi NH)";
  for (int i = 0; i < 2; ++i) {  // the same receipt twice on the statement
    add(BankRow{.ngay_gd = "2024-03-05", .dien_giai = "CK thanh toan HD 0000777 cong ty ABC", .phat_sinh_co = 5000000});
  }
  add(BankRow{.ngay_gd = "2024-03-06", .dien_giai = "Thanh toan cho 0312345678", .phat_sinh_no = 2000000});
  // A capital contribution of the same day and amount, and one voucher that books only it.
  add(BankRow{.ngay_gd = "2024-03-05", .dien_giai = "Gop von chu so huu", .phat_sinh_co = 5000000});
  // Same amount and accounts as the payment of 2024-03-06 but one day late, so that payment stays
  // a suggestion to the end of the test.
  voucher("PC9", "2024-03-07", "331", "1121", 2000000, std::nullopt, sale);  // another day
  voucher("PT8", "2024-03-05", "1121", "131", 4000000, 1, std::nullopt);     // another amount
  // By day and amount this voucher fits three receipts: the two from the customer and the capital
  // contribution. It names neither partner nor invoice, and must go to the contribution, whose
  // description names no invoice, leaving both customer receipts open.
  voucher("GV1", "2024-03-05", "1121", "411", 5000000, std::nullopt, std::nullopt);
  EXPECT_THAT(entries(), ::testing::ElementsAre(receive, receive, pay, "Đã ghi sổ: chứng từ GV1"));
  // The sorted texts only show that some row took GV1; this loop pins it to the right one.
  for (const Json& s : suggest()) {
    if (s["dien_giai"] == "Gop von chu so huu") {
      EXPECT_EQ(s["goi_y_dinh_khoan"], "Đã ghi sổ: chứng từ GV1");
    }
  }

  // A receipt naming the partner books one of the customer's receipts, with the invoice it matched, before the
  // capital voucher is handed to it.
  voucher("PT1", "2024-03-05", "1121", "131", 5000000, 1, std::nullopt);
  // Partner 1 has the tax code of the sale's buyer, which ties PT1 to the customer's receipts.
  // Booked rows stay in the list, so there are still four.
  const Json got = suggest();
  ASSERT_EQ(got.size(), 4u);
  int by_partner = 0;
  for (const Json& s : got) {
    if (s["goi_y_dinh_khoan"] != "Đã ghi sổ: chứng từ PT1") continue;
    ++by_partner;
    EXPECT_EQ(s["da_khop"], true);
    EXPECT_EQ(s["hoa_don_khop"]["id"], sale);
  }
  // Both receipts fit PT1 equally well, yet one voucher books one transaction, so exactly one may
  // show it.
  EXPECT_EQ(by_partner, 1) << got.dump();
  EXPECT_THAT(entries(), ::testing::ElementsAre(receive, pay, "Đã ghi sổ: chứng từ GV1", "Đã ghi sổ: chứng từ PT1"));
  // A voucher naming nothing, or another company's partner, still books what it takes into the bank.
  voucher("PTX", "2024-03-05", "1121", "131", 5000000, 2, std::nullopt);
  EXPECT_THAT(entries(), ::testing::ElementsAre(pay, "Đã ghi sổ: chứng từ GV1", "Đã ghi sổ: chứng từ PT1",
                                                "Đã ghi sổ: chứng từ PTX"));
}

TEST_F(ReconciliationTest, TheTotalMustBeLessThanOneHundredAway) {
  add(Invoice{.so_hd = "A1", .ngay_hd = "2024-03-01", .tong_tien = 21000100, .mst_nguoi_ban = "0312345678"});
  const int64_t close =
      add(Invoice{.so_hd = "A2", .ngay_hd = "2024-02-01", .tong_tien = 21000099.5, .mst_nguoi_ban = "0312345678"});
  // A1 is exactly 100 away and drops out although it is the newer invoice. A2 is 99.5 away, so it
  // wins and its fraction is kept in lech_tien.
  add(BankRow{.ngay_gd = "2024-03-05", .dien_giai = "Thanh toan cho 0312345678", .phat_sinh_no = 21000000});
  const Json got = suggest();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["loai_gd"], "chi_tien");
  EXPECT_EQ(got[0]["hoa_don_khop"]["id"], close);
  EXPECT_EQ(got[0]["hoa_don_khop"]["lech_tien"], 99.5);
  EXPECT_EQ(got[0]["hoa_don_khop"]["tren_20_trieu"], true);
  EXPECT_EQ(got[0]["goi_y_dinh_khoan"], "Nợ 331 (Phải trả NCC) / Có 1121 (Tiền gửi NH)");
}

TEST_F(ReconciliationTest, ATransactionWithoutAmountsIsAPaymentOfZero) {
  // With neither amount set, the row counts as money going out, amount 0. The invoice of 100 is
  // then exactly 100 away and fails, although the description names its number; the one of 99
  // added later is near enough.
  add(BankRow{.ngay_gd = "2024-03-05", .dien_giai = "Điều chỉnh HĐ 77"});
  add(Invoice{.so_hd = "77", .ngay_hd = "2024-03-01", .tong_tien = 100});
  Json got = suggest();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["loai_gd"], "chi_tien");
  EXPECT_EQ(got[0]["so_tien"], 0.0);
  EXPECT_EQ(got[0]["da_khop"], false);
  EXPECT_EQ(got[0]["hoa_don_khop"], nullptr);

  add(Invoice{.so_hd = "77", .ngay_hd = "2024-02-01", .tong_tien = 99, .ky_hieu_hd = "C24TBB"});
  got = suggest();
  EXPECT_EQ(got[0]["hoa_don_khop"]["tong_tien"], 99.0);
}

TEST_F(ReconciliationTest, NamesMatchWithoutTheWordsCongTyInAnyCase) {
  // The tax code is empty and the description lacks the number, so only the name can match.
  // Without "CÔNG TY" it leaves "TNHH MINH AN", which is found in "Tnhh Minh An" regardless of
  // case.
  const int64_t minh_an = add(Invoice{.so_hd = "X1",
                                      .ngay_hd = "2024-03-01",
                                      .tong_tien = 5000000,
                                      .mst_nguoi_ban = "",
                                      .ten_nguoi_ban = "CÔNG TY TNHH MINH AN"});
  // Nothing but blanks remains of this name once the words are removed, and a blank name must not
  // match, even with an equal amount.
  add(Invoice{
      .so_hd = "X2", .ngay_hd = "2024-03-02", .tong_tien = 7000000, .mst_nguoi_ban = "", .ten_nguoi_ban = " Công Ty "});
  add(BankRow{.ngay_gd = "2024-03-06", .dien_giai = "Tra tien hang Tnhh Minh An", .phat_sinh_no = 5000000});
  add(BankRow{.ngay_gd = "2024-03-05", .dien_giai = "Tra tien cong ty", .phat_sinh_no = 7000000});
  const Json got = suggest();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["hoa_don_khop"]["id"], minh_an);
  EXPECT_EQ(got[0]["hoa_don_khop"]["mst_doi_tac"], "");
  EXPECT_EQ(got[1]["da_khop"], false);
}

TEST_F(ReconciliationTest, TheLatestInvoiceWinsAndMayBeSuggestedTwice) {
  add(Invoice{.so_hd = "0000456", .ngay_hd = "2024-01-10", .tong_tien = 3000000});
  // "456" is contained in "0000456", so both invoices fit the description and the later date
  // decides.
  const int64_t later = add(Invoice{.so_hd = "456", .ngay_hd = "2024-02-10", .tong_tien = 3000000});
  add(BankRow{.ngay_gd = "2024-03-05", .dien_giai = "UNC HD 0000456", .phat_sinh_no = 3000000});
  // Only 20 away, so it fits the same invoice. A suggestion does not use up an invoice, whereas a
  // voucher is used up by the transaction it books.
  add(BankRow{.ngay_gd = "2024-03-04", .dien_giai = "UNC HD 0000456 lan 2", .phat_sinh_no = 3000020});
  const Json got = suggest();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["hoa_don_khop"]["id"], later);
  EXPECT_EQ(got[1]["hoa_don_khop"]["id"], later);
}

TEST_F(ReconciliationTest, OnlyUnreconciledTransactionsOfTheCompanyAreSuggested) {
  add(BankRow{.ngay_gd = "2024-03-05", .phat_sinh_co = 1000, .trang_thai_doi_soat = "da_khop"});
  add(BankRow{.ngay_gd = "2024-03-05", .phat_sinh_co = 1000, .mst_cty = "0202000000"});
  // Missing date and description come back as empty strings. The entry is still suggested without
  // a matched invoice, since it follows from the direction of the money.
  const int64_t open = add(BankRow{.ngay_gd = std::nullopt, .dien_giai = std::nullopt, .phat_sinh_co = 1000});
  EXPECT_EQ(call("ke_toan_doi_soat_ngan_hang", Json{{"mst", "0101000000"}}),
            "{\"success\":true,\"data\":[{\"gd_id\":" + std::to_string(open) +
                R"(,"ngay_gd":"","so_tien":1000.0,"loai_gd":"thu_tien","dien_giai":"","da_khop":false,)"
                R"j("hoa_don_khop":null,"goi_y_dinh_khoan":"Nợ 1121 (Tiền gửi NH) / Có 131 (Phải thu KH)"}],)j"
                R"("error":null,"message":null})");
}

TEST(ReconciliationMatching, EmptyNumbersAndTaxCodesMatchNoDescription) {
  banking::ReconciliationInvoice invoice;
  invoice.id = 1;
  invoice.chieu = "mua_vao";
  invoice.tong_tien = 2000000;  // number, tax code and name all empty
  banking::ReconciliationTransaction payment;
  payment.id = 9;
  payment.dien_giai = "Chuyen tien";
  payment.phat_sinh_no = 2000000;
  // The amounts are equal, so the empty fields alone must prevent the match. The payment still
  // gets its result, just an unmatched one.
  const auto got = banking::suggest_reconciliations({payment}, {invoice});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].da_khop);
}

}  // namespace
}  // namespace sokara::testing
