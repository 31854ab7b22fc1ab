// Reports over the books: the VAT list, trial balances and the tax-filing XML, ledgers and partner balances, and the
// income statement.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "book_reports_fixture.h"
#include "support/invoice_seed.h"

namespace sokara::testing {
namespace {

Json range(const std::string& tu, const std::string& den) {
  return Json{{"mst", "0101000000"}, {"tuNgay", tu}, {"denNgay", den}};
}

using Reports = BookReportsTest;

// An invoice of company 0101000000 for the VAT list.
InvoiceRow listed(const std::string& chieu, const std::string& ky_hieu_hd, const std::string& so_hd,
                  const std::string& ngay_hd, const std::string& mst_nguoi_ban, const std::string& ten_nguoi_ban,
                  std::optional<std::string> mst_nguoi_mua, const std::string& ten_nguoi_mua, double tien_truoc_thue,
                  const std::string& thue_suat, double tien_thue, double tong_tien, const std::string& trang_thai) {
  InvoiceRow row = invoice_with_table_defaults();
  row.loai_hd = "01GTKT";
  row.chieu = chieu;
  row.ky_hieu_hd = ky_hieu_hd;
  row.so_hd = so_hd;
  row.ngay_hd = ngay_hd;
  row.mst_nguoi_ban = mst_nguoi_ban;
  row.ten_nguoi_ban = ten_nguoi_ban;
  row.mst_nguoi_mua = std::move(mst_nguoi_mua);
  row.ten_nguoi_mua = ten_nguoi_mua;
  row.tien_truoc_thue = tien_truoc_thue;
  row.thue_suat = thue_suat;
  row.tien_thue = tien_thue;
  row.tong_tien = tong_tien;
  row.trang_thai = trang_thai;
  row.mst_cty = "0101000000";
  return row;
}

TEST_F(Reports, VatListShowsTheCounterpartyOfTheDirectionInDateAndNumberOrder) {
  for (const InvoiceRow& row : {
           listed("ban_ra", "C24T", "9", "2024-03-05", "0101000000", "Chúng tôi", std::nullopt, "Khách lẻ", 100, "10%",
                  10, 110, "Hợp lệ"),
           listed("ban_ra", "C24T", "10", "2024-03-05", "0101000000", "Chúng tôi", "0202000000", "Công ty B", -50, "8%",
                  -4, -54, "Bị điều chỉnh"),
           listed("ban_ra", "C24T", "11", "2024-03-04", "0101000000", "Chúng tôi", "0303000000", "Công ty C", 1, "0%",
                  0, 1, "Đã hủy"),
           listed("mua_vao", "C24M", "7", "2024-03-05", "0404000000", "Nhà cung cấp", "0101000000", "Chúng tôi", 200,
                  "10%", 20, 220, "Hợp lệ"),
           listed("ban_ra", "C24T", "12", "2024-04-01", "0101000000", "Chúng tôi", "0505000000", "Ngoài kỳ", 1, "0%", 0,
                  1, "Hợp lệ"),
       }) {
    seed_invoice(*state->db, row);
  }
  Json args = range("2024-03-01", "2024-03-31");
  args["chieu"] = "ban_ra";
  EXPECT_EQ(
      call("ke_toan_bang_ke_thue", args.dump()),
      success(
          R"({"chieu":"ban_ra","items":[)"
          R"({"ky_hieu_hd":"C24T","mst_doi_tac":"0303000000","ngay_hd":"2024-03-04","so_hd":"11","ten_doi_tac":"Công ty C","thue_suat":"0%","tien_thue":0.0,"tien_truoc_thue":1.0,"tong_tien":1.0},)"
          R"({"ky_hieu_hd":"C24T","mst_doi_tac":"0202000000","ngay_hd":"2024-03-05","so_hd":"10","ten_doi_tac":"Công ty B","thue_suat":"8%","tien_thue":-4.0,"tien_truoc_thue":-50.0,"tong_tien":-54.0},)"
          R"({"ky_hieu_hd":"C24T","mst_doi_tac":null,"ngay_hd":"2024-03-05","so_hd":"9","ten_doi_tac":"Khách lẻ","thue_suat":"10%","tien_thue":10.0,"tien_truoc_thue":100.0,"tong_tien":110.0}],)"
          R"("tong_thue":6.0,"tong_truoc_thue":51.0})"));
  args["chieu"] = "mua_vao";
  const Json purchases = Json::parse(call("ke_toan_bang_ke_thue", args.dump()));
  EXPECT_EQ(purchases["data"]["items"][0]["mst_doi_tac"], "0404000000");
  EXPECT_EQ(purchases["data"]["items"][0]["ten_doi_tac"], "Nhà cung cấp");
  args["chieu"] = "ca_hai";
  EXPECT_EQ(call("ke_toan_bang_ke_thue", args.dump()),
            success(R"({"chieu":"ca_hai","items":[],"tong_thue":0.0,"tong_truoc_thue":0.0})"));
}

TEST_F(Reports, TrialBalanceListsTheTurnoverOfTheRangeAndWhetherItBalances) {
  post("A", "2024-01-01", "131", "511", 1000);  // first day: inside
  // Last day: inside; 5111 counts for itself only. Half a đồng: books kept before the writer refused fractions.
  stored("B", "2024-01-31", Json::parse(R"([{"tk_no":"5111","tk_co":"131","so_tien":200.5}])"));
  post("C", "2023-12-31", "111", "131", 7);  // the day before: outside
  EXPECT_EQ(
      call("ke_toan_can_doi_tai_khoan", range("2024-01-01", "2024-01-31").dump()),
      success(R"({"can_doi":true,"items":[)"
              R"({"phat_sinh_co":200.5,"phat_sinh_no":1000.0,"tai_khoan":"131"},)"
              R"({"phat_sinh_co":1000.0,"phat_sinh_no":0.0,"tai_khoan":"511"},)"
              R"({"phat_sinh_co":0.0,"phat_sinh_no":200.5,"tai_khoan":"5111"}],"tong_co":1200.5,"tong_no":1200.5})"));
  // A line without credit account (kept from books the writer did not check) adds to the debit side only.
  stored("D", "2024-01-15", Json::parse(R"([{"tk_no":"642","so_tien":0.99}])"));
  EXPECT_EQ(Json::parse(call("ke_toan_can_doi_tai_khoan", range("2024-01-01", "2024-01-31").dump()))["data"]["can_doi"],
            true);
  stored("E", "2024-01-16", Json::parse(R"([{"tk_no":"642","so_tien":0.01}])"));
  EXPECT_EQ(Json::parse(call("ke_toan_can_doi_tai_khoan", range("2024-01-01", "2024-01-31").dump()))["data"]["can_doi"],
            false);
  EXPECT_EQ(call("ke_toan_can_doi_tai_khoan", range("2030-01-01", "2030-12-31").dump()),
            success(R"({"can_doi":true,"items":[],"tong_co":0.0,"tong_no":0.0})"));
}

TEST_F(Reports, TurnoverJoinsLinesToTheirVouchersByIdAlone) {
  // Company 0101000000 holds few of the vouchers, ids far apart, and one of its lines hangs on another company's
  // voucher.
  for (int i = 0; i < 20; ++i) {
    voucher("K" + std::to_string(i), "2024-01-10", Json::array({{{"tk_no", "111"}, {"tk_co", "511"}, {"so_tien", 1}}}),
            {{"mst_cty", "0202000000"}});
  }
  post("A", "2024-01-05", "131", "511", 100);
  // By hand: an id far from the others, a line on another company's voucher and a date moved under its lines, none
  // of which the voucher writer makes.
  exec(
      "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct) VALUES (9000000, '0101000000', 'XA', '2024-01-06', "
      "'PKT');"
      "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES ('0101000000', 9000000, '642', '111', "
      "7),"
      " ('0101000000', 1, '642', '331', 5), ('0101000000', 2, '642', '331', 3);"
      "UPDATE chung_tu SET ngay_ct = '2023-12-31' WHERE id = 2");
  EXPECT_EQ(call("ke_toan_can_doi_tai_khoan", range("2024-01-01", "2024-01-31").dump()),
            success(R"({"can_doi":true,"items":[)"
                    R"({"phat_sinh_co":7.0,"phat_sinh_no":0.0,"tai_khoan":"111"},)"
                    R"({"phat_sinh_co":0.0,"phat_sinh_no":100.0,"tai_khoan":"131"},)"
                    R"({"phat_sinh_co":5.0,"phat_sinh_no":0.0,"tai_khoan":"331"},)"
                    R"({"phat_sinh_co":100.0,"phat_sinh_no":0.0,"tai_khoan":"511"},)"
                    R"({"phat_sinh_co":0.0,"phat_sinh_no":12.0,"tai_khoan":"642"}],"tong_co":112.0,"tong_no":112.0})"));
}

TEST_F(Reports, DetailedTrialBalanceSplitsBalancesByTheNatureOfTheAccount) {
  exec(
      "INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk, cap, active) VALUES"
      " ('0101000000', '131', 'Phải thu', 1, 1), ('0101000000', '331', 'Phải trả', 1, 0), ('0101000000', '3331', 'VAT "
      "ra', 2, 1),"
      " ('', '511', 'Doanh thu chung', 1, 1), ('0101000000', '511', 'Doanh thu', 1, 1), ('0101000000', '642', 'Chi "
      "phí', 1, 1),"
      " ('0202000000', '111', 'Tiền của công ty khác', 1, 1)");
  post("O1", "2023-06-01", "131", "911", 30);  // opening: 131 D30 C100 -> credit 70
  post("O2", "2023-06-02", "911", "131", 100);
  post("O3", "2023-06-03", "331", "911", 20);  // opening: 331 D20 C50 -> credit 30
  post("O4", "2023-06-04", "911", "331", 50);
  post("P1", "2024-02-01", "131", "511", 10);  // 131 closes: -70 + 15 - 100 -> credit 155
  post("P2", "2024-02-02", "911", "131", 100);
  post("P3", "2024-02-03", "131", "3331", 5);  // level 2 with no 333 in the chart: a top row of its own
  post("P4", "2024-02-04", "111", "5111", 9);  // not in the chart: listed under 511, and 511 carries it
  post("P5", "2024-03-01", "642", "111", 4);   // after the range
  // 111 and 911 have lines but no chart row (the other company's 111 is not this one's): they bear the names the
  // standard chart of the company's regime gives them, as 5111 does; the company's own 511 wins over the shared
  // one. Every line counts once in the totals, so balanced books balance.
  EXPECT_EQ(
      call("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range("2024-01-01", "2024-02-29").dump()),
      success(
          R"({"items":[)"
          R"({"so_tk":"111","ten_tk":"Tiền mặt","cap":1,"du_dau_no":0.0,"du_dau_co":0.0,"phat_sinh_no":9.0,"phat_sinh_co":0.0,"du_cuoi_no":9.0,"du_cuoi_co":0.0},)"
          R"({"so_tk":"131","ten_tk":"Phải thu","cap":1,"du_dau_no":0.0,"du_dau_co":70.0,"phat_sinh_no":15.0,"phat_sinh_co":100.0,"du_cuoi_no":0.0,"du_cuoi_co":155.0},)"
          R"({"so_tk":"331","ten_tk":"Phải trả","cap":1,"du_dau_no":0.0,"du_dau_co":30.0,"phat_sinh_no":0.0,"phat_sinh_co":0.0,"du_cuoi_no":0.0,"du_cuoi_co":30.0},)"
          R"({"so_tk":"3331","ten_tk":"VAT ra","cap":2,"du_dau_no":0.0,"du_dau_co":0.0,"phat_sinh_no":0.0,"phat_sinh_co":5.0,"du_cuoi_no":0.0,"du_cuoi_co":5.0},)"
          R"({"so_tk":"511","ten_tk":"Doanh thu","cap":1,"du_dau_no":0.0,"du_dau_co":0.0,"phat_sinh_no":0.0,"phat_sinh_co":19.0,"du_cuoi_no":0.0,"du_cuoi_co":19.0},)"
          R"({"so_tk":"5111","ten_tk":"Doanh thu bán hàng hóa","cap":2,"du_dau_no":0.0,"du_dau_co":0.0,"phat_sinh_no":0.0,"phat_sinh_co":9.0,"du_cuoi_no":0.0,"du_cuoi_co":9.0},)"
          R"({"so_tk":"911","ten_tk":"Xác định kết quả kinh doanh","cap":1,"du_dau_no":100.0,"du_dau_co":0.0,"phat_sinh_no":100.0,"phat_sinh_co":0.0,"du_cuoi_no":200.0,"du_cuoi_co":0.0}],)"
          R"("tong_dau_no":100.0,"tong_dau_co":100.0,"tong_ps_no":124.0,"tong_ps_co":124.0,"tong_cuoi_no":209.0,"tong_cuoi_co":209.0,"can_doi":true})"));
  // Opening debits above credits on a credit-natured account show on the debit side, and the other way round.
  post("O5", "2023-07-01", "331", "911", 40);
  post("O6", "2023-07-02", "131", "911", 170);
  const Json items = Json::parse(
      call("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range("2024-01-01", "2024-02-29").dump()))["data"]["items"];
  EXPECT_EQ(items[1]["du_dau_no"], 100.0);  // 131: D200 C100
  EXPECT_EQ(items[1]["du_cuoi_no"], 15.0);
  EXPECT_EQ(items[2]["du_dau_no"], 10.0);  // 331: D60 C50
  EXPECT_EQ(items[2]["du_dau_co"], 0.0);
  EXPECT_EQ(call("ke_toan_bang_can_doi_tai_khoan_chi_tiet",
                 R"({"mst":"0303000000","tuNgay":"2024-01-01","denNgay":"2024-12-31"})"),
            success(R"({"items":[],"tong_dau_no":0.0,"tong_dau_co":0.0,"tong_ps_no":0.0,"tong_ps_co":0.0,)"
                    R"("tong_cuoi_no":0.0,"tong_cuoi_co":0.0,"can_doi":true})"));
}

// The rows of a detailed trial balance as "account|name|level|period debit|period credit".
std::vector<std::string> turnover_rows(const Json& report) {
  std::vector<std::string> out;
  for (const auto& r : report["items"]) {
    out.push_back(fmt::format("{}|{}|{}|{}|{}", r["so_tk"].get<std::string>(), r["ten_tk"].get<std::string>(),
                              r["cap"].get<int64_t>(), r["phat_sinh_no"].get<double>(),
                              r["phat_sinh_co"].get<double>()));
  }
  return out;
}

TEST_F(Reports, DetailedTrialBalanceOfTheSeededChartCarriesSubAccountsIntoTheirParents) {
  ok("ke_toan_seed_tai_khoan", Json{{"mst", "0101000000"}, {"cheDo", "tt200"}}.dump());
  // Added without a level, as the chart's form does: stored as level 1, below 511 all the same.
  ok("ke_toan_upsert_tai_khoan",
     Json{{"params", {{"mst", "0101000000"}, {"so_tk", "5111"}, {"ten_tk", "Bán hàng hóa"}}}}.dump());
  post("A", "2024-03-01", "131", "5111", 1000);
  post("B", "2024-03-01", "131", "33311", 100);  // below 3331, which is below 333
  post("C", "2024-03-02", "6422", "111", 50);
  post("D", "2024-03-03", "1561", "331", 400);
  // Outside every chart and below no account of it: kept from books the writer did not check.
  stored("E", "2024-03-04", Json::parse(R"([{"tk_no":"8888","tk_co":"111","so_tien":7}])"));
  const Json report = data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range("2024-03-01", "2024-03-31"));
  EXPECT_EQ(
      turnover_rows(report),
      (std::vector<std::string>{"111|Tiền mặt|1|0|57", "131|Phải thu của khách hàng|1|1100|0", "156|Hàng hóa|1|400|0",
                                "1561|Giá mua hàng hóa|2|400|0", "331|Phải trả cho người bán|1|0|400",
                                "333|Thuế và các khoản phải nộp Nhà nước|1|0|100", "3331|Thuế GTGT phải nộp|2|0|100",
                                "33311|Thuế GTGT đầu ra|3|0|100", "511|Doanh thu bán hàng và cung cấp dịch vụ|1|0|1000",
                                "5111|Bán hàng hóa|1|0|1000", "642|Chi phí quản lý doanh nghiệp|1|50|0",
                                "6422|Chi phí vật liệu quản lý|2|50|0", "8888||1|7|0"}));
  // The grand totals are the journal's own sums, as the plain trial balance has them.
  const Json plain = data("ke_toan_can_doi_tai_khoan", range("2024-03-01", "2024-03-31"));
  EXPECT_EQ(report["tong_ps_no"], 1557.0);
  EXPECT_EQ(report["tong_ps_co"], 1557.0);
  EXPECT_EQ(report["tong_ps_no"], plain["tong_no"]);
  EXPECT_EQ(report["tong_ps_co"], plain["tong_co"]);
  EXPECT_EQ(report["tong_cuoi_no"], report["tong_cuoi_co"]);
  EXPECT_EQ(report["can_doi"], true);
  EXPECT_EQ(plain["can_doi"], true);
}

TEST_F(Reports, DetailedTrialBalanceIsUnbalancedOnlyWhenTheJournalIs) {
  ok("ke_toan_seed_tai_khoan", Json{{"mst", "0101000000"}, {"cheDo", "tt200"}}.dump());
  const int64_t id = post("A", "2024-03-01", "131", "3331", 100);
  EXPECT_EQ(data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range("2024-03-01", "2024-03-31"))["can_doi"], true);
  // A line with its credit side missing: the journal's debits exceed its credits, and both reports say so.
  exec_values(
      "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES ('0101000000', ?, '642', NULL, 5)",
      id);
  const Json report = data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range("2024-03-01", "2024-03-31"));
  EXPECT_EQ(report["tong_ps_no"], 105.0);
  EXPECT_EQ(report["tong_ps_co"], 100.0);
  EXPECT_EQ(report["can_doi"], false);
  EXPECT_EQ(data("ke_toan_can_doi_tai_khoan", range("2024-03-01", "2024-03-31"))["can_doi"], false);
}

// Fractions of a đồng stand only in books kept before the voucher writer refused them: stored by hand.
TEST_F(Reports, TaxFilingXmlIsTheTurnoverOfTheYearInWholeDong) {
  stored("A", "2024-06-30", Json::parse(R"([{"tk_no":"131","tk_co":"511","so_tien":1234.5}])"));
  EXPECT_EQ(call("ke_toan_bctc_xml", R"({"mst":"0101000000","nam":2024})"),
            success(R"({"xml":"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n)"
                    R"(<HoSoKhaiThue><MST>0101000000</MST><KyKhai>2024</KyKhai><CanDoiPhatSinh>\n)"
                    R"(  <TaiKhoan so=\"131\"><PhatSinhNo>1234</PhatSinhNo><PhatSinhCo>0</PhatSinhCo></TaiKhoan>\n)"
                    R"(  <TaiKhoan so=\"511\"><PhatSinhNo>0</PhatSinhNo><PhatSinhCo>1234</PhatSinhCo></TaiKhoan>\n)"
                    R"(</CanDoiPhatSinh></HoSoKhaiThue>\n"})"));
  stored("B", "2024-01-01", Json::parse(R"([{"tk_no":"112","tk_co":"711","so_tien":1235.5}])"));
  stored("C", "2024-12-31", Json::parse(R"([{"tk_no":"113","tk_co":"811","so_tien":0.4}])"));
  stored("D", "2024-12-31", Json::parse(R"([{"tk_no":"821","tk_co":"114","so_tien":-1500}])"));  // 114: no chart
  post("E", "2025-01-01", "112", "711", 99);
  const std::string xml = Json::parse(call("ke_toan_bctc_xml", R"({"mst":"0101000000","nam":2024})"))["data"]["xml"];
  for (const char* line :
       {R"(<TaiKhoan so="112"><PhatSinhNo>1236</PhatSinhNo><PhatSinhCo>0</PhatSinhCo></TaiKhoan>)",
        R"(<TaiKhoan so="811"><PhatSinhNo>0</PhatSinhNo><PhatSinhCo>0</PhatSinhCo></TaiKhoan>)",
        R"(<TaiKhoan so="114"><PhatSinhNo>0</PhatSinhNo><PhatSinhCo>-1500</PhatSinhCo></TaiKhoan>)"}) {
    EXPECT_NE(xml.find(std::string("\n  ") + line + "\n"), std::string::npos) << line << "\n" << xml;
  }
  EXPECT_EQ(Json::parse(call("ke_toan_bctc_xml", R"({"mst":"0101000000","nam":999})"))["data"]["xml"],
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HoSoKhaiThue><MST>0101000000</MST><KyKhai>999</KyKhai>"
            "<CanDoiPhatSinh>\n</CanDoiPhatSinh></HoSoKhaiThue>\n");
}

TEST_F(Reports, TaxFilingXmlEscapesMarkupInAccountsAndNeverTakesItAsATaxCode) {
  EXPECT_NE(call("ke_toan_bctc_xml", R"({"mst":"01<01>&","nam":2024})").find(R"(mã số thuế "01<01>&" không hợp lệ)"),
            std::string::npos);
  stored("A", "2024-06-30", Json::parse(R"([{"tk_no":"1\"><x a=\"&","tk_co":"511","so_tien":1}])"), "0109000000");
  const std::string xml = Json::parse(call("ke_toan_bctc_xml", R"({"mst":"0109000000","nam":2024})"))["data"]["xml"];
  EXPECT_NE(xml.find("<MST>0109000000</MST>"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<TaiKhoan so="1&quot;&gt;&lt;x a=&quot;&amp;"><PhatSinhNo>1</PhatSinhNo>)"), std::string::npos)
      << xml;
}

TEST_F(Reports, LedgerSplitsTheAmountsOfOneAccountIntoDebitAndCredit) {
  const int64_t sale = post("BH1", "2024-03-01", "131", "511", 1000000);
  post("PT1", "2024-03-01", "112", "131", 400000);  // same date: voucher id decides
  // Lines the writer refuses now, kept from older books: the account on both sides, a line without its debit.
  stored("X1", "2024-02-01", Json::parse(R"([{"tk_no":"131","tk_co":"131","so_tien":5,"dien_giai":"hai phía"},
                                              {"tk_no":"131","tk_co":"711","so_tien":0},
                                              {"tk_co":"131","so_tien":3,"dien_giai":"không có nợ"}])"),
         "0101000000", "Chứng từ X");
  // A sub-account the company opened below 131 is in its ledger under its own number; 13 is above it, not in it.
  ok("ke_toan_upsert_tai_khoan",
     Json{{"params", {{"mst", "0101000000"}, {"so_tk", "1311"}, {"ten_tk", "Khách lẻ"}}}}.dump());
  post("Y1", "2024-03-02", "5111", "1311", 9);
  stored("Z1", "2024-03-02", Json::parse(R"([{"tk_no":"5111","tk_co":"13","so_tien":11}])"));
  exec("UPDATE chung_tu SET dien_giai = 'Bán hàng' WHERE id = " + std::to_string(sale));
  EXPECT_EQ(
      call(
          "ke_toan_so_cai",
          Json{{"mst", "0101000000"}, {"taiKhoan", "131"}, {"tuNgay", "2024-01-01"}, {"denNgay", "2024-12-31"}}.dump()),
      success(
          R"({"items":[)"
          R"({"dien_giai":"hai phía","ngay_ct":"2024-02-01","phat_sinh_co":0.0,"phat_sinh_no":5.0,"so_ct":"X1","tai_khoan":"131"},)"
          R"({"dien_giai":"Chứng từ X","ngay_ct":"2024-02-01","phat_sinh_co":0.0,"phat_sinh_no":0.0,"so_ct":"X1","tai_khoan":"131"},)"
          R"({"dien_giai":"không có nợ","ngay_ct":"2024-02-01","phat_sinh_co":3.0,"phat_sinh_no":0.0,"so_ct":"X1","tai_khoan":"131"},)"
          R"({"dien_giai":"Bán hàng","ngay_ct":"2024-03-01","phat_sinh_co":0.0,"phat_sinh_no":1000000.0,"so_ct":"BH1","tai_khoan":"131"},)"
          R"({"dien_giai":null,"ngay_ct":"2024-03-01","phat_sinh_co":400000.0,"phat_sinh_no":0.0,"so_ct":"PT1","tai_khoan":"131"},)"
          R"({"dien_giai":null,"ngay_ct":"2024-03-02","phat_sinh_co":9.0,"phat_sinh_no":0.0,"so_ct":"Y1","tai_khoan":"1311"}],)"
          R"("tai_khoan":"131","tong_co":400012.0,"tong_no":1000005.0})"));
  EXPECT_EQ(
      call(
          "ke_toan_so_cai",
          Json{{"mst", "0101000000"}, {"taiKhoan", "131"}, {"tuNgay", "2025-01-01"}, {"denNgay", "2025-12-31"}}.dump()),
      success(R"({"items":[],"tai_khoan":"131","tong_co":0.0,"tong_no":0.0})"));
}

