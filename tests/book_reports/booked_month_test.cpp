// A month downloaded from the stand-in portal and booked by the system's own writers, in several orders and all at
// once. Whatever the order, per company: the journal's VAT (333x credit, 133x debit) is the counted invoices' VAT,
// 511x their net sales, 131 and 331 their totals, 156 each purchase's net once and the stock card each purchase's
// goods once; every 131 and 331 line names its partner, so the partner balances add up to the accounts; no cancelled
// or replaced invoice is in a voucher, a stock note, a listing sheet or an inspection finding; and the journal agrees
// with hledger. The same holds once the portal cancels or replaces booked invoices and the writers run again, and
// then every report of the same figures (VAT sheets, ageing, journal book, trial balance) agrees with the books, for
// a company on either regime.
#include "support/booked_month.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"

namespace sokara::testing {
namespace {

// The parts of a row of `rows`/`value` ("a|b|c").
std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t bar = row.find('|', start);
    out.push_back(row.substr(start, bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// An invoice the portal changes after it was booked.
struct Changed {
  std::string mst, id, so_hd, ky_hieu_hd;
};

// What the portal changes after the month is booked: of each company, in the order of kMonthCompanies, the booked
// sale it cancels and the booked and received purchase it replaces with one dated March 28 at half its amounts; and
// the scenario (a JSON object's text) in which the stand-in says so.
struct PortalChanges {
  std::vector<Changed> sales, purchases;
  std::string scenario;
};

class BookedMonth : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
    download_month();
  }

  // Picks, once the month is booked, what the portal changes: of each company the first new sale of a positive amount
  // that a voucher books, and the first such purchase that a stock receipt and a stock note received.
  PortalChanges booked_invoices_to_change() {
    PortalChanges out;
    Json changes = Json::array();
    for (const char* mst : kMonthCompanies) {
      // The first new invoice of the direction with a positive amount that `booked` holds for.
      const auto pick = [&](const char* chieu, const std::string& booked) {
        const std::vector<std::string> f = fields_of(value(
            fmt::format("SELECT h.id || '|' || h.so_hd || '|' || h.ky_hieu_hd FROM hoa_don h WHERE h.mst_cty = '{}'"
                        " AND h.chieu = '{}' AND h.trang_thai = 'Hóa đơn mới' AND h.tien_truoc_thue > 0"
                        " AND h.ngay_hd BETWEEN '{}' AND '{}' AND {} ORDER BY h.id LIMIT 1",
                        mst, chieu, kMonthFrom, kMonthTo, booked)));
        EXPECT_EQ(f.size(), 3u) << mst << " " << chieu;
        return f.size() == 3 ? Changed{mst, f[0], f[1], f[2]} : Changed{};
      };
      out.sales.push_back(pick("ban_ra", "EXISTS (SELECT 1 FROM chung_tu c WHERE c.hoa_don_id = h.id)"));
      out.purchases.push_back(pick("mua_vao",
                                   "EXISTS (SELECT 1 FROM chung_tu c JOIN but_toan b ON b.chung_tu_id = c.id"
                                   " WHERE c.hoa_don_id = h.id AND c.loai_ct = 'PN' AND b.vat_tu_id IS NOT NULL)"
                                   " AND EXISTS (SELECT 1 FROM phieu_kho p WHERE p.hoa_don_id = h.id)"));
      changes.push_back({{"shdon", std::stoll(out.sales.back().so_hd)},
                         {"khhdon", out.sales.back().ky_hieu_hd},
                         {"chieu", "ban_ra"},
                         {"tthai", 6}});
      changes.push_back({{"shdon", std::stoll(out.purchases.back().so_hd)},
                         {"khhdon", out.purchases.back().ky_hieu_hd},
                         {"chieu", "mua_vao"},
                         {"replaced_by", {{"tdlap", "2025-03-28"}, {"scale", 0.5}}}});
    }
    out.scenario = Json{{"changes", changes}}.dump();
    return out;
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
      // Every writer books a sale's revenue on one account, a leaf of the company's chart.
      const std::vector<std::string> revenue_accounts =
          rows("SELECT DISTINCT tk_co FROM but_toan WHERE mst_cty = '" + std::string(mst) + "' AND tk_co LIKE '511%'");
      ASSERT_EQ(revenue_accounts.size(), 1u) << ::testing::PrintToString(revenue_accounts);
      for (const std::string& account : standard_chart_accounts(regime_in_settings(mst))) {
        EXPECT_FALSE(account != revenue_accounts[0] && account.starts_with(revenue_accounts[0]))
            << revenue_accounts[0] << " has the sub-account " << account;
      }
      EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan WHERE mst_cty IN ('" + std::string(mst) +
                      "', '') AND active = 1 AND so_tk LIKE '" + revenue_accounts[0] + "_%'"),
                "0")
          << revenue_accounts[0] << " has a sub-account in the company's chart";
      EXPECT_EQ(journal(mst, "131").no, sales.total) << "receivables";
      EXPECT_EQ(booked_value(mst, "ban_ra"), sales.net);
      EXPECT_EQ(booked_value(mst, "mua_vao"), purchases.net) << "goods bought, each once";
      if (fixed_accounts) {
        EXPECT_EQ(journal(mst, "331").co, purchases.total) << "payables";
        EXPECT_EQ(journal(mst, "156").no, purchases.net) << "goods bought, each once";
      }
      // The stock card receives the goods that went into stock, each once at its value: every good bought when the
      // purchases went to 156, else those the auto-journal did not send to an expense or a prepaid account.
      const std::map<std::string, double> received = received_quantities(mst);
      const std::map<std::string, double> purchased = purchased_quantities(mst);
      if (fixed_accounts) {
        EXPECT_EQ(received, purchased) << "the stock card's receipts";
      } else {
        for (const auto& [ten, so_luong] : received) {
          EXPECT_LE(so_luong, purchased.contains(ten) ? purchased.at(ten) : 0.0) << ten;
        }
      }
      EXPECT_NEAR(std::stod(value("SELECT TOTAL(bt.so_tien) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                                  " WHERE ct.mst_cty = '" +
                                  std::string(mst) + "' AND ct.loai_ct = 'PN' AND bt.vat_tu_id IS NOT NULL")),
                  journal(mst, "156").no - journal(mst, "156").co, 0.01)
          << "the stock cards hold what 156 holds";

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

      // Whichever writer made a voucher, its total is what its lines book.
      EXPECT_EQ(value("SELECT COALESCE(group_concat(c.so_ct || ' ' || c.tong_tien, ', '), '') FROM chung_tu c"
                      " WHERE c.mst_cty = '" +
                      std::string(mst) +
                      "' AND c.tong_tien <> (SELECT TOTAL(b.so_tien) FROM but_toan b WHERE b.chung_tu_id = c.id)"),
                "");

      expect_same(journal_balances(mst), hledger_balances(mst), "balance");
      expect_no_uncounted_invoice_anywhere(mst);
    }
  }

