// A month downloaded from the stand-in portal and booked by the system's own writers, in several orders and all at
// once. Whatever the order, per company: the journal's VAT (333x credit, 133x debit) is the counted invoices' VAT,
// 511x their net sales, 131 and 331 their totals, 156 each purchase's net once and the stock card each purchase's
// goods once; every 131 and 331 line names its partner, so the partner balances add up to the accounts; no cancelled
// or replaced invoice is in a voucher, a stock note, a listing sheet or an inspection finding; and the journal agrees
// with hledger.
#include "support/booked_month.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::testing {
namespace {

class BookedMonth : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
    download_month();
  }

  // Every figure the books must show, per company. With `fixed_accounts` the purchases were first booked by a writer
  // of fixed accounts (156 against 331); else the auto-journal's keyword rules may have chosen other accounts for some
  // lines (an expense, paid in cash), and the goods count once on whichever accounts they went to.
  void expect_month_booked_right(bool fixed_accounts) {
    for (const char* mst : kMonthCompanies) {
      SCOPED_TRACE(mst);
      const InvoiceFigures sales = counted_invoices(mst, "ban_ra");
      const InvoiceFigures purchases = counted_invoices(mst, "mua_vao");
      ASSERT_GT(sales.count, 0);
      ASSERT_GT(purchases.count, 0);
      EXPECT_EQ(journal(mst, "333").co, sales.vat) << "output VAT";
      EXPECT_EQ(journal(mst, "333").no, 0.0);
      EXPECT_EQ(journal(mst, "133").no, purchases.vat) << "input VAT";
      EXPECT_EQ(journal(mst, "511").co, sales.net) << "revenue";
      EXPECT_EQ(journal(mst, "131").no, sales.total) << "receivables";
      EXPECT_EQ(booked_value(mst, "ban_ra"), sales.net);
      EXPECT_EQ(booked_value(mst, "mua_vao"), purchases.net) << "goods bought, each once";
      if (fixed_accounts) {
        EXPECT_EQ(journal(mst, "331").co, purchases.total) << "payables";
        EXPECT_EQ(journal(mst, "156").no, purchases.net) << "goods bought, each once";
      }
      EXPECT_EQ(received_quantities(mst), purchased_quantities(mst)) << "the stock card's receipts";

      // Every line on 131 and 331 names its partner, found or added by tax code.
      for (const char* account : {"131", "331"}) {
        const Turnover on_account = journal(mst, account);
        double by_partner = 0;
        for (const auto& [tax_code, balance] : partner_balances(mst, account)) by_partner += balance;
        EXPECT_EQ(by_partner, on_account.no - on_account.co) << account;
        double listed = 0;
        const Json balances = data("ke_toan_cong_no", {{"mst", mst}, {"taiKhoan", account}});
        for (const Json& row : balances.at("items")) listed += row["con_lai"].get<double>();
        EXPECT_EQ(listed, on_account.no - on_account.co) << account << " partner balances";
      }
      EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan WHERE mst_cty = '" + std::string(mst) +
                      "' AND (tk_no LIKE '131%' OR tk_co LIKE '331%') AND doi_tuong_id IS NULL"),
                "0");

      expect_same(journal_balances(mst), hledger_balances(mst), "balance");
      expect_no_uncounted_invoice_anywhere(mst);
    }
  }

  void expect_no_uncounted_invoice_anywhere(const std::string& mst) {
    const std::vector<std::string> uncounted = uncounted_invoice_ids(mst);
    ASSERT_FALSE(uncounted.empty());
    std::string ids;
    for (const std::string& id : uncounted) ids += (ids.empty() ? "" : ",") + id;
    EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE hoa_don_id IN (" + ids + ")"), "0") << "vouchers";
    EXPECT_EQ(value("SELECT COUNT(*) FROM phieu_kho WHERE hoa_don_id IN (" + ids + ")"), "0") << "stock notes";

    for (const char* chieu : {"ban_ra", "mua_vao"}) {
      const std::vector<std::string> numbers =
          rows("SELECT so_hd FROM hoa_don WHERE id IN (" + ids + ") AND chieu = '" + chieu + "'");
      const std::set<std::string> left_out(numbers.begin(), numbers.end());
      // The VAT list of the books.
      const Json listing =
          data("ke_toan_bang_ke_thue", {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
      ASSERT_FALSE(listing.at("items").empty());
      for (const Json& row : listing.at("items")) {
        EXPECT_FALSE(left_out.contains(row["so_hd"].get<std::string>())) << chieu << " VAT list";
      }
      // Every sheet of the template workbook (the VAT listings, the appendix and the import layouts).
      TempDir out;
      const Json exported =
          data("export_excel_template",
               {{"params", {{"mst", mst}, {"tu_ngay", kMonthFrom}, {"den_ngay", kMonthTo}, {"loai", chieu}}},
                {"duongDanThuMuc", out.path().string()}});
      const XlsxBook book = read_xlsx(exported["file_path"].get<std::string>());
      ASSERT_TRUE(book.error.empty()) << book.error;
      for (const auto& [name, sheet] : book.sheets) {
        for (const auto& [ref, cell] : sheet.cells) {
          EXPECT_FALSE(left_out.contains(sheet.text(ref))) << chieu << " sheet " << name << " " << ref;
        }
      }
    }
    // The inspection's findings (the 20-million rule among them) name counted purchases only.
    const std::vector<std::string> purchases =
        rows("SELECT so_hd FROM hoa_don WHERE id IN (" + ids + ") AND chieu = 'mua_vao'");
    const Json inspection =
        data("ke_toan_chay_thanh_tra_thue_ao", {{"mst", mst}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
    for (const Json& finding : inspection["chi_tiet_loi"]) {
      for (const Json& line : finding["danh_sach_hoa_don"]) {
        for (const std::string& so_hd : purchases) {
          EXPECT_EQ(line.get<std::string>().find("HĐ " + so_hd + " "), std::string::npos)
              << finding["id"] << ": " << line;
        }
      }
    }
  }
};

struct Order {
  const char* name;
  std::vector<Writer> writers;
  bool fixed_accounts = true;
};

class BookedInOrder : public BookedMonth, public ::testing::WithParamInterface<Order> {};

TEST_P(BookedInOrder, EveryInvoiceThatCountsIsInTheBooksOnceAndWhole) {
  book_in_order(GetParam().writers);
  expect_month_booked_right(GetParam().fixed_accounts);
  // Run again, every writer finds the month booked and adds nothing.
  const std::string journal_before = value("SELECT COUNT(*) || '|' || TOTAL(so_tien) FROM but_toan");
  book_in_order(GetParam().writers);
  EXPECT_EQ(value("SELECT COUNT(*) || '|' || TOTAL(so_tien) FROM but_toan"), journal_before);
}

INSTANTIATE_TEST_SUITE_P(Orders, BookedInOrder,
                         ::testing::Values(Order{"VouchersFirst",
                                                 {Writer::InvoiceVouchers, Writer::AutoJournal, Writer::BatchPosting,
                                                  Writer::StockReceipts, Writer::BatchStockSync}},
                                           Order{"StockFirst",
                                                 {Writer::StockReceipts, Writer::BatchStockSync,
                                                  Writer::InvoiceVouchers, Writer::AutoJournal, Writer::BatchPosting}},
                                           Order{"AutoJournalFirst",
                                                 {Writer::AutoJournal, Writer::StockReceipts, Writer::BatchPosting,
                                                  Writer::InvoiceVouchers, Writer::BatchStockSync},
                                                 false},
                                           Order{"BatchFirst",
                                                 {Writer::BatchStockSync, Writer::BatchPosting, Writer::StockReceipts,
                                                  Writer::AutoJournal, Writer::InvoiceVouchers}}),
                         [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

TEST_F(BookedMonth, SixteenWritersAtOnceBookEveryInvoiceThatCountsOnceAndWhole) {
  book_all_at_once(16);
  expect_month_booked_right(false);
}

// The writers say what they left out and why.
TEST_F(BookedMonth, RepliesSayHowManyInvoicesWereLeftOutAndWhy) {
  for (const char* mst : kMonthCompanies) {
    const std::string cancelled = value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '" + std::string(mst) +
                                        "' AND chieu = 'mua_vao' AND trang_thai = 'Hóa đơn đã bị hủy'");
    const std::string replaced = value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '" + std::string(mst) +
                                       "' AND chieu = 'mua_vao' AND trang_thai = 'Hóa đơn đã bị thay thế'");
    const Json reply = ok("ke_toan_sinh_but_toan_tu_hoa_don",
                          {{"mst", mst}, {"chieu", "mua_vao"}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
    const int left_out = std::stoi(cancelled) + std::stoi(replaced);
    std::string expected = "Bỏ qua " + std::to_string(left_out) + " hóa đơn không còn hiệu lực: ";
    if (cancelled != "0") expected += cancelled + " hóa đơn đã bị hủy";
    if (cancelled != "0" && replaced != "0") expected += ", ";
    if (replaced != "0") expected += replaced + " hóa đơn đã bị thay thế";
    EXPECT_EQ(reply["message"], expected) << mst;
  }
}

}  // namespace
}  // namespace sokara::testing