// A range that leaves vouchers out finds its lines by their vouchers' ids: a line of the company on another
// company's voucher dated within still shows with that voucher's number and description, and lines on vouchers
// outside the range do not show.
TEST_F(Reports, LedgerOfAMonthKeepsTheLinesOfItsVouchersWhicheverCompanyTheyName) {
  post("T1", "2024-02-29", "131", "511", 1);
  const int64_t march = post("T2", "2024-03-05", "131", "511", 2);
  const int64_t other = voucher("K1", "2024-03-10", Json::parse(R"([{"tk_no":"156","tk_co":"331","so_tien":9}])"),
                                {{"mst_cty", "0202000000"}, {"dien_giai", "Của công ty khác"}});
  post("T3", "2024-04-01", "131", "511", 4);
  exec("INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai) VALUES ('0101000000', " +
       std::to_string(other) + ", '511', '131', 8, NULL), ('0101000000', " + std::to_string(march) +
       ", '131', '711', 16, 12)");
  EXPECT_EQ(
      call(
          "ke_toan_so_cai",
          Json{{"mst", "0101000000"}, {"taiKhoan", "131"}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}}.dump()),
      success(
          R"({"items":[)"
          R"({"dien_giai":null,"ngay_ct":"2024-03-05","phat_sinh_co":0.0,"phat_sinh_no":2.0,"so_ct":"T2","tai_khoan":"131"},)"
          R"({"dien_giai":"12","ngay_ct":"2024-03-05","phat_sinh_co":0.0,"phat_sinh_no":16.0,"so_ct":"T2","tai_khoan":"131"},)"
          R"({"dien_giai":"Của công ty khác","ngay_ct":"2024-03-10","phat_sinh_co":8.0,"phat_sinh_no":0.0,"so_ct":"K1","tai_khoan":"131"}],)"
          R"("tai_khoan":"131","tong_co":8.0,"tong_no":18.0})"));
}

