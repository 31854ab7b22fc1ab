/*
 * Runs the ke_toan_preview_auto_journal command against a seeded store and checks the posting
 * lines it proposes. Tests first store invoices, and where needed vouchers, rules or learned
 * postings, then ask for a preview and compare its lines. A line id joins the invoice id and the
 * position of the goods line, so "5_1" is the second line of invoice 5, which lets ids_of() show
 * selection and order at once. Seeding has to come before the preview, because what is already in
 * the books decides what is still proposed.
 */
#include "auto_journal/proposal.h"

#include <gtest/gtest.h>

#include "auto_journal_fixture.h"

namespace sokara::auto_journal {
namespace {

using testing::SeedInvoice;

class Proposal : public testing::AutoJournalTest {
 protected:
  // The window is the whole of March 2024, so seeded dates are chosen around its two ends. With
  // null ids the hoaDonIds argument is left out altogether, which keeps "not given" distinct from
  // an empty array. The success check is an EXPECT because gtest's fatal ASSERT macros need a
  // function that returns void.
  Json preview(const std::string& chieu, const Json& ids = nullptr, const std::string& mst = "0101000000") {
    Json args{{"mst", mst}, {"chieu", chieu}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}};
    if (!ids.is_null()) args["hoaDonIds"] = ids;
    const Json reply = ok("ke_toan_preview_auto_journal", args);
    EXPECT_EQ(reply["success"], true) << reply.dump();
    return reply["data"];
  }
  // The line ids of a proposal, in order.
  std::vector<std::string> ids_of(const Json& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l["id"]);
    return out;
  }
};

// The first line writes its quantity and amount as texts with comma groups, read as 1000 and
// 50000000, and states its own VAT. The second has no VAT and a blank rate, so the invoice's 8%
// applies: 200000 * 8% = 16000. Together 4000000 + 16000 = 4016000, the tien_thue seeded for
// invoice 5.
const char* kTwoLines =
    R"({"hdhhdvu":[{"stt":1,"ten":"Giấy in A4","dvtinh":"ram","sluong":"1,000","dgia":50000,"thtien":"50,000,000",)"
    R"("tthue":4000000,"ltsuat":"8%"},{"ten":"Phí vận chuyển","thtien":200000,"ltsuat":" "}]})";

// A line that gives no VAT takes it from its rate (here the invoice's), and the lines add up to the invoice's VAT.
TEST_F(Proposal, EachGoodsLineOfAPurchaseIsProposedInFull) {
  add_invoice({.id = 5, .tien_truoc_thue = 50200000, .tien_thue = 4016000, .detail = kTwoLines});
  // The detail of this invoice holds no goods list, so the invoice becomes one line of quantity 1
  // whose unit price is its whole 300000. Its rate is a text and no percentage; it is passed on
  // unchanged with a VAT of 0.
  add_invoice({.id = 6,
               .so_hd = "2",
               .tien_truoc_thue = 300000,
               .tien_thue = 0,
               .thue_suat = "KCT",
               .detail = R"({"shdon":2})"});
  // Comparing the raw reply also pins the key order, the floating-point form of numbers (1000.0)
  // and the null error and message. The window is the single day 2024-03-05, so both of its ends
  // must count as inside.
  EXPECT_EQ(
      call("ke_toan_preview_auto_journal",
           {{"mst", "0101000000"}, {"chieu", "mua_vao"}, {"tuNgay", "2024-03-05"}, {"denNgay", "2024-03-05"}}),
      R"j({"success":true,"data":[)j"
      R"j({"id":"5_0","hd_id":5,"so_hd":"1","ky_hieu_hd":"C24TAA","ngay_hd":"2024-03-05","mst_doi_tac":"0311000000",)j"
      R"j("ten_doi_tac":"Công ty Giấy Sài Gòn","ten_hang":"Giấy in A4","dvt":"ram","so_luong":1000.0,)j"
      R"j("don_gia":50000.0,"tien_hang":50000000.0,"tien_thue":4000000.0,"thue_suat":"8%","tk_no":"6423",)j"
      R"j("tk_co":"331","tk_thue":"1331","confidence":"medium","match_source":"⚡ Khớp từ khóa [giấy in]",)j"
      R"j("dien_giai":"Công ty Giấy Sài Gòn: Giấy in A4"},)j"
      R"j({"id":"5_1","hd_id":5,"so_hd":"1","ky_hieu_hd":"C24TAA","ngay_hd":"2024-03-05","mst_doi_tac":"0311000000",)j"
      R"j("ten_doi_tac":"Công ty Giấy Sài Gòn","ten_hang":"Phí vận chuyển","dvt":"","so_luong":0.0,)j"
      R"j("don_gia":0.0,"tien_hang":200000.0,"tien_thue":16000.0,"thue_suat":"8%","tk_no":"156",)j"
      R"j("tk_co":"331","tk_thue":"1331","confidence":"default","match_source":"📦 Mặc định hàng hóa (156)",)j"
      R"j("dien_giai":"Công ty Giấy Sài Gòn: Phí vận chuyển"},)j"
      R"j({"id":"6_0","hd_id":6,"so_hd":"2","ky_hieu_hd":"C24TAA","ngay_hd":"2024-03-05","mst_doi_tac":"0311000000",)j"
      R"j("ten_doi_tac":"Công ty Giấy Sài Gòn","ten_hang":"Mua hàng/dịch vụ HĐ C24TAA/2","dvt":"","so_luong":1.0,)j"
      R"j("don_gia":300000.0,"tien_hang":300000.0,"tien_thue":0.0,"thue_suat":"KCT","tk_no":"156",)j"
      R"j("tk_co":"331","tk_thue":"1331","confidence":"default","match_source":"📦 Mặc định hàng hóa (156)",)j"
      R"j("dien_giai":"Mua hàng/dịch vụ HĐ C24TAA/2"}],"error":null,"message":null})j");
}

