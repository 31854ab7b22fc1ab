// Reports of the same figures agree with the books, on a month downloaded from the stand-in portal (with adjusting
// invoices that lower their originals) and booked by the system's own writers: every VAT sheet's totals are the
// books' 333x / 133x and the VAT list's; the debt ageing of 131 and 331 is each partner's balance in the journal at
// two cut-offs; the journal and its CSV add up to the trial balance's turnover and to hledger's; the stock card holds
// every receipt once at its value and 156 is what the cards hold; a bank line already booked on 1121 shows booked, and
// the radar's costs are the books'.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// An accountant's month of money on top of the booked invoices, entered through the voucher form and the portal's own
// cancel: a customer pays ahead with no invoice yet, another overpays, then the portal cancels one of its paid sales
// (reversed on the portal's day) and part of what it paid is refunded to it; a supplier is paid beyond its invoices
// and refunds part of it, another is paid ahead; other partners pay part. At a mid-month cut-off and after the
// refunds, the ageing of 131 and 331 and the confirmation letter of every partner state each partner's balance in
// the journal (SQL and hledger), a partner on the other side listed as paid ahead and not aged.
TEST_F(BooksAgree, TheAgeingAndEveryLetterStateEachPartnersBalanceWithAdvancesAndRefunds) {
  book_in_order({Writer::InvoiceVouchers, Writer::AutoJournal, Writer::StockReceipts});
  const std::string mst = kMonthCompanies[0];
  const auto partner_id = [&](const std::string& tax_code) {
    const std::string id = value("SELECT id FROM doi_tuong WHERE mst_cty = " + q(mst) + " AND mst = " + q(tax_code) +
                                 " ORDER BY id LIMIT 1");
    EXPECT_FALSE(id.empty()) << tax_code << " has no partner";
    return id.empty() ? int64_t{0} : std::stoll(id);
  };
  int vouchers = 0;
  // One voucher of the form: Nợ `tk_no` / Có `tk_co` of `so_tien` naming the partner of `tax_code`.
  const auto money = [&](const std::string& ngay, const std::string& tk_no, const std::string& tk_co, double so_tien,
                         const std::string& tax_code) {
    const std::string reply =
        call("ke_toan_save_chung_tu", {{"params",
                                        {{"mst_cty", mst},
                                         {"so_ct", fmt::format("TM{:03}", ++vouchers)},
                                         {"ngay_ct", ngay},
                                         {"loai_ct", tk_no.starts_with("112") ? "PT" : "UNC"},
                                         {"but_toan", Json::array({{{"tk_no", tk_no},
                                                                    {"tk_co", tk_co},
                                                                    {"so_tien", std::round(so_tien)},
                                                                    {"doi_tuong_id", partner_id(tax_code)}}})}}}});
    EXPECT_EQ(reply.rfind(R"({"success":true,)", 0), 0u) << reply;
  };
  const auto new_partner = [&](const std::string& tax_code, const std::string& loai) {
    ok("ke_toan_upsert_doi_tuong", {{"params",
                                     {{"mst_cty", mst},
                                      {"ma_dt", loai + tax_code},
                                      {"ten", "Đối tác " + tax_code},
                                      {"mst", tax_code},
                                      {"loai", loai}}}});
  };
  // The customers and suppliers by what they owe or are owed at the month's end, most first.
  const auto by_balance = [&](const std::string& account) {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& [partner, balance] : partner_balances(mst, account)) {
      out.emplace_back(account == "131" ? balance : -balance, partner);
    }
    std::sort(out.rbegin(), out.rend());
    return out;
  };

  // The sale the portal cancels, and its customer.
  const std::string sale = value(
      "SELECT h.id FROM hoa_don h WHERE h.mst_cty = " + q(mst) +
      " AND h.chieu = 'ban_ra' AND h.trang_thai = 'Hóa đơn mới' AND h.tien_truoc_thue > 0 AND h.ngay_hd <= '2025-03-15'"
      " AND EXISTS (SELECT 1 FROM chung_tu c WHERE c.hoa_don_id = h.id) ORDER BY h.tong_tien DESC LIMIT 1");
  ASSERT_FALSE(sale.empty());
  const auto of_sale = [&](const std::string& column) {
    return value("SELECT " + column + " FROM hoa_don WHERE id = " + sale);
  };
  const std::string cancelled_buyer = of_sale("mst_nguoi_mua");
  const std::vector<std::pair<double, std::string>> customers = by_balance("131");
  const std::vector<std::pair<double, std::string>> suppliers = by_balance("331");
  ASSERT_GE(customers.size(), 2u);
  ASSERT_GE(suppliers.size(), 2u);
  const std::string other_customer = customers[0].second != cancelled_buyer ? customers[0].second : customers[1].second;

  // Customers: the cancelled sale's buyer pays all it owes and 5,000,000 more; another pays half; a new one pays
  // ahead with no invoice.
  money("2025-03-20", "1121", "131", partner_balances(mst, "131")[cancelled_buyer] + 5'000'000, cancelled_buyer);
  money("2025-03-14", "1121", "131", partner_balances(mst, "131")[other_customer] / 2, other_customer);
  new_partner("0319000001", "KH");
  money("2025-03-05", "1121", "131", 7'000'000, "0319000001");
  // Suppliers: the one owed most is paid all and 4,160,000 ahead, and later refunds 1,000,000; the next is paid a
  // third; a new one is paid ahead.
  const std::string paid_ahead = suppliers[0].second;
  money("2025-03-13", "331", "1121", -partner_balances(mst, "331")[paid_ahead] + 4'160'000, paid_ahead);
  money("2025-04-12", "1121", "331", 1'000'000, paid_ahead);
  const std::string paid_part = suppliers[1].second;
  money("2025-03-20", "331", "1121", -partner_balances(mst, "331")[paid_part] / 3, paid_part);
  new_partner("0319000002", "NCC");
  money("2025-03-08", "331", "1121", 3'000'000, "0319000002");

  // The portal cancels the paid sale; the sync reverses it on the portal's day, and 2,000,000 of what the customer
  // paid is refunded to it after that.
  download(kMonthFrom, kMonthTo, {mst},
           Json{{"changes", Json::array({{{"shdon", std::stoll(of_sale("so_hd"))},
                                          {"khhdon", of_sale("ky_hieu_hd")},
                                          {"chieu", "ban_ra"},
                                          {"tthai", 6}}})}}
               .dump());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(sql("SELECT COUNT(*) FROM chung_tu WHERE nguon = 'dao_hoa_don' AND hoa_don_id = " + sale), 0);
  money("2025-04-15", "131", "1121", 2'000'000, cancelled_buyer);

  // What the month now holds: at the mid-month cut-off the cancelled sale still stands in the customer's account;
  // after the refunds the customer is owed back what it paid beyond, and suppliers were paid ahead.
  const std::string later = "2025-04-30";
  EXPECT_GT(partner_balances(mst, "131", "2025-03-15")[cancelled_buyer], 0);
  EXPECT_LE(partner_balances(mst, "131", later)[cancelled_buyer], -1'000'000);
  EXPECT_EQ(partner_balances(mst, "131", later)["0319000001"], -7'000'000);
  EXPECT_EQ(partner_balances(mst, "331", later)[paid_ahead], 3'160'000);
  EXPECT_EQ(partner_balances(mst, "331", "2025-03-15")["0319000002"], 3'000'000);
  for (const std::string& ngay_chot : {std::string("2025-03-15"), later}) {
    expect_ageing_agrees(mst, ngay_chot);
    expect_letters_agree(mst, ngay_chot);
  }
  // The customer paid ahead is listed once, not aged; the letter of the refunded customer says what it is owed.
  const Json ageing = data("ke_toan_bao_cao_tuoi_no", {{"mst", mst}, {"taiKhoan", "131"}, {"ngayChot", later}});
  std::vector<std::string> ahead;
  for (const Json& row : ageing["chi_tiet"]) {
    if (row["mst"] == "0319000001") {
      ahead.push_back(row["nhom_tuoi_no"].get<std::string>() + " " + row["con_lai"].dump() + " " +
                      row["ten_dt"].get<std::string>());
    }
  }
  EXPECT_EQ(ahead, std::vector<std::string>{"Trả trước -7000000.0 Đối tác 0319000001"});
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
