/*
 * Runs the virtual tax inspection over small sets of books and checks its findings, score, risk
 * level, money at risk and audit trail. Most tests fill the database, call the command through the
 * fixture and read the JSON reply; one calls the function directly to supply its own clock. A
 * completed run leaves one row in audit_logs, while refused arguments or a failed read leave none.
 * Several tests run the inspection repeatedly on the same data, so the order of inserts and runs
 * matters.
 */
#include "oversight/tax_inspection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "item_code/item_code.h"
#include "oversight_fixture.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

// The default arguments; tests that need another period copy them or build their own, and the
// expected audit rows repeat these dates.
const Json kYear2024{{"mst", "0101000000"}, {"tuNgay", "2024-01-01"}, {"denNgay", "2024-12-31"}};

class TaxInspectionTest : public OversightTest {
 protected:
  Json inspect(const Json& args = kYear2024) { return data("ke_toan_chay_thanh_tra_thue_ao", args); }

  // Keeps the order of the reply, so comparing with a list checks which rules fired and also their
  // sequence.
  static std::vector<std::string> ids(const Json& result) {
    std::vector<std::string> out;
    for (const Json& f : result["chi_tiet_loi"]) out.push_back(f["id"]);
    return out;
  }

  // Each row comes back as one string with fields joined by a bar and SQL nulls written as NULL;
  // ordering by id makes back() the latest run.
  std::vector<std::string> audit_rows() {
    return rows(
        "SELECT mst_cty, hanh_dong, bang_du_lieu, ban_ghi_id, du_lieu_cu, du_lieu_moi, nguoi_thuc_hien FROM audit_logs"
        " ORDER BY id");
  }
};

TEST_F(TaxInspectionTest, AnEmptyCompanyIsSafeAndTheRunIsAudited) {
  const std::string reply = call("ke_toan_chay_thanh_tra_thue_ao", kYear2024);
  // The scan time changes with each run, so the reply is matched by pattern. The rest is literal,
  // which also fixes the key order and the 0.0 of the money total against the plain 0 of the
  // counts.
  const std::regex shape(
      R"(\{"success":true,"data":\{"diem_suc_khoe":100,"muc_do_rui_ro":"AN_TOAN","tong_so_loi":0,)"
      R"("tong_tien_rui_ro":0\.0,"tong_hoa_don_quet":0,"thoi_gian_quet":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d",)"
      R"("chi_tiet_loi":\[\]\},"error":null,"message":null\})");
  EXPECT_TRUE(std::regex_match(reply, shape)) << reply;
  EXPECT_EQ(audit_rows(), std::vector<std::string>{
                              "0101000000|RUN_TAX_AUDIT|hoa_don|2024-01-01:2024-12-31|NULL|so_loi=0|desktop_user"});
}

TEST_F(TaxInspectionTest, ADateThatIsNoCalendarDayIsRefusedBeforeAnythingRuns) {
  // Changes a copy of the year's arguments, so one bad date at a time is tested and the shared
  // constant stays as it is.
  const auto with = [](const char* key, const char* value) {
    Json args = kYear2024;
    args[key] = value;
    return args;
  };
  EXPECT_EQ(call("ke_toan_chay_thanh_tra_thue_ao", with("tuNgay", "hôm qua")),
            "rejected: invalid args `tuNgay` for command `ke_toan_chay_thanh_tra_thue_ao`: Ngày \"hôm qua\" không "
            "hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD");
  // Well formed but not in the calendar: February 2024 ends on the 29th, so checking the shape of
  // the text is not enough.
  EXPECT_EQ(call("ke_toan_chay_thanh_tra_thue_ao", with("denNgay", "2024-02-30")),
            "rejected: invalid args `denNgay` for command `ke_toan_chay_thanh_tra_thue_ao`: Ngày \"2024-02-30\" "
            "không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD");
  // Both refused calls came before the audit step; this must be checked before the next call,
  // which does run.
  EXPECT_TRUE(audit_rows().empty());
  // An empty start still opens the range at its start.
  EXPECT_EQ(inspect(with("tuNgay", ""))["tong_so_loi"], 0);
}

