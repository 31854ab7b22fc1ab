/*
 * Drives the confirm command of the auto-journal end to end and reads the resulting rows back from
 * the store. A test builds lines as the client would send them, confirms them, and compares the
 * reply text with the vouchers, journal lines and learned postings. Together the tests fix what
 * one batch does: lines are grouped by invoice, invoices in locked periods or with a taken voucher
 * number are skipped, and purchases are remembered for later proposals. A database failure while
 * posting undoes the batch, whereas a failure while learning does not. Expected ids such as 1 and
 * 2 rely on each test starting with empty tables.
 */
#include "auto_journal/posting.h"

#include <gtest/gtest.h>

#include "auto_journal_fixture.h"

namespace sokara::auto_journal {
namespace {

using testing::SeedInvoice;

// One kept line as the front end sends it back; only the fields the posting reads vary.
Json line(int64_t hd_id, const std::string& so_hd, const std::string& ten_hang, double tien_hang, double tien_thue,
          const std::string& tk_no = "156", const std::string& ngay_hd = "2024-03-05") {
  // The quantity is fixed at 2 and the price is half the amount, so 300000 shows up in the journal
  // as 2.0 and 150000.0. The "ignored" tax account must never surface: the VAT lines are expected
  // on 1331 or 33311 instead.
  return {{"id", std::to_string(hd_id) + "_0"},
          {"hd_id", hd_id},
          {"so_hd", so_hd},
          {"ky_hieu_hd", "C24TAA"},
          {"ngay_hd", ngay_hd},
          {"mst_doi_tac", "0311000000"},
          {"ten_doi_tac", "Công ty Giấy"},
          {"ten_hang", ten_hang},
          {"dvt", "ram"},
          {"so_luong", 2},
          {"don_gia", tien_hang / 2},
          {"tien_hang", tien_hang},
          {"tien_thue", tien_thue},
          {"thue_suat", "8%"},
          {"tk_no", tk_no},
          {"tk_co", "331"},
          {"tk_thue", "ignored"},
          {"confidence", "default"},
          {"match_source", "m"},
          {"dien_giai", "Công ty Giấy: " + ten_hang}};
}

// Adds the confirm call and readers for the two tables it writes. The readers order by id, so
// their results also show the order of writing.
class Posting : public testing::AutoJournalTest {
 protected:
  std::string confirm(const Json& lines, const std::string& chieu = "mua_vao") {
    return call("ke_toan_confirm_auto_journal",
                {{"params", {{"mst", "0101000000"}, {"chieu", chieu}, {"lines", lines}}}});
  }
  // `message` is pasted in as raw JSON, so a text has to arrive with its own quotes; the default
  // is the JSON null. The journal line count comes first, the voucher count second.
  static std::string created(int but_toan, int chung_tu, const std::string& message = "null") {
    return R"({"success":true,"data":{"created_but_toan":)" + std::to_string(but_toan) + R"(,"created_chung_tu":)" +
           std::to_string(chung_tu) + R"(},"error":null,"message":)" + message + "}";
  }
  // `loai_ky` stays 'thang' even when a test locks a year or a quarter, so those locks take effect
  // through the form of `ky` alone.
  void lock(const std::string& ky) {
    exec("INSERT INTO ky_khoa_so (mst_cty, ky, loai_ky, khoa) VALUES ('0101000000', '" + ky + "', 'thang', 1)");
  }
  std::vector<std::string> vouchers() {
    return rows(
        "SELECT id, mst_cty, so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien, khoa"
        " FROM chung_tu ORDER BY id");
  }
  std::vector<std::string> journal() {
    return rows("SELECT chung_tu_id, tk_no, tk_co, so_tien, dien_giai, so_luong, don_gia FROM but_toan ORDER BY id");
  }
};

TEST_F(Posting, NoLinesIsRefused) {
  EXPECT_EQ(confirm(Json::array()),
            R"({"success":false,"data":null,"error":"Không có dòng bút toán nào được chọn để ghi sổ","message":null})");
}

TEST_F(Posting, EachInvoiceBecomesOneVoucherInInvoiceOrderWithOneVatLine) {
  // The lines of invoices 7 and 3 alternate on purpose: grouping must gather them, put invoice 3
  // first by its id, and keep the line order inside each invoice.
  const Json lines = {line(7, "0000077", "Mực in", 300000, 24000, "6423"), line(3, "12", "Giấy A4", 100000, 8000),
                      line(7, "0000077", "Hộp mực", 50000, 4000, "6423"), line(3, "12", "Bìa", 20000, 1600)};
  EXPECT_EQ(confirm(lines), created(6, 2));
  // Each total is goods plus VAT over the invoice's lines: 100000 + 8000 + 20000 + 1600 = 129600
  // for invoice 3, and 300000 + 24000 + 50000 + 4000 = 378000 for invoice 7.
  EXPECT_EQ(vouchers(),
            (std::vector<std::string>{
                "1|0101000000|MH12|2024-03-05|MH|Mua hàng HĐ C24TAA/12 - Công ty Giấy|smart_auto_journal|3|129600.0|0",
                "2|0101000000|MH0000077|2024-03-05|MH|Mua hàng HĐ C24TAA/0000077 - Công ty "
                "Giấy|smart_auto_journal|7|378000.0|0"}));
  // VAT is summed per invoice and written after its goods lines, 8000 + 1600 = 9600 and 24000 +
  // 4000 = 28000, with no quantity or price.
  EXPECT_EQ(journal(), (std::vector<std::string>{"1|156|331|100000.0|Công ty Giấy: Giấy A4|2.0|50000.0",
                                                 "1|156|331|20000.0|Công ty Giấy: Bìa|2.0|10000.0",
                                                 "1|1331|331|9600.0|Thuế GTGT đầu vào được khấu trừ|NULL|NULL",
                                                 "2|6423|331|300000.0|Công ty Giấy: Mực in|2.0|150000.0",
                                                 "2|6423|331|50000.0|Công ty Giấy: Hộp mực|2.0|25000.0",
                                                 "2|1331|331|28000.0|Thuế GTGT đầu vào được khấu trừ|NULL|NULL"}));

  // The reply carries no message here, unlike the case where a different invoice holds the number.
  EXPECT_EQ(confirm(lines), created(0, 0)) << "a repeat finds the voucher numbers taken";
  EXPECT_EQ(vouchers().size(), 2u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "6");
}

TEST_F(Posting, SalesPostTheOutputVatAndLearnNothing) {
  Json sale = line(4, "55", "Bàn", 1000000, 100000, "131");
  sale["tk_co"] = "5111";
  // The second sale has no amounts. It still gets voucher BH56 with a total of 0.0 but no journal
  // lines, so both counted lines belong to BH55.
  EXPECT_EQ(confirm({sale, line(5, "56", "Ghế", 0, 0, "131")}, "ban_ra"), created(2, 2));
  EXPECT_EQ(rows("SELECT so_ct, loai_ct, dien_giai, tong_tien FROM chung_tu ORDER BY id"),
            (std::vector<std::string>{"BH55|BH|Bán hàng HĐ C24TAA/55 - Công ty Giấy|1100000.0",
                                      "BH56|BH|Bán hàng HĐ C24TAA/56 - Công ty Giấy|0.0"}));
  // Index 1 is the VAT line, which follows the goods line: the customer account is debited and the
  // output VAT account credited.
  EXPECT_EQ(journal()[1], "1|131|33311|100000.0|Thuế GTGT đầu ra phải nộp|NULL|NULL");
  EXPECT_EQ(value("SELECT COUNT(*) FROM auto_journal_memory"), "0");

  // A direction that is neither posts purchase vouchers and still learns nothing.
  EXPECT_EQ(confirm(Json::array({line(6, "57", "Tủ", 10, 1)}), "ca_hai"), created(2, 1));
  EXPECT_EQ(rows("SELECT c.so_ct, b.tk_no, b.tk_co FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
                 " WHERE c.so_ct = 'MH57' ORDER BY b.id"),
            (std::vector<std::string>{"MH57|156|331", "MH57|1331|331"}));
  EXPECT_EQ(value("SELECT COUNT(*) FROM auto_journal_memory"), "0");
}

TEST_F(Posting, PurchasePostingsAreLearnedTheLastLineDecidingEvenWithoutAmount) {
  // The first two names reduce to one key, "giấy a4", after trimming and lower-casing. The last
  // line has an empty name, which is posted but not learned.
  const Json lines = {line(1, "1", " Giấy A4 ", 100, 0, "6423"), line(1, "1", "giấy a4", 0, 0, "1531"),
                      line(2, "2", "Mực", 0, 0, "6423"), line(2, "2", "", 5, 0)};
  EXPECT_EQ(confirm(lines), created(2, 2)) << "zero-amount lines write nothing, and no VAT means no VAT line";
  // The use count of 2 includes the zero-amount line, and that same line replaces 6423 with 1531.
  // "mực" is learned although its only line wrote nothing to the journal.
  EXPECT_EQ(
      rows("SELECT mst_cty, mst_doi_tac, ten_hang_hoa, tk_no, tk_co, count_used FROM auto_journal_memory"
           " ORDER BY id"),
      (std::vector<std::string>{"0101000000|0311000000|giấy a4|1531|331|2", "0101000000|0311000000|mực|6423|331|1"}));
  EXPECT_EQ(rows("SELECT tong_tien FROM chung_tu ORDER BY id"), (std::vector<std::string>{"100.0", "5.0"}));
}

// Households and individuals trade under their 12-digit personal number; a batch naming one is posted, not refused.
TEST_F(Posting, ASellerUnderATwelveDigitCodeIsPostedAndLearnedUnderIt) {
  Json household = line(1, "1", "Gạo", 100000, 8000);
  household["mst_doi_tac"] = "001085012345";
  EXPECT_EQ(confirm(Json::array({household, line(2, "2", "Mực", 5000, 400)})), created(4, 2));
  // Names are stored in their lower-cased form, under the seller code exactly as the line gave it.
  EXPECT_EQ(rows("SELECT mst_doi_tac, ten_hang_hoa FROM auto_journal_memory ORDER BY id"),
            (std::vector<std::string>{"001085012345|gạo", "0311000000|mực"}));
}

TEST_F(Posting, TwoInvoicesWithOneNumberPostOnlyTheFirst) {
  // Invoice 8 is posted although it was sent second, because invoices are taken by ascending id.
  // Invoice 9 then finds MH100 taken and is named in the message.
  EXPECT_EQ(confirm({line(9, "100", "B", 10, 1), line(8, "100", "A", 10, 1)}),
            created(2, 1, R"x("Chưa ghi sổ 1 hóa đơn vì số chứng từ đã có: HĐ C24TAA/100 (số MH100 đã có)")x"));
  EXPECT_EQ(value("SELECT hoa_don_id FROM chung_tu"), "8");
  EXPECT_EQ(value("SELECT COUNT(*) FROM auto_journal_memory"), "1") << "the skipped invoice teaches nothing";
}

TEST_F(Posting, LockedPeriodsOfTheVoucherOrOfTheStoredInvoiceDateAreSkipped) {
  // Only invoice 4 is stored; the others are judged by the date on their line.
  add_invoice({.id = 4, .so_hd = "4", .ngay_hd = "2024-05-10"});  // the client claims another date below
  lock("2023");
  lock("2024-02");
  lock("2024-Q2");
  // Invoice 1 falls in the locked year, 2 on the last day of the locked month, and 5 on the first
  // day of the locked quarter. Invoice 4 claims 1 March, which is open, but its stored date of 10
  // May lies in that quarter. That leaves invoice 3.
  const Json lines = {line(1, "1", "A", 10, 0, "156", "2023-12-31"), line(2, "2", "B", 10, 0, "156", "2024-02-29"),
                      line(3, "3", "C", 10, 0, "156", "2024-03-01"), line(4, "4", "D", 10, 0, "156", "2024-03-01"),
                      line(5, "5", "E", 10, 0, "156", "2024-04-01")};
  EXPECT_EQ(
      confirm(lines),
      created(1, 1,
              R"("Chưa ghi sổ 4 hóa đơn trong kỳ đã khóa sổ: HĐ C24TAA/1, HĐ C24TAA/2, HĐ C24TAA/4, HĐ C24TAA/5")"));
  EXPECT_EQ(rows("SELECT so_ct FROM chung_tu"), std::vector<std::string>{"MH3"});
  EXPECT_EQ(rows("SELECT ten_hang_hoa FROM auto_journal_memory"), std::vector<std::string>{"c"});
}

// A batch whose every invoice lies in a locked period is refused as locked, never answered as 0 vouchers written.
TEST_F(Posting, ABatchWhollyInLockedPeriodsIsRefused) {
  lock("2024-03");
  // Calls the runner directly because confirm() returns just a string, and the error code has to
  // be checked as well.
  const Reply reply = runner->call("ke_toan_confirm_auto_journal",
                                   {{"params",
                                     {{"mst", "0101000000"},
                                      {"chieu", "mua_vao"},
                                      {"lines", {line(1, "1", "A", 10, 0), line(2, "2", "B", 10, 0)}}}}});
  EXPECT_EQ(reply.text,
            R"({"success":false,"data":null,"error":"Không ghi sổ được: kỳ kế toán của HĐ C24TAA/1, HĐ C24TAA/2 đã )"
            R"(khóa sổ","message":null})");
  EXPECT_EQ(reply.code, "locked");
  EXPECT_TRUE(vouchers().empty());
}