  // No voucher or stock note of an invoice that does not count stands: none was written, or each written before the
  // portal said so is met by its reversal (a voucher typed by hand aside), and what they book nets to nothing.
  void expect_no_uncounted_invoice_anywhere(const std::string& mst) {
    const std::vector<std::string> uncounted = uncounted_invoice_ids(mst);
    ASSERT_FALSE(uncounted.empty());
    std::string ids;
    for (const std::string& id : uncounted) ids += (ids.empty() ? "" : ",") + id;
    EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu c WHERE c.hoa_don_id IN (" + ids +
                    ") AND c.nguon NOT IN ('dao_hoa_don', 'tay')"
                    " AND NOT EXISTS (SELECT 1 FROM chung_tu r WHERE r.chung_tu_goc_id = c.id)"),
              "0")
        << "vouchers standing";
    EXPECT_EQ(rows("SELECT tk, TOTAL(so_tien) FROM (SELECT b.tk_no AS tk, b.so_tien FROM but_toan b JOIN chung_tu c"
                   " ON c.id = b.chung_tu_id WHERE c.hoa_don_id IN (" +
                   ids +
                   ") AND c.nguon <> 'tay'"
                   " UNION ALL SELECT b.tk_co, -b.so_tien FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
                   " WHERE c.hoa_don_id IN (" +
                   ids +
                   ") AND c.nguon <> 'tay') WHERE tk IS NOT NULL GROUP BY tk"
                   " HAVING abs(TOTAL(so_tien)) > 0.001"),
              std::vector<std::string>{})
        << "what they book";
    EXPECT_EQ(rows("SELECT ct.ma_vt, TOTAL(CASE p.loai_phieu WHEN 'NHAP' THEN ct.so_luong ELSE -ct.so_luong END)"
                   " FROM phieu_kho p JOIN chi_tiet_phieu_kho ct ON ct.phieu_kho_id = p.id WHERE p.hoa_don_id IN (" +
                   ids +
                   ") GROUP BY ct.ma_vt HAVING abs(TOTAL(CASE p.loai_phieu WHEN 'NHAP' THEN ct.so_luong"
                   " ELSE -ct.so_luong END)) > 0.001"),
              std::vector<std::string>{})
        << "stock notes";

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
      const XlsxBook book = template_workbook(mst, chieu, out);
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

// After the month is booked by every writer, the portal cancels a booked sale and replaces a booked and received
// purchase of each company, whose books are closed (the first) or locked (the second) from April 1 on; a voucher typed
// by hand names the first company's sale. The second sync reverses what the writers booked for them, dated on the
// portal's day inside the closed period (naming the closing to run again) and on the first day after the locked
// month, names the hand-typed voucher and says how many it reversed; run again, the writers book the replacing purchase
// once and nothing of the others, so every figure is the standing invoices' again, the stock card and the stock notes
// too, and a third sync reverses nothing more.
TEST_F(BookedMonth, ACancelledOrReplacedInvoiceLeavesTheBooksAndItsReplacementIsBookedOnce) {
  book_in_order({kAllWriters.begin(), kAllWriters.end()});
  const std::string writers = "('hoa_don', 'smart_auto_journal', 'batch_multi_mst', 'hoa_don_mua')";
  const PortalChanges changes = booked_invoices_to_change();
  const auto& [sales, purchases, scenario] = changes;
  ASSERT_FALSE(HasFailure());
  std::string changed_ids;
  for (const auto* list : {&sales, &purchases}) {
    for (const Changed& c : *list) changed_ids += (changed_ids.empty() ? "" : ",") + c.id;
  }
  const int expected_reversals = std::stoi(value("SELECT COUNT(*) FROM chung_tu WHERE hoa_don_id IN (" + changed_ids +
                                                 ") AND nguon IN " + writers)) +
                                 std::stoi(value("SELECT COUNT(*) FROM phieu_kho WHERE hoa_don_id IN (" + changed_ids +
                                                 ") AND loai_phieu = 'NHAP'"));
  ASSERT_GE(expected_reversals, 8);

  // A receipt of the first company's sale typed by hand, naming the invoice.
  const Changed& sale = sales[0];
  const std::string buyer = value(
      "SELECT d.id FROM doi_tuong d JOIN hoa_don h ON h.mst_nguoi_mua = d.mst"
      " AND d.mst_cty = h.mst_cty WHERE h.id = " +
      sale.id + " LIMIT 1");
  const Json hand = data(
      "ke_toan_save_chung_tu",
      {{"params",
        {{"mst_cty", sale.mst},
         {"so_ct", "PT-TAY"},
         {"ngay_ct", kMonthTo},
         {"loai_ct", "PT"},
         {"but_toan",
          Json::array(
              {{{"tk_no", "1111"}, {"tk_co", "131"}, {"so_tien", 1000000}, {"doi_tuong_id", std::stoll(buyer)}}})}}}});
  exec("UPDATE chung_tu SET hoa_don_id = " + sale.id + " WHERE id = " + std::to_string(hand["id"].get<int64_t>()));
  // The first company's books are closed up to April 15, the second's April is locked.
  ok("ke_toan_ket_chuyen", {{"mst", kMonthCompanies[0]}, {"tuNgay", "2025-04-01"}, {"denNgay", "2025-04-15"}});
  ok("ke_toan_khoa_so", {{"mst", kMonthCompanies[1]}, {"ky", "2025-04"}, {"khoa", true}});

  download(kMonthFrom, kMonthTo, {}, scenario);
  ASSERT_FALSE(HasFatalFailure());
  int reversed = 0;
  for (const Json& reply : sync_replies()) reversed += reply.value("reversed", 0);
  EXPECT_EQ(reversed, expected_reversals) << "the syncs' replies";
  const std::string hand_note =
      fmt::format("Chứng từ nhập tay PT-TAY ghi sổ HĐ {}/{} đã bị hủy trên cổng thuế", sale.ky_hieu_hd, sale.so_hd);
  EXPECT_THAT(sync_replies()[2].value("reversal_note", ""), ::testing::HasSubstr(hand_note));
  EXPECT_THAT(sync_replies()[2].value("reversal_note", ""),
              ::testing::HasSubstr("kết chuyển ngày 15/04/2025) vừa thay đổi: cần chạy lại kết chuyển"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don WHERE trang_thai = 'Hóa đơn thay thế' AND ngay_hd = '2025-03-28'"),
            "2");

  // Each voucher and note is met by one reversal, dated after the closing or the locked month, naming why.
  for (const auto& [changed, why] : {std::pair{&sales, "đã bị hủy"}, std::pair{&purchases, "đã bị thay thế"}}) {
    for (size_t i = 0; i < changed->size(); ++i) {
      const Changed& c = (*changed)[i];
      SCOPED_TRACE(c.mst + " " + c.so_hd);
      // The first company's April is closed, which leaves it open: the reversal is dated on the portal's day.
      const std::string day = i == 0 ? "2025-04-10" : "2025-05-01";
      const std::string named = fmt::format("%HĐ {}/{} {} trên cổng thuế", c.ky_hieu_hd, c.so_hd, why);
      EXPECT_EQ(
          value("SELECT COUNT(*) FROM chung_tu c JOIN chung_tu r ON r.chung_tu_goc_id = c.id WHERE c.hoa_don_id = " +
                c.id + " AND r.nguon = 'dao_hoa_don' AND r.ngay_ct = '" + day + "' AND r.dien_giai LIKE '" + named +
                "' AND r.loai_ct = c.loai_ct AND r.tong_tien = -c.tong_tien"),
          value("SELECT COUNT(*) FROM chung_tu WHERE hoa_don_id = " + c.id + " AND nguon IN " + writers));
      EXPECT_EQ(value("SELECT COUNT(*) FROM phieu_kho WHERE hoa_don_id = " + c.id +
                      " AND loai_phieu = 'XUAT' AND ngay_phieu = '" + day + "' AND dien_giai LIKE '" + named + "'"),
                value("SELECT COUNT(*) FROM phieu_kho WHERE hoa_don_id = " + c.id + " AND loai_phieu = 'NHAP'"));
    }
  }
  // The voucher typed by hand stands as it was.
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE chung_tu_goc_id = " + std::to_string(hand["id"].get<int64_t>())),
            "0");
  EXPECT_EQ(std::stod(value("SELECT TOTAL(so_tien) FROM but_toan WHERE chung_tu_id = " +
                            std::to_string(hand["id"].get<int64_t>()))),
            1000000.0);

  book_in_order({kAllWriters.begin(), kAllWriters.end()});
  expect_month_booked_right(true);
  const Json again = ok("ke_toan_sinh_but_toan_tu_hoa_don",
                        {{"mst", sale.mst}, {"chieu", "ban_ra"}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
  // Only the sync that reversed them says so; no writer run after it repeats it.
  for (const std::string& reply : booking_replies()) EXPECT_THAT(reply, ::testing::Not(::testing::HasSubstr("đã đảo")));
  EXPECT_THAT(again["message"].get<std::string>(), ::testing::Not(::testing::HasSubstr("đảo")));
  EXPECT_THAT(again["message"].get<std::string>(),
              ::testing::HasSubstr(fmt::format("cần kiểm tra: PT-TAY (HĐ {}/{})", sale.ky_hieu_hd, sale.so_hd)));

  // The stock card and the stock notes of the replaced purchase's goods hold what the standing purchases brought.
  for (const Changed& c : purchases) {
    SCOPED_TRACE(c.mst + " " + c.so_hd);
    const auto bought = purchased_quantities(c.mst);
    for (const std::string& row : rows("SELECT DISTINCT vt.ma_vt || '|' || vt.ten FROM but_toan b JOIN chung_tu ct"
                                       " ON ct.id = b.chung_tu_id JOIN vat_tu_hang_hoa vt ON vt.id = b.vat_tu_id"
                                       " WHERE ct.hoa_don_id = " +
                                       c.id)) {
      const std::vector<std::string> item = fields_of(row);
      ASSERT_EQ(item.size(), 2u);
      const double standing = bought.contains(item[1]) ? bought.at(item[1]) : 0.0;
      const Json card = data("ke_toan_the_kho",
                             {{"mst", c.mst}, {"maVt", item[0]}, {"tuNgay", "2025-01-01"}, {"denNgay", "2025-12-31"}});
      EXPECT_EQ(card["tong_nhap_sl"].get<double>(), standing) << item[1];
      EXPECT_EQ(
          std::stod(value(fmt::format(
              "SELECT TOTAL(CASE p.loai_phieu WHEN 'NHAP' THEN ct.so_luong ELSE -ct.so_luong END) FROM phieu_kho p"
              " JOIN chi_tiet_phieu_kho ct ON ct.phieu_kho_id = p.id WHERE p.mst_cty = '{}' AND ct.ma_vt = '{}'",
              c.mst, item[0]))),
          standing)
          << item[1] << " in the stock notes";
    }
  }

  // The portal says the same again: nothing more is reversed.
  const size_t before = sync_replies().size();
  download(kMonthFrom, kMonthTo, {}, scenario);
  ASSERT_FALSE(HasFatalFailure());
  for (size_t i = before; i < sync_replies().size(); ++i) EXPECT_FALSE(sync_replies()[i].contains("reversed"));
  expect_month_booked_right(true);
}

// The books follow the portal after booking, under either regime. The second company is put on Circular 133 by
// seeding that chart, and the month is booked by every writer; the portal then cancels a booked sale and replaces a
// booked and received purchase of each company; the second sync reverses what the writers booked for them, dated on
// the portal's day, and the writers run again, the depreciation too. Per company every figure of the books is the
// standing invoices' (VAT, revenue, debts, goods, the stock cards), every VAT sheet's totals are the books', the ageing
// of 131 and 331 is each partner's balance at the month's end (the changed invoices still booked) and on the day of the
// reversals, the journal book over both months is the trial balance's turnover, which is hledger's, and no account
// outside the company's regime is posted.
TEST_F(BookedMonth, TheBooksAndEveryReportFollowThePortalAfterBooking) {
  ok("ke_toan_seed_tai_khoan", {{"mst", kMonthCompanies[1]}, {"cheDo", "tt133"}});
  EXPECT_EQ(regime_in_settings(kMonthCompanies[0]), "tt200");
  EXPECT_EQ(regime_in_settings(kMonthCompanies[1]), "tt133");
  const std::vector<Writer> every_writer(kAllWriters.begin(), kAllWriters.end());
  book_in_order(every_writer);
  const PortalChanges changes = booked_invoices_to_change();
  ASSERT_FALSE(HasFailure());
  download(kMonthFrom, kMonthTo, {}, changes.scenario);
  ASSERT_FALSE(HasFatalFailure());
  int reversed = 0;
  for (const Json& reply : sync_replies()) reversed += reply.value("reversed", 0);
  EXPECT_GE(reversed, 8) << "the second sync reversed the bookings of the changed invoices";
  const std::string reversed_on = "2025-04-10";
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE nguon = 'dao_hoa_don' AND ngay_ct <> '" + reversed_on + "'"),
            "0");
  book_in_order(every_writer);
  // And a writer whose accounts differ between the regimes: April's depreciation of an asset.
  for (const char* mst : kMonthCompanies) {
    ok("ke_toan_upsert_tscd",
       {{"params",
         {{"mst_cty", mst}, {"ma_ts", "MAY"}, {"ten", "Máy"}, {"nguyen_gia", 36000000}, {"so_thang_kh", 36}}}});
    ok("ke_toan_tinh_khau_hao", {{"mst", mst}, {"ky", "2025-04"}});
  }
  EXPECT_EQ(journal(kMonthCompanies[1], "6422").no, 1000000.0) << "depreciation under Circular 133";

  expect_month_booked_right(true);
  for (const char* mst : kMonthCompanies) {
    SCOPED_TRACE(mst);
    expect_stock_cards_hold_the_purchases(mst, kMonthFrom, reversed_on);
    expect_vat_sheets_agree(mst);
    for (const std::string& ngay_chot : {std::string(kMonthTo), reversed_on}) expect_ageing_agrees(mst, ngay_chot);
    expect_journal_is_trial_balance(mst, kMonthFrom, "2025-04-30");
    expect_trial_balance_is_hledger(mst, kMonthFrom, "2025-04-30");
    expect_only_accounts_of_its_regime(mst);
  }
}

}  // namespace
}  // namespace sokara::testing