// Debit and credit lines are found apart but listed together by voucher date, voucher and line, and the totals are
// summed in that order: 1 + 1 + 1e16 + 4 is 1e16 + 6 (1e16 + 1 first would round to 1e16 and end at 1e16 + 4).
TEST_F(Reports, LedgerListsBothSidesByDateVoucherAndLineAndSumsInThatOrder) {
  post("C1", "2024-05-01", "112", "131", 7);  // credits the account, the lower voucher id of its date
  post("D1", "2024-05-01", "131", "511", 1e16);
  voucher("E1", "2024-04-30", Json::parse(R"([{"tk_no":"111","tk_co":"131","so_tien":3},
                                              {"tk_no":"131","tk_co":"711","so_tien":1}])"));
  post("F1", "2024-05-31", "131", "511", 4);  // the range's last day
  post("H1", "2024-04-30", "131", "511", 1);  // the range's first day, a later voucher than E1
  post("A0", "2024-04-29", "131", "511", 100);
  post("Z9", "2024-06-01", "131", "511", 100);
  voucher("K1", "2024-05-01", Json::parse(R"([{"tk_no":"131","tk_co":"511","so_tien":100}])"),
          {{"mst_cty", "0202000000"}});
  const auto row = [](const char* so_ct, const char* ngay, const char* co, const char* no) {
    return fmt::format(
        R"({{"dien_giai":null,"ngay_ct":"{}","phat_sinh_co":{},"phat_sinh_no":{},"so_ct":"{}","tai_khoan":"131"}})",
        ngay, co, no, so_ct);
  };
  EXPECT_EQ(
      call(
          "ke_toan_so_cai",
          Json{{"mst", "0101000000"}, {"taiKhoan", "131"}, {"tuNgay", "2024-04-30"}, {"denNgay", "2024-05-31"}}.dump()),
      success(R"({"items":[)" + row("E1", "2024-04-30", "3.0", "0.0") + "," + row("E1", "2024-04-30", "0.0", "1.0") +
              "," + row("H1", "2024-04-30", "0.0", "1.0") + "," + row("C1", "2024-05-01", "7.0", "0.0") + "," +
              row("D1", "2024-05-01", "0.0", "1e+16") + "," + row("F1", "2024-05-31", "0.0", "4.0") +
              R"(],"tai_khoan":"131","tong_co":10.0,"tong_no":1.0000000000000006e+16})"));
}