TEST_F(TaxInspectionTest, ARevenueGapOfExactly1000IsRoundingAndOf1000Point5AFinding) {
  const int64_t id = add(Invoice{.chieu = "ban_ra", .so_hd = "1", .ngay_hd = "2024-03-01", .tien_truoc_thue = 2000});
  // Invoices say 2000 and the ledger credits 1000, a gap of exactly 1000, which is tolerated. The
  // entry goes to 5111, so sub-accounts of 511 count as revenue.
  add_line("2024-03-01", "131", "5111", 1000);
  EXPECT_EQ(inspect()["tong_so_loi"], 0);

  // The gap becomes 2000.5 - 1000 = 1000.5, just past the limit. The amount is edited after a run,
  // yet the tamper finding does not appear below, unlike for a changed tong_tien in a later test.
  exec_values("UPDATE hoa_don SET tien_truoc_thue = 2000.5 WHERE id = ?", id);
  const Json result = inspect();
  EXPECT_EQ(ids(result), std::vector<std::string>{"ERR_LECH_DOANH_THU"});
  // One revenue finding takes 20 points from 100, and 80 already falls in CANH_BAO.
  EXPECT_EQ(result["diem_suc_khoe"], 80);
  EXPECT_EQ(result["muc_do_rui_ro"], "CANH_BAO");
  // The finding carries its own 1000.5, but a revenue gap is not added to the money at risk.
  EXPECT_EQ(result["tong_tien_rui_ro"], 0.0);
  EXPECT_EQ(result["chi_tiet_loi"][0]["so_tien_anh_huong"], 1000.5);
  EXPECT_EQ(audit_rows().back(), "0101000000|RUN_TAX_AUDIT|hoa_don|2024-01-01:2024-12-31|NULL|so_loi=1|desktop_user");
}

