// Reports of the same figures agree with the books, on a month downloaded from the stand-in portal (with adjusting
// invoices that lower their originals) and booked by the system's own writers: every VAT sheet's totals are the
// books' 333x / 133x and the VAT list's; the debt ageing of 131 and 331 is each partner's balance in the journal at
// two cut-offs; the journal and its CSV add up to the trial balance's turnover and to hledger's; the stock card holds
// every receipt once at its value and 156 is what the cards hold; a bank line already booked on 1121 shows booked, and
// the radar's costs are the books'.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/booked_month.h"
#include "support/child_process.h"

namespace sokara::testing {
namespace {

class BooksAgree : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
    download_month();
  }

  std::string q(const std::string& text) { return "'" + text + "'"; }

  double sql(const std::string& query) { return std::stod(value(query)); }
};

// Every VAT sheet of the template workbook gives each line its VAT, an adjustment's signed: its totals are the
// books' output (333x credit) and input (133x debit) VAT and the VAT list's.
TEST_F(BooksAgree, EveryVatSheetTotalsTheBooksVatAndTheVatList) {
  book_in_order({Writer::InvoiceVouchers, Writer::AutoJournal, Writer::StockReceipts});
  // The month holds lowering adjustments with VAT in both directions.
  for (const std::string chieu : {"ban_ra", "mua_vao"}) {
    ASSERT_LT(sql("SELECT TOTAL(tien_thue) FROM hoa_don WHERE chieu = " + q(chieu) +
                  " AND trang_thai = 'Hóa đơn điều chỉnh' AND tien_truoc_thue < 0"),
              0)
        << chieu;
  }
  for (const char* mst : kMonthCompanies) expect_vat_sheets_agree(mst);
}

// The auto-journal books some purchase lines against cash (an expense paid in 111) and adjustments lower debts: the
// ageing of 131 and of 331 leaves open for each partner what its account holds in the journal, at a mid-month cut-off
// and at the month's end.
TEST_F(BooksAgree, TheAgeingIsEachPartnersBalanceAtEveryCutOff) {
  book_in_order({Writer::AutoJournal, Writer::InvoiceVouchers, Writer::BatchPosting, Writer::StockReceipts});
  bool paid_in_cash = false;
  bool lowered_below_nothing = false;
  for (const char* mst : kMonthCompanies) {
    paid_in_cash = paid_in_cash || sql("SELECT COUNT(*) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                                       " JOIN hoa_don h ON h.id = ct.hoa_don_id WHERE ct.mst_cty = " +
                                       q(mst) + " AND h.chieu = 'mua_vao' AND bt.tk_co LIKE '111%'") > 0;
    for (const std::string& ngay_chot : {std::string("2025-03-15"), std::string(kMonthTo)}) {
      expect_ageing_agrees(mst, ngay_chot);
      for (const std::string account : {"131", "331"}) {
        for (const auto& [partner, balance] : partner_balances(mst, account, ngay_chot)) {
          lowered_below_nothing = lowered_below_nothing || (account == "131" ? balance : -balance) <= -1;
        }
      }
    }
  }
  EXPECT_TRUE(paid_in_cash) << "the month has a purchase booked partly against cash";
  EXPECT_TRUE(lowered_below_nothing) << "the month has a partner whose adjustment leaves it owed nothing";
}

// Receipts of goods whose value the vouchers already hold move only stock: they are not lines of the journal, whose
// total, and its CSV's, is the trial balance's turnover and hledger's.
TEST_F(BooksAgree, TheJournalAndItsCsvAddUpToTheTrialBalancesTurnover) {
  book_in_order({Writer::InvoiceVouchers, Writer::AutoJournal, Writer::StockReceipts, Writer::BatchStockSync});
  for (const char* mst : kMonthCompanies) {
    SCOPED_TRACE(mst);
    ASSERT_GT(sql("SELECT COUNT(*) FROM but_toan WHERE mst_cty = " + q(mst) +
                  " AND tk_no IS NULL AND tk_co IS NULL AND so_tien <> 0"),
              0)
        << "the month has receipts that move stock only";
    expect_journal_is_trial_balance(mst, kMonthFrom, kMonthTo);
    expect_trial_balance_is_hledger(mst, kMonthFrom, kMonthTo);
  }
}