TEST_F(Reports, JournalListsEveryLineInDateOrderWithBothAccounts) {
  post("B", "2024-03-02", "112", "131", 4);
  // Lines without one of their accounts, kept from books the writer did not check; and a line without either, which
  // moves only stock and is no line of the journal.
  stored("A", "2024-03-01",
         Json::parse(R"([{"tk_no":"642","so_tien":1.5,"dien_giai":"dòng"},{"tk_co":"111","so_tien":2},)"
                     R"({"so_tien":9,"dien_giai":"chỉ nhập kho"}])"),
         "0101000000", "phiếu");
  exec("UPDATE chung_tu SET loai_ct = 'PC' WHERE so_ct = 'A'");
  post("C", "2024-04-01", "111", "511", 3);
  EXPECT_EQ(
      call("ke_toan_so_nhat_ky", range("2024-03-01", "2024-03-31").dump()),
      success(
          R"({"items":[)"
          R"({"dien_giai":"dòng","loai_ct":"PC","ngay_ct":"2024-03-01","so_ct":"A","so_tien":1.5,"tk_co":null,"tk_no":"642"},)"
          R"({"dien_giai":"phiếu","loai_ct":"PC","ngay_ct":"2024-03-01","so_ct":"A","so_tien":2.0,"tk_co":"111","tk_no":null},)"
          R"({"dien_giai":null,"loai_ct":"PKT","ngay_ct":"2024-03-02","so_ct":"B","so_tien":4.0,"tk_co":"131","tk_no":"112"}]})"));
}