TEST_F(TaxInspectionTest, EveryRuleButIdleCashFiresAndTheScoreStopsAtZero) {
  // Rules 1 and 2: a listed seller's large purchase that no bank transaction pays.
  add(Invoice{.so_hd = "501",
              .ngay_hd = "2024-02-01",
              .mst_nguoi_ban = kListedSeller,
              .ten_nguoi_ban = "Cty Ma",
              .tong_tien = 30'000'000});
  // Same listed seller, one day before the period: it must add neither to the blacklist amount nor
  // to the scanned count.
  add(Invoice{.so_hd = "502", .ngay_hd = "2023-12-31", .mst_nguoi_ban = kListedSeller, .tong_tien = 1});
  // A bank row that has nothing to do with the purchase, so the unpaid rule has a transaction to
  // look at and must still fire.
  add_bank("Phí quản lý tài khoản", 11'000);
  // Rules 3 and 7: invoices say 10,000,000 of revenue, the ledger 5,000,000 with 6,000,000 of cost of goods.
  // Rule 6: the same sale holds 3 and 2 units of steel the books never received, and 1 of paper they did; the
  // catalogue's stored stock column says nothing (no writer keeps it).
  add(Invoice{.chieu = "ban_ra",
              .so_hd = "9",
              .ngay_hd = "2024-03-01",
              .tien_truoc_thue = 10'000'000,
              .detail_json = R"({"hdhhdvu":[{"ten":"Thép","sluong":3},{"ten":"Giấy","sluong":1},)"
                             R"({"ten":"Thép","sluong":2}]})"});
  // The stored stock of -7 contradicts the ledger on purpose: a check that read this column would
  // report paper too.
  add_item(item_code::sinh_ma_vat_tu("Giấy"), "Giấy", -7);
  // Receives 5 units of paper through a voucher. The lambda is called on the spot because the line
  // needs the id that the insert above gave the item. With 1 unit sold, 4 remain and paper stays
  // out of the finding.
  seed_voucher(*state->db, voucher("0101000000", "PN1", "2024-02-01", "PN", [&] {
    books::ButToan line = journal_line("156", "331", 50'000);
    line.vat_tu_id = std::stoll(value("SELECT id FROM vat_tu_hang_hoa WHERE ten = 'Giấy'"));
    line.so_luong = 5;
    return std::vector<books::ButToan>{line};
  }()));
  // Ledger revenue is 5,000,000 against 10,000,000 invoiced, and the cost on the next line exceeds
  // it by 1,000,000, so this one entry serves two rules.
  add_line("2024-03-01", "131", "511", 5'000'000);
  add_line("2024-03-01", "632", "156", 6'000'000);
  // Rule 4: more cash paid out than received.
  add_line("2024-04-01", "6422", "1111", 1'000'000);
  // Rule 8: an amount changed behind the program's back after the chain was sealed.
  EXPECT_EQ(ids(inspect()),
            (std::vector<std::string>{"ERR_BLACKLIST_DN", "ERR_HD_20TR_TIEN_MAT", "ERR_LECH_DOANH_THU",
                                      "ERR_TIEN_MAT_AM", "ERR_XUAT_AM_KHO", "ERR_GIA_VON_VUOT_DOANH_THU"}));
  // Raw SQL after a run that showed no tampering. It adds the seventh finding and leaves the other
  // six in place, and the totals below use the new amount of 31,000,000.
  exec("UPDATE hoa_don SET tong_tien = 31000000 WHERE so_hd = '501'");

  const Json result = inspect();
  EXPECT_EQ(ids(result), (std::vector<std::string>{"ERR_BLACKLIST_DN", "ERR_HD_20TR_TIEN_MAT", "ERR_LECH_DOANH_THU",
                                                   "ERR_TIEN_MAT_AM", "ERR_XUAT_AM_KHO", "ERR_GIA_VON_VUOT_DOANH_THU",
                                                   "ERR_DATA_TAMPER_DETECTED"}));
  // The deductions of seven findings together pass 100, and the score is held at 0 instead of
  // going negative.
  EXPECT_EQ(result["diem_suc_khoe"], 0);
  EXPECT_EQ(result["muc_do_rui_ro"], "NGUY_HIEM");
  EXPECT_EQ(result["tong_so_loi"], 7);
  // Two invoices lie in the period, but the sale is not counted: this figure covers purchases.
  EXPECT_EQ(result["tong_hoa_don_quet"], 1);
  // Only the blacklist, the unpaid purchases and the cash shortfall count as money at risk.
  EXPECT_EQ(result["tong_tien_rui_ro"], 31'000'000.0 + 31'000'000.0 + 1'000'000.0);
  // Findings follow rule order, so the tamper finding is last, at index 6, and the stock finding
  // is at index 4.
  const Json& tamper = result["chi_tiet_loi"][6];
  EXPECT_EQ(tamper["so_luong_vi_pham"], 1);
  EXPECT_EQ(tamper["danh_sach_hoa_don"].size(), 1u);
  EXPECT_EQ(result["chi_tiet_loi"][4]["danh_sach_hoa_don"],
            Json{"Thép (Mã: " + item_code::sinh_ma_vat_tu("Thép") + ") tồn: -3.0"});
  EXPECT_EQ(result["chi_tiet_loi"][0]["danh_sach_hoa_don"],
            Json::parse(R"x(["HĐ 501 (NCC: Cty Ma - MST: 0109999991)"])x"));
}

TEST_F(TaxInspectionTest, CashCountsFromTheFirstEntryAndInterestOnlyWithinThePeriod) {
  // Opens cash with 600,000,000 before the period; the balance must include it although the
  // inspection starts in 2024.
  add_line("2023-06-01", "1111", "411", 600'000'000);
  add_line("2023-12-01", "635", "1121", 7'000'000, "Trả lãi vay tháng 12");
  // Lies inside the period but has its description in capitals. It raises no finding here and is
  // missing from the interest total below.
  add_line("2024-05-01", "635", "1121", 4'000'000, "LÃI VAY viết hoa");
  EXPECT_EQ(inspect()["tong_so_loi"], 0);

  // Paid from cash, so it lowers the balance as well: 600,000,000 - 9,000,000 = 591,000,000. The
  // reported interest is 9,000,000, not 13,000,000 or 20,000,000.
  add_line("2024-05-02", "635", "1111", 9'000'000, "Trả Lãi vay ngân hàng");
  Json result = inspect();
  ASSERT_EQ(ids(result), std::vector<std::string>{"ERR_TIEN_MAT_TON_LON_VAY_LAI"});
  EXPECT_EQ(result["chi_tiet_loi"][0]["danh_sach_hoa_don"],
            Json::parse(R"(["Tồn quỹ TK 111: 591.000.000 đ - Lãi vay: 9.000.000 đ"])"));
  // Idle cash takes 15 points, and 85 is still AN_TOAN, while the 80 of the revenue test is not.
  EXPECT_EQ(result["diem_suc_khoe"], 85);
  EXPECT_EQ(result["muc_do_rui_ro"], "AN_TOAN");

  // A negative balance built up before a late period is still seen.
  add_line("2024-01-10", "642", "111", 700'000'000);
  // November has no entries of its own. Cash at its end is 600,000,000 - 9,000,000 - 700,000,000 =
  // -109,000,000.
  result = inspect(Json{{"mst", "0101000000"}, {"tuNgay", "2024-11-01"}, {"denNgay", "2024-11-30"}});
  EXPECT_EQ(ids(result), std::vector<std::string>{"ERR_TIEN_MAT_AM"});
  EXPECT_EQ(result["chi_tiet_loi"][0]["so_tien_anh_huong"], 109'000'000.0);
}

TEST_F(TaxInspectionTest, ThePeriodDefaultsToTheYearSoFarAndAnEmptyStartIsKept) {
  // Noon on a fixed day; with no dates given, the period must run from January 1 of that year to
  // this day.
  const FakeClock clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{12});
  auto result = oversight::chay_thanh_tra_thue(*state->db, "0101000000", std::nullopt, std::nullopt, sellers(), clock);
  ASSERT_OK(result);
  EXPECT_EQ(audit_rows().back(), "0101000000|RUN_TAX_AUDIT|hoa_don|2025-01-01:2025-03-01|NULL|so_loi=0|desktop_user");

  add(Invoice{.so_hd = "1", .ngay_hd = "1999-01-01", .tong_tien = 5});
  // An invoice without a date is in no period, not even one with an open start, so the count below
  // is 1.
  add(Invoice{.so_hd = "2", .ngay_hd = std::nullopt, .tong_tien = 5});
  EXPECT_EQ(inspect(Json{{"mst", "0101000000"}, {"tuNgay", ""}, {"denNgay", "2024-12-31"}})["tong_hoa_don_quet"], 1);
  // The audit row keeps the start as it was given, with nothing before the colon, and does not
  // fill in a default.
  EXPECT_EQ(audit_rows().back(), "0101000000|RUN_TAX_AUDIT|hoa_don|:2024-12-31|NULL|so_loi=0|desktop_user");
}

TEST_F(TaxInspectionTest, AFailedInvoiceReadEndsTheRunWithoutAnAuditRow) {
  // Renaming the table makes the invoice read fail while the rest of the database, audit_logs
  // included, stays usable.
  exec("ALTER TABLE hoa_don RENAME TO hoa_don_cu");
  EXPECT_EQ(call("ke_toan_chay_thanh_tra_thue_ao", kYear2024),
            "rejected: Cơ sở dữ liệu thiếu bảng hoa_don (no such table: hoa_don)");
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(TaxInspectionTest, ADamagedSellerListStopsTheRunWithItsReason) {
  write_seller_list("0101234567\n12345\n");
  const std::string reply = call("ke_toan_chay_thanh_tra_thue_ao", kYear2024);
  // What stands between the brackets is left unchecked, so the reply is compared by its beginning
  // and its end.
  EXPECT_TRUE(reply.starts_with("rejected: Không đọc được danh sách doanh nghiệp rủi ro cao (")) << reply;
  EXPECT_TRUE(reply.ends_with("): dòng 2 không phải một mã số thuế 10 hoặc 12 chữ số: \"12345\"")) << reply;
  EXPECT_TRUE(audit_rows().empty());
}

}  // namespace
}  // namespace sokara::testing