// The batch stock sync alone receives the month: the stock cards and the items list hold the goods of the counted
// purchases, once, at their value; 156 is what the cards hold; the notes list what the cards received.
TEST_F(BooksAgree, TheBatchStockSyncAloneFillsTheStockCardsAndTheItemsList) {
  book(Writer::BatchStockSync);
  book(Writer::BatchStockSync);  // a second run adds nothing
  for (const char* mst : kMonthCompanies) expect_stock_cards_hold_the_purchases(mst, kMonthFrom, kMonthTo);
}

// Booked first by the auto-journal, some goods went to an expense or a prepaid account: they do not enter stock, so
// the cards' value, the notes' value and 156 are one figure, whichever writer received the goods.
TEST_F(BooksAgree, GoodsBookedToAnExpenseDoNotEnterStock) {
  book_in_order({Writer::AutoJournal, Writer::BatchStockSync, Writer::StockReceipts, Writer::InvoiceVouchers});
  for (const char* mst : kMonthCompanies) {
    SCOPED_TRACE(mst);
    const double in_156 = journal(mst, "156").no - journal(mst, "156").co;
    EXPECT_GT(in_156, 0);
    const double received =
        sql("SELECT TOTAL(bt.so_tien) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE ct.mst_cty = " +
            q(mst) + " AND ct.loai_ct = 'PN' AND bt.vat_tu_id IS NOT NULL");
    EXPECT_NEAR(received, in_156, kSameDong) << "the stock cards' receipts";
    EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE ct.mst_cty = " +
                    q(mst) + " AND ct.loai_ct = 'PN' AND bt.vat_tu_id IS NOT NULL AND bt.so_tien = 0"),
              "0")
        << "no goods come onto a card at no value";
    EXPECT_NEAR(sql("SELECT TOTAL(c.thanh_tien) FROM chi_tiet_phieu_kho c JOIN phieu_kho p ON p.id = c.phieu_kho_id"
                    " WHERE p.mst_cty = " +
                    q(mst)),
                in_156, kSameDong)
        << "the notes";
    double listed_value = 0;
    for (const Json& item : data("ke_toan_list_vat_tu", {{"mst", mst}}))
      listed_value += item["gia_von_ton"].get<double>();
    EXPECT_NEAR(listed_value, in_156, kSameDong) << "the items list";
  }
  EXPECT_GT(
      sql("SELECT COUNT(*) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id JOIN hoa_don h"
          " ON h.id = ct.hoa_don_id WHERE h.chieu = 'mua_vao' AND (bt.tk_no LIKE '642%' OR bt.tk_no LIKE '242%')"),
      0)
      << "the auto-journal sent some goods to an expense or a prepaid account";
}