TEST_F(Posting, ADatabaseFailureLeavesNothingOfTheBatch) {
  // An account of the company's chart, whose lines the store then refuses.
  exec(
      "INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk) VALUES ('0101000000', 'HỎNG', 'Hỏng');"
      "CREATE TRIGGER refuse_line BEFORE INSERT ON but_toan WHEN new.tk_no = 'HỎNG'"
      " BEGIN SELECT RAISE(ABORT, 'dòng bị từ chối'); END");
  // The refused line belongs to the second invoice, so the empty tables below show that the first
  // one was undone with it and not kept as a partial batch.
  EXPECT_EQ(confirm({line(1, "1", "A", 10, 1), line(2, "2", "B", 10, 1, "HỎNG")}), "rejected: dòng bị từ chối");
  EXPECT_TRUE(vouchers().empty());
  EXPECT_EQ(value("SELECT COUNT(*) FROM auto_journal_memory"), "0");
}

TEST_F(Posting, AFailedLearningStepIsDroppedAndThePostingStays) {
  // The trigger refuses any insert into the memory table, so learning fails while vouchers and
  // journal lines can still be written.
  exec(
      "CREATE TRIGGER refuse_memory BEFORE INSERT ON auto_journal_memory"
      " BEGIN SELECT RAISE(ABORT, 'không học'); END");
  // Json::array is spelled out since braces round a single value may mean that value itself, not a
  // list of one.
  EXPECT_EQ(confirm(Json::array({line(1, "1", "A", 10, 1)})), created(2, 1));
  EXPECT_EQ(vouchers().size(), 1u);
}

TEST_F(Posting, APostedProposalIsNotProposedAgain) {
  add_invoice({.id = 1,
               .tien_truoc_thue = 500000,
               .tien_thue = 50000,
               .detail = R"({"hdhhdvu":[{"ten":"Xăng A95","thtien":500000,"tthue":50000}]})"});
  const Json args{{"mst", "0101000000"}, {"chieu", "mua_vao"}, {"tuNgay", "2024-03-01"}, {"denNgay", "2024-03-31"}};
  // The proposal is sent back unchanged, which ties the two commands together: what the preview
  // returns must be accepted by confirm as it stands.
  const Json proposal = ok("ke_toan_preview_auto_journal", args)["data"];
  ASSERT_EQ(proposal.size(), 1u);
  EXPECT_EQ(confirm(proposal), created(2, 1));
  // The detail gives no quantity or price, and they arrive in the journal as 0.0, not NULL as on a
  // VAT line.
  EXPECT_EQ(journal()[0], "1|6422|331|500000.0|Công ty Giấy Sài Gòn: Xăng A95|0.0|0.0");
  EXPECT_TRUE(ok("ke_toan_preview_auto_journal", args)["data"].empty());
}

}  // namespace
}  // namespace sokara::auto_journal