TEST_F(Proposal, SalesLinesTakeTheRevenuePostingWithTheBuyerAsPartner) {
  // Here the detail is a bare array with names under "thhdvu", not an object with "hdhhdvu" and
  // "ten"; both shapes must be read. The three different goods show that the item name has no
  // influence on a sales posting.
  add_invoice({.id = 9,
               .chieu = "ban_ra",
               .mst_nguoi_ban = "0101000000",
               .mst_nguoi_mua = "0888000000",
               .ten_nguoi_mua = "Khách A",
               .detail = R"([{"thhdvu":"Bàn"},{"thhdvu":"Ghế"},{"thhdvu":"xăng"}])"});
  // Without a buyer there is no partner name to put before the description, so dien_giai equals
  // the item text instead of starting with "name: ".
  add_invoice(
      {.id = 10, .chieu = "ban_ra", .so_hd = "7", .mst_nguoi_mua = std::nullopt, .ten_nguoi_mua = std::nullopt});
  const Json lines = preview("ban_ra");
  EXPECT_EQ(ids_of(lines), (std::vector<std::string>{"9_0", "9_1", "9_2", "10_0"}));
  for (const auto& l : lines) {
    // Five fields are joined to be compared in one go: 131 debit, 5111 credit, 33311 VAT, then the
    // confidence "high" and the source text.
    EXPECT_EQ(l["tk_no"].get<std::string>() + l["tk_co"].get<std::string>() + l["tk_thue"].get<std::string>() +
                  l["confidence"].get<std::string>() + l["match_source"].get<std::string>(),
              "131511133311highDoanh thu bán ra (5111)");
  }
  EXPECT_EQ(lines[2]["dien_giai"], "Khách A: xăng");
  EXPECT_EQ(lines[3]["mst_doi_tac"], "") << "an invoice without a buyer reads as empty texts";
  EXPECT_EQ(lines[3]["ten_hang"], "Doanh thu HĐ C24TAA/7");
  EXPECT_EQ(lines[3]["dien_giai"], "Doanh thu HĐ C24TAA/7");
}