TEST_F(Reports, PartnerBalancesSumOneAccountPerPartnerOverAllDates) {
  exec(
      "INSERT INTO doi_tuong (mst_cty, ma_dt, ten, loai) VALUES ('0101000000', 'KH2', 'Minh An', 'KH'),"
      " ('0101000000', 'KH1', 'Minh An', 'KH'), ('0101000000', 'NCC1', 'Bình Minh', 'NCC')");
  voucher("A", "2024-01-01", Json::parse(R"([
      {"tk_no":"131","tk_co":"511","so_tien":100,"doi_tuong_id":1},
      {"tk_no":"112","tk_co":"131","so_tien":30,"doi_tuong_id":1},
      {"tk_no":"131","tk_co":"511","so_tien":7,"doi_tuong_id":2},
      {"tk_no":"131","tk_co":"511","so_tien":1000},
      {"tk_no":"156","tk_co":"331","so_tien":50,"doi_tuong_id":3}])"));
  // Kept from books the writer did not check: a line of the far future without partner (ignored), and the account
  // on both sides of a partner's line (both sums).
  stored("B", "2099-12-31", Json::parse(R"([{"tk_no":"131","tk_co":"131","so_tien":0}])"));
  const int64_t both = stored("C", "2099-12-31", Json::parse(R"([{"tk_no":"131","tk_co":"131","so_tien":2}])"));
  exec_values("UPDATE but_toan SET doi_tuong_id = 2 WHERE chung_tu_id = ?", both);
  const std::string reply = call("ke_toan_cong_no", R"({"mst":"0101000000","taiKhoan":"131"})");
  EXPECT_NE(reply.find(R"({"con_lai":70.0,"ma_dt":"KH2","phat_sinh_co":30.0,"phat_sinh_no":100.0,"ten":"Minh An"})"),
            std::string::npos)
      << reply;
  EXPECT_NE(reply.find(R"({"con_lai":7.0,"ma_dt":"KH1","phat_sinh_co":2.0,"phat_sinh_no":9.0,"ten":"Minh An"})"),
            std::string::npos)
      << reply;
  EXPECT_EQ(Json::parse(reply)["data"]["items"].size(), 2u);
  EXPECT_EQ(Json::parse(reply)["data"]["tai_khoan"], "131");
  EXPECT_EQ(
      Json::parse(call("ke_toan_cong_no", R"({"mst":"0101000000","taiKhoan":"331"})"))["data"]["items"][0]["con_lai"],
      -50.0);
}