// A statement line that the books already hold on the bank account shows booked whatever the voucher's other
// account: a capital contribution on 411 is not suggested as a customer's payment once its voucher is saved.
TEST_F(BooksAgree, ABankLineBookedOnTheBankAccountShowsBooked) {
  book_in_order({Writer::InvoiceVouchers});
  const char* mst = kMonthCompanies[0];
  const std::string statement =
      "Ngày;Số CT;Diễn giải;Ghi nợ;Ghi có;Số dư\n"
      "31/03/2025;FT1;Gop von chu so huu dot 1;0;50000000;50000000\n";
  ASSERT_EQ(data("ke_toan_import_sao_ke_ngan_hang", {{"input",
                                                      {{"mst", mst},
                                                       {"ngan_hang", "Vietcombank"},
                                                       {"so_tai_khoan", "0071000123456"},
                                                       {"chu_tai_khoan", "Công ty"},
                                                       {"csv_content", statement}}}})["imported"],
            1);
  const auto entries = [&] {
    std::vector<std::string> out;
    for (const Json& s : data("ke_toan_doi_soat_ngan_hang", {{"mst", mst}})) {
      out.push_back(s["goi_y_dinh_khoan"].get<std::string>());
    }
    return out;
  };
  EXPECT_THAT(entries(), ::testing::ElementsAre("Nợ 1121 (Tiền gửi NH) / Có 131 (Phải thu KH)"));
  data("ke_toan_save_chung_tu",
       {{"params",
         {{"mst_cty", mst},
          {"so_ct", "GV001"},
          {"ngay_ct", kMonthTo},
          {"loai_ct", "PT"},
          {"dien_giai", "Góp vốn chủ sở hữu đợt 1"},
          {"but_toan", Json::array({{{"tk_no", "1121"}, {"tk_co", "411"}, {"so_tien", 50000000}}})}}}});
  EXPECT_THAT(entries(), ::testing::ElementsAre("Đã ghi sổ: chứng từ GV001"));
}

// The radar takes each of costs and revenue from the books once they hold it: with the purchases booked by the
// auto-journal (some to expenses) and the sales not yet, its costs are the books' and its revenue the sales invoices'
// before VAT; once the sales are booked too, both are the books'.
TEST_F(BooksAgree, TheRadarReadsCostsAndRevenueFromTheBooksOnceTheyHoldThem) {
  const auto books_costs = [&](const char* mst) {
    return sql("SELECT TOTAL(so_tien) FROM but_toan WHERE mst_cty = " + q(mst) +
               " AND (tk_no LIKE '632%' OR tk_no LIKE '641%' OR tk_no LIKE '642%' OR tk_no LIKE '635%'"
               " OR tk_no LIKE '811%')");
  };
  const auto books_revenue = [&](const char* mst) {
    return sql("SELECT TOTAL(so_tien) FROM but_toan WHERE mst_cty = " + q(mst) +
               " AND (tk_co LIKE '511%' OR tk_co LIKE '515%' OR tk_co LIKE '711%')");
  };
  for (const char* mst : kMonthCompanies) {
    const Json proposal = data("ke_toan_preview_auto_journal",
                               {{"mst", mst}, {"chieu", "mua_vao"}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
    ASSERT_FALSE(proposal.empty());
    data("ke_toan_confirm_auto_journal", {{"params", {{"mst", mst}, {"chieu", "mua_vao"}, {"lines", proposal}}}});
  }
  for (const char* mst : kMonthCompanies) {
    SCOPED_TRACE(mst);
    ASSERT_GT(books_costs(mst), 0) << "the auto-journal sent some purchases to expenses";
    ASSERT_EQ(books_revenue(mst), 0);
    const Json radar = data("ceo_lay_du_lieu_radar", {{"mstCty", mst}});
    EXPECT_NEAR(radar["chi_phi_thang_nay"].get<double>(), books_costs(mst), kSameDong);
    EXPECT_NEAR(radar["burn_rate_ngay"].get<double>(), books_costs(mst) / 30, kSameDong);
    EXPECT_NEAR(radar["doanh_thu_thang_nay"].get<double>(), counted_invoices(mst, "ban_ra").net, kSameDong);
  }
  book(Writer::InvoiceVouchers);
  for (const char* mst : kMonthCompanies) {
    SCOPED_TRACE(mst);
    const Json radar = data("ceo_lay_du_lieu_radar", {{"mstCty", mst}});
    EXPECT_NEAR(radar["chi_phi_thang_nay"].get<double>(), books_costs(mst), kSameDong);
    EXPECT_NEAR(radar["doanh_thu_thang_nay"].get<double>(), books_revenue(mst), kSameDong);
  }
}

}  // namespace
}  // namespace sokara::testing