TEST_F(Proposal, OnlyUnpostedInvoicesOfTheCompanyDirectionAndWindowInDateOrder) {
  // Most of these invoices test one condition each: 4 is a day past the window, 5 has no date, 6
  // belongs to another company and 7 goes the other direction. Invoices 2 and 3 sit on the first
  // and last day of the window, and 1 and 8 share a date to show how ties are ordered.
  add_invoice({.id = 1, .so_hd = "1", .ngay_hd = "2024-03-20"});
  add_invoice({.id = 2, .so_hd = "2", .ngay_hd = "2024-03-01", .trang_thai = "Đã hủy"});
  add_invoice({.id = 3, .so_hd = "3", .ngay_hd = "2024-03-31"});
  add_invoice({.id = 4, .so_hd = "4", .ngay_hd = "2024-04-01"});
  add_invoice({.id = 5, .so_hd = "5", .ngay_hd = std::nullopt});
  add_invoice({.id = 6, .so_hd = "6", .mst_cty = "0202000000"});
  add_invoice({.id = 7, .chieu = "ban_ra", .so_hd = "7"});
  add_invoice({.id = 8, .so_hd = "8", .ngay_hd = "2024-03-20"});
  add_invoice({.id = 11, .so_hd = "11"});
  add_invoice({.id = 12, .so_hd = "12"});
  // A voucher of the company that holds an invoice whole (its value and its VAT) takes it out, whatever made the
  // voucher; another company's voucher does not.
  books::NewVoucher by_hand =
      testing::voucher("0101000000", "PKT1", "2024-03-05", "PKT",
                       {testing::journal_line("6422", "111", 1000000), testing::journal_line("1331", "111", 80000)});
  by_hand.hoa_don_id = 11;
  books::NewVoucher of_other = testing::voucher("0202000000", "MH12", "2024-03-05", "MH");
  of_other.nguon = "hoa_don";
  of_other.hoa_don_id = 12;
  testing::seed_voucher(*state->db, by_hand);
  testing::seed_voucher(*state->db, of_other);

  // The order is by date, then by id: 2 on the 1st, 12 on the 5th, 1 and 8 both on the 20th, 3 on
  // the 31st. Invoice 2 stays in the list with its status "Đã hủy".
  EXPECT_EQ(ids_of(preview("mua_vao")), (std::vector<std::string>{"2_0", "12_0", "1_0", "8_0", "3_0"}));
  // An empty id list selects nothing in particular and gives the same result as no list.
  EXPECT_EQ(ids_of(preview("mua_vao", Json::array())), ids_of(preview("mua_vao")));
  // Asking by id only narrows the other conditions: 4, 5, 6, 7 and 11 stay out although they are
  // named. The reply keeps date order, so 1 comes before 8 even though 8 was asked for first.
  EXPECT_EQ(ids_of(preview("mua_vao", {8, 4, 5, 6, 7, 11, 1})), (std::vector<std::string>{"1_0", "8_0"}));
  // A direction other than the two stored ones matches no invoice; it gives an empty success, not
  // both directions together.
  EXPECT_TRUE(preview("ca_hai").empty());
  EXPECT_EQ(preview("mua_vao", {3}, "0202000000").size(), 0u);
  EXPECT_EQ(ids_of(preview("mua_vao", nullptr, "0202000000")), std::vector<std::string>{"6_0"});
}

// A purchase whose goods a stock receipt already brought into the books is proposed for its VAT only; once the VAT is
// posted too, it is not proposed again.
TEST_F(Proposal, AnInvoiceWhoseGoodsAreInTheBooksIsProposedForItsVatOnly) {
  // The rate comes under the key "tsuat" here, where the earlier detail used "ltsuat". It gives
  // 1000000 * 8% = 80000 of VAT.
  add_invoice({.id = 1, .detail = R"({"hdhhdvu":[{"ten":"Giấy","thtien":1000000,"tsuat":"8%"}]})"});
  // The receipt debits 156 with the full goods value and has no 1331 line, so only the 80000 of
  // VAT is still unposted.
  books::NewVoucher receipt =
      testing::voucher("0101000000", "PN1", "2024-03-05", "PN", {testing::journal_line("156", "331", 1000000)});
  receipt.hoa_don_id = 1;
  testing::seed_voucher(*state->db, receipt);
  const Json lines = preview("mua_vao");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["tien_hang"], 0.0);
  EXPECT_EQ(lines[0]["tien_thue"], 80000.0);
  EXPECT_EQ(lines[0]["match_source"], "📦 Giá trị hàng đã có trong sổ: chỉ ghi thuế GTGT");
  books::NewVoucher vat =
      testing::voucher("0101000000", "MH1", "2024-03-05", "MH", {testing::journal_line("1331", "331", 80000)});
  vat.hoa_don_id = 1;
  testing::seed_voucher(*state->db, vat);
  EXPECT_TRUE(preview("mua_vao").empty());
}