TEST_F(Reports, IncomeStatementHasSixteenLinesByAccountPrefix) {
  post("A", "2024-01-10", "131", "5111", 10000000);
  post("B", "2024-01-11", "5211", "131", 1000000);
  post("C", "2024-01-12", "632", "156", 6000000);
  // Sub-accounts the company opened, and a two-character account of older books (no line of the statement).
  for (const char* tk : {"5151", "7111"}) {
    ok("ke_toan_upsert_tai_khoan", Json{{"params", {{"mst", "0101000000"}, {"so_tk", tk}, {"ten_tk", tk}}}}.dump());
  }
  post("D", "2024-01-13", "112", "5151", 300);
  post("E", "2024-01-14", "112", "7111", 200);
  stored("F", "2024-01-15", Json::parse(R"([{"tk_no":"112","tk_co":"51","so_tien":999}])"));
  post("G", "2024-01-16", "333", "821", 50);  // tax income: line 51 stays 0
  post("H", "2024-01-17", "642", "111", 100);
  const Json lines =
      Json::parse(call("ke_toan_bao_cao_ket_qua_kinh_doanh", range("2024-01-01", "2024-01-31").dump()))["data"];
  std::string amounts;
  for (const auto& l : lines) amounts += l["ma_so"].get<std::string>() + "=" + l["so_tien"].dump() + " ";
  EXPECT_EQ(amounts,
            "01=10000000.0 02=1000000.0 10=9000000.0 11=6000000.0 20=3000000.0 21=300.0 22=0.0 25=0.0 26=100.0 "
            "30=3000200.0 31=200.0 32=0.0 40=200.0 50=3000400.0 51=0.0 60=3000400.0 ");
  const std::string reply = call("ke_toan_bao_cao_ket_qua_kinh_doanh", range("2024-01-01", "2024-01-31").dump());
  EXPECT_NE(reply.find(R"x({"ma_so":"10","chi_tieu":"3. Doanh thu thuần về bán hàng và CCDV (10 = 01 - 02)",)x"
                       R"x("thuyet_minh":"","so_tien":9000000.0})x"),
            std::string::npos)
      << reply;
  EXPECT_EQ(lines[14]["thuyet_minh"], "TK 821");
  // Deductions above revenue: net revenue 0, gross profit minus the cost.
  post("I", "2024-02-01", "5211", "131", 5);
  post("J", "2024-02-02", "632", "156", 7);
  const Json feb =
      Json::parse(call("ke_toan_bao_cao_ket_qua_kinh_doanh", range("2024-02-01", "2024-02-29").dump()))["data"];
  EXPECT_EQ(feb[2]["so_tien"], 0.0);
  EXPECT_EQ(feb[4]["so_tien"], -7.0);
}

