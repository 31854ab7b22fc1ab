#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "banking/debt_ageing.h"
#include "banking/debt_letter.h"
#include "banking_fixture.h"
#include "books/voucher_writer.h"
#include "core/clock.h"
#include "support/result_assert.h"
#include "support/voucher_seed.h"

namespace sokara::testing {
namespace {

constexpr const char* kKhach = "0309999999";  // the customer of the sales below
constexpr const char* kNcc = "0301111111";    // the supplier of the purchases below

Invoice sale(std::string so_hd, std::optional<std::string> ngay_hd, double tong_tien) {
  return Invoice{.chieu = "ban_ra",
                 .so_hd = std::move(so_hd),
                 .ngay_hd = std::move(ngay_hd),
                 .tong_tien = tong_tien,
                 .mst_nguoi_ban = "0101000000",
                 .ten_nguoi_ban = "CÔNG TY TNHH AN PHÁT",
                 .mst_nguoi_mua = kKhach,
                 .ten_nguoi_mua = "Khách hàng Bình Minh"};
}

Invoice purchase(std::string so_hd, std::optional<std::string> ngay_hd, double tong_tien) {
  return Invoice{.chieu = "mua_vao",
                 .so_hd = std::move(so_hd),
                 .ngay_hd = std::move(ngay_hd),
                 .tong_tien = tong_tien,
                 .mst_nguoi_ban = kNcc,
                 .ten_nguoi_ban = "Nhà cung cấp Hòa Bình",
                 .mst_nguoi_mua = "0101000000",
                 .ten_nguoi_mua = "CÔNG TY TNHH AN PHÁT"};
}

books::ButToan line(std::string tk_no, std::string tk_co, double so_tien) {
  books::ButToan out;
  out.tk_no = std::move(tk_no);
  out.tk_co = std::move(tk_co);
  out.so_tien = so_tien;
  return out;
}

// What a report or letter lists, one "number:detail" a line, to compare as a whole.
std::vector<std::string> ageing_lines(const Json& report) {
  std::vector<std::string> out;
  for (const Json& row : report["chi_tiet"])
    out.push_back(row["so_hd"].get<std::string>() + ":" + std::to_string(row["so_ngay_qua_han"].get<int64_t>()) + " " +
                  row["nhom_tuoi_no"].get<std::string>());
  return out;
}

class DebtsTest : public BankingTest {
 protected:
  // Writes a voucher of the company `mst_cty` linked to the invoice `hoa_don_id` through the books' one writer.
  // With `stored`, the voucher is stored by hand as books kept before the writer refused fractions of a đồng.
  void post(int64_t hoa_don_id, const std::string& so_ct, std::vector<books::ButToan> lines,
            const std::string& mst_cty = "0101000000", const std::string& ngay_ct = "2024-12-01", bool stored = false) {
    books::NewVoucher voucher;
    voucher.mst_cty = mst_cty;
    voucher.so_ct = so_ct;
    voucher.ngay_ct = ngay_ct;
    voucher.loai_ct = "PKT";
    voucher.nguon = "hoa_don";
    voucher.hoa_don_id = hoa_don_id;
    voucher.but_toan = std::move(lines);
    if (stored) {
      EXPECT_NE(testing::seed_stored_voucher(*state->db, voucher), 0);
      return;
    }
    auto written = books::write_voucher(*state->db, voucher, books::DuplicateNumber::Fail);
    ASSERT_OK(written);
    ASSERT_EQ(written->outcome, books::WriteOutcome::Written);
  }

  void add_company(const std::string& mst, const std::string& ten_cty) {
    exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('" + ten_cty + "', '" + mst + "', '')");
  }

  Json ageing(const std::string& tai_khoan, const std::string& ngay_chot = "2024-12-31") {
    return data("ke_toan_bao_cao_tuoi_no",
                Json{{"mst", "0101000000"}, {"taiKhoan", tai_khoan}, {"ngayChot", ngay_chot}});
  }