TEST_F(Proposal, TheDetailTableWinsOverTheOlderCopyAndBadDetailFallsBackToTheWholeInvoice) {
  // Both copies hold a readable list with different names, so the name in the result shows which
  // copy was used.
  add_invoice({.id = 1,
               .so_hd = "1",
               .detail = R"({"hdhhdvu":[{"ten":"Mới"}]})",
               .older_detail = R"({"hdhhdvu":[{"ten":"Cũ"}]})"});
  add_invoice({.id = 2, .so_hd = "2", .older_detail = R"([{"thhdvu":"Chỉ bản cũ","sluong":3}])"});
  add_invoice({.id = 3, .so_hd = "3", .detail = "{không phải JSON"});
  // One line has an empty name and the other has none. Neither counts as goods, so the invoice
  // gives a single whole-invoice line and not two unnamed ones.
  add_invoice({.id = 4, .so_hd = "4", .detail = R"({"hdhhdvu":[{"ten":""},{"dvtinh":"cái"}]})"});
  const Json lines = preview("mua_vao");
  std::vector<std::string> names;
  for (const auto& l : lines) names.push_back(l["ten_hang"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Mới", "Chỉ bản cũ", "Mua hàng/dịch vụ HĐ C24TAA/3",
                                             "Mua hàng/dịch vụ HĐ C24TAA/4"}));
  EXPECT_EQ(lines[1]["so_luong"], 3.0);
  EXPECT_EQ(lines[1]["thue_suat"], "8%") << "a line without a rate takes the invoice's";
}

TEST_F(Proposal, LearnedPostingsComeBeforeRulesAndRulesGoByPriorityThenAge) {
  // "Bìa cứng A3" contains both keywords and goes to priority 20 over 10. "Bìa mềm" matches two
  // rules of priority 10, and the one inserted first wins. The rows of company 0202000000 carry
  // the highest priority and use count, so a leak between companies would show up as "other".
  exec(
      "INSERT INTO auto_journal_rules (mst_cty, keyword, match_type, tk_no, tk_co, priority) VALUES"
      " ('0101000000', 'bìa', 'contains', 'P10-old', '331', 10), ('', 'bìa', 'contains', 'P10-new', '331', 10),"
      " ('0101000000', 'bìa cứng', 'contains', 'P20', '331', 20), ('0202000000', 'bìa', 'contains', 'other', '331', "
      "90);"
      "INSERT INTO auto_journal_memory (mst_cty, mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used) VALUES"
      " ('0101000000', '0311000000', 'xăng', '6421', '111', 4), ('0202000000', '0311000000', 'bìa', 'other', '111', "
      "9)");
  // Capital letters in these names must not stop a match. "Xăng RON95" is longer than the learned
  // "xăng" and still finds it. "Cà phê" matches nothing inserted above, so its posting comes from
  // a rule the store starts with.
  add_invoice({.id = 1,
               .detail = R"({"hdhhdvu":[{"ten":"Bìa cứng A3"},{"ten":"Bìa mềm"},{"ten":"Xăng RON95"},)"
                         R"({"ten":"Cà phê"}]})"});
  std::vector<std::string> got;
  for (const auto& l : preview("mua_vao")) {
    got.push_back(l["tk_no"].get<std::string>() + "|" + l["match_source"].get<std::string>());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"P20|⚡ Khớp từ khóa [bìa cứng]", "P10-old|⚡ Khớp từ khóa [bìa]",
                                           "6421|🎯 Đã học từ lịch sử (dùng 4 lần)", "6428|⚡ Khớp từ khóa [cà phê]"}));
}

}  // namespace
}  // namespace sokara::auto_journal