// The closing only moves the range's balances into 911: the statement of the closed range still shows what it earned
// and spent, and 911 holds its result, the deductions closed into 511 first.
TEST_F(Reports, IncomeStatementOfAClosedPeriodStillShowsItsFiguresAnd911ItsResult) {
  post("A", "2024-01-10", "131", "511", 1000);
  post("B", "2024-01-11", "131", "5111", 300);
  post("C", "2024-01-12", "5211", "131", 20);
  post("D", "2024-01-13", "632", "156", 600);
  post("E", "2024-01-14", "6421", "111", 50);
  const Json before = data("ke_toan_bao_cao_ket_qua_kinh_doanh", range("2024-01-01", "2024-01-31"));
  ok("ke_toan_ket_chuyen", range("2024-01-01", "2024-01-31").dump());
  const Json lines = data("ke_toan_bao_cao_ket_qua_kinh_doanh", range("2024-01-01", "2024-01-31"));
  EXPECT_EQ(lines, before);
  std::string amounts;
  for (const auto& l : lines) amounts += l["ma_so"].get<std::string>() + "=" + l["so_tien"].dump() + " ";
  EXPECT_EQ(amounts,
            "01=1300.0 02=20.0 10=1280.0 11=600.0 20=680.0 21=0.0 22=0.0 25=0.0 26=50.0 30=630.0 31=0.0 32=0.0 40=0.0 "
            "50=630.0 51=0.0 60=630.0 ");
  // Every closed account, 521 with them, stands at zero; 911 holds line 60.
  const Json turnover = data("ke_toan_can_doi_tai_khoan", range("2024-01-01", "2024-01-31"));
  std::map<std::string, double> balance;
  for (const auto& row : turnover["items"]) {
    balance[row["tai_khoan"]] = row["phat_sinh_no"].get<double>() - row["phat_sinh_co"].get<double>();
  }
  for (const char* tk : {"511", "5111", "5211", "632", "6421"}) EXPECT_EQ(balance[tk], 0.0) << tk;
  EXPECT_EQ(-balance["911"], lines[15]["so_tien"].get<double>());
  EXPECT_EQ(
      rows("SELECT bt.tk_no || '/' || bt.tk_co || '=' || bt.so_tien FROM but_toan bt JOIN chung_tu ct"
           " ON ct.id = bt.chung_tu_id WHERE ct.nguon = 'ket_chuyen' ORDER BY bt.id"),
      (std::vector<std::string>{"511/5211=20.0", "511/911=980.0", "5111/911=300.0", "911/632=600.0", "911/6421=50.0"}));
  // A range with the deductions alone still closes them into 511, and 511 carries them on to 911.
  post("F", "2024-02-05", "5211", "131", 7);
  ok("ke_toan_ket_chuyen", range("2024-02-01", "2024-02-29").dump());
  EXPECT_EQ(rows("SELECT bt.tk_no || '/' || bt.tk_co || '=' || bt.so_tien FROM but_toan bt JOIN chung_tu ct"
                 " ON ct.id = bt.chung_tu_id WHERE ct.so_ct = 'KC20240229' ORDER BY bt.id"),
            (std::vector<std::string>{"511/5211=7.0", "511/911=-7.0"}));
}

}  // namespace
}  // namespace sokara::testing