  Json letter(const std::string& doi_tac, const std::string& tai_khoan, const std::string& ngay_chot = "2024-12-31") {
    return data("ke_toan_thu_xac_nhan_cong_no",
                Json{{"mst", "0101000000"}, {"mstDoiTac", doi_tac}, {"taiKhoan", tai_khoan}, {"ngayChot", ngay_chot}});
  }
};

TEST_F(DebtsTest, AgesInvoicesIntoTheFourGroups) {
  add(sale("A0", "2024-12-31", 1'000'000));
  add(sale("A30", "2024-12-01", 2'000'000));
  add(sale("A31", "2024-11-30", 3'000'000));
  add(sale("A90", "2024-10-02", 4'000'000));
  add(sale("A91", "2024-10-01", 5'000'000));
  add(sale("LATER", "2025-01-01", 6'000'000));
  add(sale("UNDATED", std::nullopt, 7'000'000));
  add(purchase("OTHER_DIRECTION", "2024-12-01", 8'000'000));
  Invoice other_company = sale("OTHER_COMPANY", "2024-12-01", 9'000'000);
  other_company.mst_cty = "0202000000";
  add(other_company);

  EXPECT_EQ(ageing_lines(ageing("131")),
            (std::vector<std::string>{"A91:91 >90 ngày", "A90:90 61-90 ngày", "A31:31 31-60 ngày", "A30:30 0-30 ngày",
                                      "A0:0 0-30 ngày"}));
  // The reply's own text: declaration order, numbers as floating point, the partner row id null.
  const std::string reply =
      call("ke_toan_bao_cao_tuoi_no", Json{{"mst", "0101000000"}, {"taiKhoan", "131"}, {"ngayChot", "2024-12-31"}});
  EXPECT_EQ(reply.rfind(R"({"success":true,"data":{"tai_khoan":"131","tong_cong_no":15000000.0,)"
                        R"("trong_han_0_30":3000000.0,"qua_han_31_60":3000000.0,"qua_han_61_90":4000000.0,)"
                        R"("qua_han_tren_90":5000000.0,"chi_tiet":[{"doi_tuong_id":null,"ma_dt":"0309999999",)"
                        R"("ten_dt":"Khách hàng Bình Minh","mst":"0309999999","so_hd":"A91","ngay_hd":"2024-10-01",)"
                        R"("tong_tien":5000000.0,"da_thanh_toan":0.0,"con_lai":5000000.0,"so_ngay_qua_han":91,)"
                        R"("nhom_tuoi_no":">90 ngày"},)",
                        0),
            0u)
      << reply;
}

TEST_F(DebtsTest, AnyAccountButOneThirtyOneAgesPurchasesBySeller) {
  add(purchase("P1", "2024-12-20", 2'000'000));
  Invoice no_buyer = sale("S1", "2024-12-20", 1'000'000);
  no_buyer.mst_nguoi_mua = std::nullopt;
  no_buyer.ten_nguoi_mua = std::nullopt;
  add(no_buyer);

  for (const char* tai_khoan : {"331", "1311"}) {
    const Json report = ageing(tai_khoan);
    ASSERT_EQ(report["chi_tiet"].size(), 1u) << tai_khoan;
    EXPECT_EQ(report["tai_khoan"], tai_khoan);
    EXPECT_EQ(report["chi_tiet"][0]["so_hd"], "P1");
    EXPECT_EQ(report["chi_tiet"][0]["ma_dt"], kNcc);
    EXPECT_EQ(report["chi_tiet"][0]["ten_dt"], "Nhà cung cấp Hòa Bình");
  }
  const Json sales = ageing("131");
  ASSERT_EQ(sales["chi_tiet"].size(), 1u);
  EXPECT_EQ(sales["chi_tiet"][0]["mst"], "");
  EXPECT_EQ(sales["chi_tiet"][0]["ten_dt"], "");
}

// The voucher that records an invoice raises its debt; only the opposite side of the account settles it.
TEST_F(DebtsTest, AnInvoicesOwnPostingRaisesTheDebtAndOnlyTheOppositeSideSettlesIt) {
  const int64_t ban = add(sale("S1", "2024-11-15", 11'000'000));
  post(ban, "BH001", {line("131", "511", 10'000'000), line("131", "3331", 1'000'000)});
  post(ban, "PT001", {line("1121", "131", 4'000'000)});
  post(ban, "X001", {line("1121", "131", 5'000'000)}, "0202000000");  // another company's voucher never counts
  const int64_t mua = add(purchase("P1", "2024-12-10", 5'500'000));
  post(mua, "MH001", {line("156", "331", 5'000'000), line("1331", "331", 500'000)});
  post(mua, "PC001", {line("331", "1121", 2'000'000)});

  const Json receivable = ageing("131");
  ASSERT_EQ(receivable["chi_tiet"].size(), 1u);
  EXPECT_EQ(receivable["chi_tiet"][0]["da_thanh_toan"], 4'000'000.0);
  EXPECT_EQ(receivable["chi_tiet"][0]["con_lai"], 7'000'000.0);
  EXPECT_EQ(receivable["qua_han_31_60"], 7'000'000.0);
  const Json payable = ageing("331");
  ASSERT_EQ(payable["chi_tiet"].size(), 1u);
  EXPECT_EQ(payable["chi_tiet"][0]["da_thanh_toan"], 2'000'000.0);
  EXPECT_EQ(payable["chi_tiet"][0]["con_lai"], 3'500'000.0);
  EXPECT_EQ(payable["trong_han_0_30"], 3'500'000.0);

  const Json thu = letter(kKhach, "131");
  EXPECT_EQ(thu["tong_phat_sinh_tang"], 11'000'000.0);
  EXPECT_EQ(thu["tong_phat_sinh_giam"], 4'000'000.0);
  EXPECT_EQ(thu["so_du_cuoi_ky"], 7'000'000.0);
  EXPECT_EQ(thu["so_du_bang_chu"], "Bảy triệu đồng chẵn");
  EXPECT_EQ(thu["hoa_don_chi_tiet"].dump(),
            R"([{"con_lai":7000000.0,"da_thanh_toan":4000000.0,"ky_hieu_hd":"C24TAA","ngay_hd":"2024-11-15",)"
            R"("so_hd":"S1","tong_tien":11000000.0}])");
  const Json tra = letter(kNcc, "331");
  EXPECT_EQ(tra["tong_phat_sinh_giam"], 2'000'000.0);
  EXPECT_EQ(tra["so_du_cuoi_ky"], 3'500'000.0);
  EXPECT_EQ(tra["so_du_bang_chu"], "Ba triệu năm trăm nghìn đồng chẵn");
}

TEST_F(DebtsTest, SettledInvoicesAndLessThanOneDongLeaveTheAgeing) {
  const int64_t settled = add(sale("FULL", "2024-12-01", 10'000'000));
  post(settled, "PT001", {line("1121", "131", 9'090'909), line("1121", "131", 909'091)});
  const int64_t half = add(sale("HALF_DONG", "2024-12-02", 1'000'000));
  post(half, "PT002", {line("1121", "131", 999'999.5)}, "0101000000", "2024-12-01", true);
  add(sale("OPEN", "2024-12-03", 10'000'000));

  const Json report = ageing("131");
  EXPECT_EQ(ageing_lines(report), std::vector<std::string>{"OPEN:28 0-30 ngày"});
  EXPECT_EQ(report["chi_tiet"][0]["da_thanh_toan"], 0.0);
  EXPECT_EQ(report["tong_cong_no"], 10'000'000.0);
  EXPECT_EQ(report["trong_han_0_30"], 10'000'000.0);
}

// Payments on 131 that name the customer, linked to no invoice (a bank receipt entered through the voucher form),
// settle its oldest invoices first; each customer's outstanding is its balance on 131 in the books; a payment after
// the cut-off, another customer's payment and a cancelled invoice change nothing.
TEST_F(DebtsTest, EveryPaymentOfAPartnerSettlesItsOldestInvoicesFirst) {
  constexpr const char* kOther = "0308888888";
  exec(
      "INSERT INTO doi_tuong (mst_cty, ma_dt, ten, mst, loai) VALUES ('0101000000', 'KH1', 'Bình Minh', ' 0309999999 "
      "', "
      "'KH'),"
      " ('0101000000', 'KH2', 'Khác', '0308888888', 'KH'), ('0202000000', 'KH9', 'Của công ty khác', '0309999999', "
      "'KH')");
  const auto sale_of = [&](const std::string& so_hd, const std::string& ngay, double tong, const char* buyer) {
    Invoice h = sale(so_hd, ngay, tong);
    h.mst_nguoi_mua = buyer;
    const int64_t id = add(h);
    books::ButToan raised = line("131", "511", tong);
    raised.doi_tuong_id = std::string(buyer) == kKhach ? 1 : 2;
    post(id, "BH" + so_hd, {raised});
    return id;
  };
  sale_of("S1", "2024-10-05", 3'000'000, kKhach);
  sale_of("S2", "2024-11-05", 2'000'000, kKhach);
  sale_of("S3", "2024-12-05", 4'000'000, kKhach);
  sale_of("T1", "2024-11-20", 1'000'000, kOther);
  Invoice cancelled = sale("HUY", "2024-09-01", 9'000'000);
  cancelled.mst_nguoi_mua = kKhach;
  const int64_t huy = add(cancelled);
  exec_values("UPDATE hoa_don SET trang_thai = 'Hóa đơn đã bị hủy' WHERE id = ?", huy);
  // Receipts by the voucher form: Nợ 1121 / Có 131 naming the customer, on the dates of the bank statement.
  const auto receipt = [&](const std::string& so_ct, const std::string& ngay, double so_tien, int64_t doi_tuong) {
    books::NewVoucher v;
    v.mst_cty = "0101000000";
    v.so_ct = so_ct;
    v.ngay_ct = ngay;
    v.loai_ct = "PT";
    books::ButToan paid = line("1121", "131", so_tien);
    paid.doi_tuong_id = doi_tuong;
    v.but_toan = {paid};
    auto written = books::write_voucher(*state->db, v, books::DuplicateNumber::Fail);
    ASSERT_OK(written);
    ASSERT_EQ(written->outcome, books::WriteOutcome::Written);
  };
  receipt("PT1", "2024-12-10", 3'500'000, 1);  // all of S1, half of S2
  receipt("PT2", "2024-12-20", 500'000, 2);    // the other customer's
  receipt("PT3", "2025-01-05", 4'000'000, 1);  // after the cut-off

  const Json report = ageing("131");
  std::vector<std::string> rows;
  for (const Json& r : report["chi_tiet"]) {
    rows.push_back(r["so_hd"].get<std::string>() + " " + r["da_thanh_toan"].dump() + " " + r["con_lai"].dump());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"S2 500000.0 1500000.0", "T1 500000.0 500000.0", "S3 0.0 4000000.0"}));
  // What each customer owes is its balance on 131 up to the cut-off, straight from the journal.
  EXPECT_EQ(report["tong_cong_no"].get<double>(),
            std::stod(value(
                "SELECT TOTAL(CASE WHEN bt.tk_no = '131' THEN bt.so_tien ELSE -bt.so_tien END)"
                " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                " WHERE ct.mst_cty = '0101000000' AND ct.ngay_ct <= '2024-12-31' AND '131' IN (bt.tk_no, bt.tk_co)")));
  const Json thu = letter(kKhach, "131");
  EXPECT_EQ(thu["tong_phat_sinh_giam"], 3'500'000.0);
  EXPECT_EQ(thu["so_du_cuoi_ky"], 5'500'000.0);
  // At a later cut-off the January receipt settles the rest of S2 and most of S3.
  EXPECT_EQ(ageing("131", "2025-01-31")["tong_cong_no"], 2'000'000.0);
}

// What an invoice owes is what went on the partner's account: a purchase partly paid in cash when it was booked owes
// only its 331 lines, and an adjustment that lowers a sale of a customer with no older open invoice lowers what the
// customer owes (a negative line) until a later sale takes it. At each cut-off every partner's lines add up to its
// balance in the journal.
TEST_F(DebtsTest, OwedIsWhatWentOnThePartnersAccountAtEveryCutOff) {
  const int64_t s1 = add(sale("S1", "2024-10-01", 5'500'000));
  post(s1, "BH1", {line("131", "511", 5'000'000), line("131", "3331", 500'000)}, "0101000000", "2024-10-01");
  post(s1, "PT1", {line("1121", "131", 5'500'000)}, "0101000000", "2024-10-20");
  const int64_t a1 = add(sale("A1", "2024-11-10", -1'100'000));
  post(a1, "BH2", {line("131", "511", -1'000'000), line("131", "3331", -100'000)}, "0101000000", "2024-11-10");
  const int64_t s2 = add(sale("S2", "2024-12-05", 3'300'000));
  post(s2, "BH3", {line("131", "511", 3'000'000), line("131", "3331", 300'000)}, "0101000000", "2024-12-05");
  const int64_t p1 = add(purchase("P1", "2024-12-10", 11'000'000));
  post(p1, "MH1",
       {line("156", "331", 7'000'000), line("1331", "331", 700'000), line("6428", "1111", 3'000'000),
        line("1331", "1111", 300'000)},
       "0101000000", "2024-12-10");
  post(p1, "PC1", {line("331", "1121", 2'000'000)}, "0101000000", "2024-12-20");

  // The balance of an account at a cut-off, debit less credit, straight from the journal.
  const auto balance = [&](const char* tk, const std::string& ngay_chot) {
    return std::stod(value("SELECT TOTAL(CASE WHEN bt.tk_no = '" + std::string(tk) +
                           "' THEN bt.so_tien ELSE -bt.so_tien END) FROM but_toan bt JOIN chung_tu ct"
                           " ON ct.id = bt.chung_tu_id WHERE ct.mst_cty = '0101000000' AND ct.ngay_ct <= '" +
                           ngay_chot + "' AND '" + tk + "' IN (bt.tk_no, bt.tk_co)"));
  };
  const auto listed = [](const Json& report) {
    std::vector<std::string> out;
    for (const Json& r : report["chi_tiet"]) {
      out.push_back(r["so_hd"].get<std::string>() + " " + r["da_thanh_toan"].dump() + " " + r["con_lai"].dump());
    }
    return out;
  };
  struct CutOff {
    std::string ngay;
    std::vector<std::string> sales, purchases;
  };
  for (const CutOff& c : {CutOff{"2024-11-30", {"A1 0.0 -1100000.0"}, {}},
                          CutOff{"2024-12-15", {"S2 1100000.0 2200000.0"}, {"P1 3300000.0 7700000.0"}},
                          CutOff{"2024-12-31", {"S2 1100000.0 2200000.0"}, {"P1 5300000.0 5700000.0"}}}) {
    SCOPED_TRACE(c.ngay);
    const Json receivable = ageing("131", c.ngay);
    EXPECT_EQ(listed(receivable), c.sales);
    EXPECT_EQ(receivable["tong_cong_no"].get<double>(), balance("131", c.ngay));
    const Json payable = ageing("331", c.ngay);
    EXPECT_EQ(listed(payable), c.purchases);
    EXPECT_EQ(payable["tong_cong_no"].get<double>(), -balance("331", c.ngay));
  }
  // The letter's balance is the same figure.
  EXPECT_EQ(letter(kNcc, "331")["so_du_cuoi_ky"], 5'700'000.0);
  EXPECT_EQ(letter(kKhach, "131")["so_du_cuoi_ky"], 2'200'000.0);
}

// A partner's account on the other side: a customer that paid ahead of any invoice, one whose payment outlived its
// cancelled sale and was partly refunded, a supplier paid beyond its invoice. Each is listed once as paid ahead, not
// aged and in no age group; a refund is a debt of its own that what was paid beyond takes; every partner's lines and
// letter are its balance in the journal at each cut-off (what is owed to it below 0).
TEST_F(DebtsTest, APartnerOnTheOtherSideIsListedAsPaidAheadAndItsLetterStatesItsBalance) {
  constexpr const char* kAhead = "0307777777";
  exec("INSERT INTO doi_tuong (id, mst_cty, ma_dt, ten, mst, loai) VALUES (1, '0101000000', 'KH1', 'Bình Minh', '" +
       std::string(kKhach) + "', 'KH'), (2, '0101000000', 'KH2', 'Trả trước', '" + kAhead +
       "', 'KH'), (3, '0101000000', 'NCC1', 'Hòa Bình', '" + kNcc + "', 'NCC')");
  const auto named = [](books::ButToan l, int64_t doi_tuong) {
    l.doi_tuong_id = doi_tuong;
    return l;
  };
  const auto hand = [&](const std::string& so_ct, const std::string& ngay, books::ButToan l) {
    books::NewVoucher v;
    v.mst_cty = "0101000000";
    v.so_ct = so_ct;
    v.ngay_ct = ngay;
    v.loai_ct = "PKT";
    v.but_toan = {std::move(l)};
    auto written = books::write_voucher(*state->db, v, books::DuplicateNumber::Fail);
    ASSERT_OK(written);
  };
  const int64_t s1 = add(sale("S1", "2024-11-05", 10'000'000));
  post(s1, "BH1", {named(line("131", "511", 10'000'000), 1)}, "0101000000", "2024-11-05");
  const int64_t huy = add(sale("HUY", "2024-11-10", 6'000'000));
  post(huy, "BH2", {named(line("131", "511", 6'000'000), 1)}, "0101000000", "2024-11-10");
  hand("PT1", "2024-11-20", named(line("1121", "131", 10'000'000), 1));
  // The second sale is cancelled and its booking reversed in December, after which the customer pays it anyway and
  // 2,500,000 is refunded.
  exec_values("UPDATE hoa_don SET trang_thai = 'Hóa đơn đã bị hủy' WHERE id = ?", huy);
  post(huy, "BH2-DAO", {named(line("131", "511", -6'000'000), 1)}, "0101000000", "2024-12-02");
  hand("PT3", "2024-12-05", named(line("1121", "131", 6'000'000), 1));
  hand("UNC1", "2024-12-10", named(line("131", "1121", 2'500'000), 1));
  hand("PT2", "2024-11-25", named(line("1121", "131", 4'000'000), 2));  // ahead of any invoice
  const int64_t p1 = add(purchase("P1", "2024-11-08", 3'300'000));
  post(p1, "MH1", {named(line("156", "331", 3'300'000), 3)}, "0101000000", "2024-11-08");
  hand("UNC2", "2024-11-28", named(line("331", "1121", 5'000'000), 3));  // 1,700,000 ahead

  // Each partner's balance, debit less credit, through a cut-off, straight from the journal.
  const auto balance = [&](const char* tk, const std::string& mst_doi_tac, const std::string& ngay) {
    return std::stod(value("SELECT TOTAL(CASE WHEN bt.tk_no LIKE '" + std::string(tk) +
                           "%' THEN bt.so_tien ELSE -bt.so_tien END) FROM but_toan bt JOIN chung_tu ct ON ct.id ="
                           " bt.chung_tu_id JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id WHERE dt.mst = '" +
                           mst_doi_tac + "' AND ct.ngay_ct <= '" + ngay + "' AND (bt.tk_no LIKE '" + tk +
                           "%' OR bt.tk_co LIKE '" + tk + "%')"));
  };
  const auto listed = [](const Json& report) {
    std::vector<std::string> out;
    for (const Json& r : report["chi_tiet"]) {
      out.push_back(r["mst"].get<std::string>() + " " + r["so_hd"].get<std::string>() + " " +
                    r["nhom_tuoi_no"].get<std::string>() + " " + r["con_lai"].dump());
    }
    return out;
  };
  struct CutOff {
    std::string ngay;
    std::vector<std::string> sales, purchases;
    double in_groups_131;
  };
  for (const CutOff& c : {CutOff{"2024-11-30",
                                 {"0309999999 HUY 0-30 ngày 6000000.0", "0307777777  Trả trước -4000000.0"},
                                 {"0301111111  Trả trước -1700000.0"},
                                 6'000'000},
                          CutOff{"2024-12-31",
                                 {"0307777777  Trả trước -4000000.0", "0309999999  Trả trước -3500000.0"},
                                 {"0301111111  Trả trước -1700000.0"},
                                 0}}) {
    SCOPED_TRACE(c.ngay);
    const Json receivable = ageing("131", c.ngay);
    EXPECT_EQ(listed(receivable), c.sales);
    EXPECT_EQ(receivable["tong_cong_no"].get<double>(),
              balance("131", kKhach, c.ngay) + balance("131", kAhead, c.ngay));
    EXPECT_EQ(receivable["trong_han_0_30"].get<double>() + receivable["qua_han_31_60"].get<double>(), c.in_groups_131);
    const Json payable = ageing("331", c.ngay);
    EXPECT_EQ(listed(payable), c.purchases);
    EXPECT_EQ(payable["tong_cong_no"].get<double>(), -balance("331", kNcc, c.ngay));
    for (const auto& [doi_tac, tk, sign] :
         {std::tuple{kKhach, "131", 1.0}, std::tuple{kAhead, "131", 1.0}, std::tuple{kNcc, "331", -1.0}}) {
      const Json thu = letter(doi_tac, tk, c.ngay);
      EXPECT_EQ(thu["so_du_cuoi_ky"].get<double>(), sign * balance(tk, doi_tac, c.ngay)) << doi_tac;
      EXPECT_EQ(thu["tong_phat_sinh_tang"].get<double>() - thu["tong_phat_sinh_giam"].get<double>(),
                thu["so_du_cuoi_ky"].get<double>())
          << doi_tac;
    }
  }
  // The refunded customer's letter at the year's end: its sale, the refund as a debt of its own (its voucher), and
  // what is still owed back to it, in words without the sign.
  const Json thu = letter(kKhach, "131");
  EXPECT_EQ(thu["hoa_don_chi_tiet"].dump(),
            R"([{"con_lai":0.0,"da_thanh_toan":10000000.0,"ky_hieu_hd":"C24TAA","ngay_hd":"2024-11-05",)"
            R"("so_hd":"S1","tong_tien":10000000.0},)"
            R"({"con_lai":0.0,"da_thanh_toan":2500000.0,"ky_hieu_hd":"","ngay_hd":"2024-12-10",)"
            R"("so_hd":"UNC1","tong_tien":2500000.0}])");
  EXPECT_EQ(thu["so_du_cuoi_ky"], -3'500'000.0);
  EXPECT_EQ(thu["so_du_bang_chu"], "Ba triệu năm trăm nghìn đồng chẵn");
}

TEST_F(DebtsTest, WithoutAReadableCutOffTheAgeingIsAtToday) {
  std::tm noon{};
  noon.tm_year = 2025 - 1900;
  noon.tm_mon = 0;
  noon.tm_mday = 31;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const FakeClock clock(std::chrono::system_clock::from_time_t(std::mktime(&noon)));
  add(sale("JAN1", "2025-01-01", 1'000'000));
  add(sale("FEB1", "2025-02-01", 1'000'000));

  for (const std::optional<std::string>& ngay_chot :
       {std::optional<std::string>{}, std::optional<std::string>{"31/12/2024"}}) {
    auto report = banking::ke_toan_bao_cao_tuoi_no(*state->db, "0101000000", "131", ngay_chot, clock);
    ASSERT_OK(report);
    ASSERT_EQ(report->chi_tiet.size(), 1u);
    EXPECT_EQ(report->chi_tiet[0].so_hd, "JAN1");
    EXPECT_EQ(report->chi_tiet[0].so_ngay_qua_han, 30);
  }
}

TEST_F(DebtsTest, LetterOfTwoUnpostedInvoices) {
  add_company("0101000000", "CÔNG TY TNHH AN PHÁT");
  Invoice first = sale("0000011", "2024-11-05", 11'000'000);
  first.dia_chi_nguoi_mua = "12 Lê Lợi, Huế";
  add(first);
  add(sale("0000012", "2024-12-31", 5'500'000));  // on the cut-off date: listed
  add(sale("0000013", "2025-01-01", 1'000'000));  // after it: not listed

  EXPECT_EQ(call("ke_toan_thu_xac_nhan_cong_no",
                 Json{{"mst", "0101000000"}, {"mstDoiTac", kKhach}, {"taiKhoan", "131"}, {"ngayChot", "2024-12-31"}}),
            R"({"success":true,"data":{"tieu_de":"BIÊN BẢN ĐỐI CHIẾU VÀ XÁC NHẬN CÔNG NỢ PHẢI THU KHÁCH HÀNG",)"
            R"("ben_a_ten":"CÔNG TY TNHH AN PHÁT","ben_a_mst":"0101000000","ben_a_dia_chi":"Trụ sở chính",)"
            R"("ben_b_ten":"Khách hàng Bình Minh","ben_b_mst":"0309999999","ben_b_dia_chi":"12 Lê Lợi, Huế",)"
            R"("tai_khoan":"131","ngay_chot":"2024-12-31","so_du_dau_ky":0.0,"tong_phat_sinh_tang":16500000.0,)"
            R"("tong_phat_sinh_giam":0.0,"so_du_cuoi_ky":16500000.0,)"
            R"("so_du_bang_chu":"Mười sáu triệu năm trăm nghìn đồng chẵn","hoa_don_chi_tiet":[)"
            R"({"con_lai":11000000.0,"da_thanh_toan":0.0,"ky_hieu_hd":"C24TAA","ngay_hd":"2024-11-05",)"
            R"("so_hd":"0000011","tong_tien":11000000.0},)"
            R"({"con_lai":5500000.0,"da_thanh_toan":0.0,"ky_hieu_hd":"C24TAA","ngay_hd":"2024-12-31",)"
            R"("so_hd":"0000012","tong_tien":5500000.0}],)"
            R"("can_cu_phap_ly":"Căn cứ vào Chế độ Kế toán Doanh nghiệp ban hành theo Thông tư 200/2014/TT-BTC và )"
            R"(Thông tư 133/2016/TT-BTC của Bộ Tài chính."},"error":null,"message":null})");
}

TEST_F(DebtsTest, LetterFallsBackWithoutCompanyOrPartner) {
  const Json got = letter("0399999999", "1311");
  EXPECT_EQ(got["tieu_de"], "BIÊN BẢN ĐỐI CHIẾU VÀ XÁC NHẬN CÔNG NỢ PHẢI TRẢ NGƯỜI BÁN");
  EXPECT_EQ(got["ben_a_ten"], "Doanh nghiệp");
  EXPECT_EQ(got["ben_a_mst"], "0101000000");
  EXPECT_EQ(got["ben_a_dia_chi"], "Việt Nam");
  EXPECT_EQ(got["ben_b_ten"], "Đối tác");
  EXPECT_EQ(got["ben_b_mst"], "0399999999");
  EXPECT_EQ(got["ben_b_dia_chi"], "");
  EXPECT_EQ(got["hoa_don_chi_tiet"], Json::array());
  EXPECT_EQ(got["so_du_cuoi_ky"], 0.0);
  EXPECT_EQ(got["so_du_bang_chu"], "Không đồng");
}

TEST_F(DebtsTest, LetterNamesThePartnerFromAnInvoiceOfItsDirection) {
  // The partner buys from the company and sells to it; each letter takes its side of the right invoice.
  Invoice bought = sale("S1", "2024-12-01", 1'000'000);
  bought.mst_nguoi_mua = kNcc;
  bought.ten_nguoi_mua = "Hòa Bình (mua)";
  add(bought);
  Invoice sold = purchase("P1", "2024-12-01", 2'000'000);
  sold.dia_chi_nguoi_ban = "5 Trần Phú, Đà Nẵng";
  add(sold);

  const Json thu = letter(kNcc, "131");
  EXPECT_EQ(thu["ben_b_ten"], "Hòa Bình (mua)");
  EXPECT_EQ(thu["ben_b_dia_chi"], "");
  EXPECT_EQ(thu["tong_phat_sinh_tang"], 1'000'000.0);
  const Json tra = letter(kNcc, "331");
  EXPECT_EQ(tra["ben_b_ten"], "Nhà cung cấp Hòa Bình");
  EXPECT_EQ(tra["ben_b_dia_chi"], "5 Trần Phú, Đà Nẵng");
  EXPECT_EQ(tra["tong_phat_sinh_tang"], 2'000'000.0);
}

TEST_F(DebtsTest, LetterBalanceFloorsOnceAndRoundsHalvesUp) {
  const int64_t over = add(sale("OVER", "2024-12-01", 1'000'000));
  post(over, "PT001", {line("1121", "131", 1'500'000)});
  add(sale("OPEN", "2024-12-02", 1'734'567.5));

  const Json got = letter(kKhach, "131");
  // What the first invoice was paid beyond its total settles the next one.
  EXPECT_EQ(got["hoa_don_chi_tiet"][0]["con_lai"], 0.0);
  EXPECT_EQ(got["hoa_don_chi_tiet"][0]["da_thanh_toan"], 1'000'000.0);
  EXPECT_EQ(got["hoa_don_chi_tiet"][1]["da_thanh_toan"], 500'000.0);
  EXPECT_EQ(got["hoa_don_chi_tiet"][1]["con_lai"], 1'234'567.5);
  EXPECT_EQ(got["tong_phat_sinh_giam"], 1'500'000.0);
  EXPECT_EQ(got["so_du_cuoi_ky"], 1'234'567.5);
  EXPECT_EQ(got["so_du_bang_chu"], "Một triệu hai trăm ba mươi bốn nghìn năm trăm sáu mươi tám đồng chẵn");
}

TEST_F(DebtsTest, ADatabaseFailureRejectsTheCall) {
  add(sale("S1", "2024-12-01", 1'000'000));
  exec("ALTER TABLE but_toan RENAME TO but_toan_cu");
  EXPECT_EQ(call("ke_toan_bao_cao_tuoi_no", Json{{"mst", "0101000000"}, {"taiKhoan", "131"}}),
            "rejected: Cơ sở dữ liệu thiếu bảng but_toan (no such table: but_toan)");
  EXPECT_EQ(call("ke_toan_thu_xac_nhan_cong_no",
                 Json{{"mst", "0101000000"}, {"mstDoiTac", kKhach}, {"taiKhoan", "131"}, {"ngayChot", "2024-12-31"}}),
            "rejected: Cơ sở dữ liệu thiếu bảng but_toan (no such table: but_toan)");
}

}  // namespace
}  // namespace sokara::testing
