// Vouchers the books generate: from invoices, by period-end closing and by depreciation of fixed assets.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "book_reports_fixture.h"
#include "support/case_name.h"
#include "support/invoice_seed.h"

namespace sokara::testing {
namespace {

// Drives the commands that turn invoices, period-end balances and fixed assets into vouchers, and
// checks both the JSON reply and the rows left in chung_tu and but_toan. The tests work on the
// books of company 0101000000. Invoice tests seed hoa_don and then generate; the date tests build
// on the same fixture and put a change between posting and comparing; closing tests post entries
// and then close a window; asset tests carry gia_tri_con_lai from one month to the next. Order
// matters inside a test: ids follow insertion order and are expected literally, and a repeated
// call sees what the earlier ones posted.
class InvoiceVouchers : public BookReportsTest {
 protected:
  // Stores an invoice of company 0101000000.
  void invoice(const std::string& chieu, const std::string& ky_hieu, const std::string& so_hd, const std::string& ngay,
               double truoc_thue, double thue) {
    // Both parties are filled in whatever the direction, so a test can tell which one was taken as
    // the counterparty: the seller 0300000000 for mua_vao, the buyer 0400000000 for ban_ra.
    InvoiceRow row = invoice_with_table_defaults();
    row.loai_hd = "01GTKT";
    row.chieu = chieu;
    row.ky_hieu_hd = ky_hieu;
    row.so_hd = so_hd;
    row.ngay_hd = ngay;
    row.mst_nguoi_ban = "0300000000";
    row.ten_nguoi_ban = "Người bán";
    row.mst_nguoi_mua = "0400000000";
    row.ten_nguoi_mua = "Người mua";
    row.tien_truoc_thue = truoc_thue;
    row.tien_thue = thue;
    // Derived, so the three amounts of a seeded invoice agree: 1000000 + 100000 gives the 1100000
    // later expected as the voucher's total.
    row.tong_tien = truoc_thue + thue;
    row.mst_cty = "0101000000";
    seed_invoice(*state->db, row);
  }
  // Returns the reply as raw text, so a test compares the whole envelope, message included. The
  // default window is the year 2024, both ends given as dates.
  std::string generate(const std::string& chieu, const std::string& tu = "2024-01-01",
                       const std::string& den = "2024-12-31") {
    return call("ke_toan_sinh_but_toan_tu_hoa_don",
                Json{{"mst", "0101000000"}, {"chieu", chieu}, {"tuNgay", tu}, {"denNgay", den}}.dump());
  }
  // Lines come in the order they were written, across all vouchers. The inner join starts from
  // but_toan, so a voucher without lines leaves no trace here and has to be checked through the
  // counts in the reply or chung_tu itself.
  std::vector<std::string> lines() {
    return rows(
        "SELECT ct.so_ct, bt.tk_no, bt.tk_co, bt.so_tien, bt.dien_giai FROM but_toan bt JOIN chung_tu ct"
        " ON ct.id = bt.chung_tu_id ORDER BY bt.id");
  }
};

// Both directions use the invoice number 0000123 on purpose: the prefixes MH and BH keep the two
// vouchers apart, while hoa_don_id ties each to its own invoice.
TEST_F(InvoiceVouchers, EachInvoiceBecomesAVoucherOnTheFixedAccountsOfItsDirection) {
  invoice("mua_vao", "1C24TAA", "0000123", "2024-03-05", 1000000, 100000);
  invoice("ban_ra", "1C24TBB", "0000123", "2024-03-06", 2000000, 160000);
  invoice("mua_vao", "1C24TAA", "0000124", "2025-01-01", 5, 0);  // outside the window
  // Two purchase invoices are stored but one is scanned: the other is dated the day after the
  // window ends, so the date filter drops it before it is counted.
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":1,"scanned":1})"));
  EXPECT_EQ(generate("ban_ra"), success(R"({"created":1,"scanned":1})"));
  // The hoa_don_id values 1 and 2 are the ids the invoices got by being seeded in that order;
  // seeding another invoice before them would shift both. The totals include tax: 2000000 + 160000
  // = 2160000.
  EXPECT_EQ(
      rows("SELECT mst_cty, so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien, khoa FROM chung_tu"),
      (std::vector<std::string>{
          "0101000000|MH0000123|2024-03-05|MH|Mua hàng/dịch vụ HĐ 0000123|hoa_don|1|1100000.0|0",
          "0101000000|BH0000123|2024-03-06|BH|Doanh thu bán hàng HĐ 0000123|hoa_don|2|2160000.0|0"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"MH0000123|156|331|1000000.0|Giá trị hàng/dịch vụ chưa thuế",
                                               "MH0000123|1331|331|100000.0|Thuế GTGT đầu vào",
                                               "BH0000123|131|5111|2000000.0|Doanh thu chưa thuế",
                                               "BH0000123|131|33311|160000.0|Thuế GTGT đầu ra"}));
  // The lines on the partner's account name the invoice's counterparty, added to the catalogue from the invoice.
  EXPECT_EQ(rows("SELECT bt.tk_no || '/' || bt.tk_co, COALESCE(dt.mst, '-') FROM but_toan bt"
                 " LEFT JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id ORDER BY bt.id"),
            (std::vector<std::string>{"156/331|0300000000", "1331/331|0300000000", "131/5111|0400000000",
                                      "131/33311|0400000000"}));
  // A purchase adds its seller as NCC and a sale adds its buyer as KH, each with the tax number as
  // its code. The rows are in id order, so the purchases have to be generated before the sales for
  // this list to hold.
  EXPECT_EQ(rows("SELECT mst_cty, ma_dt, ten, mst, loai, active FROM doi_tuong ORDER BY id"),
            (std::vector<std::string>{"0101000000|0300000000|Người bán|0300000000|NCC|1",
                                      "0101000000|0400000000|Người mua|0400000000|KH|1"}));
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":0,"scanned":0})")) << "posted invoices are not selected again";
  EXPECT_EQ(generate("ca_hai"), success(R"({"created":0,"scanned":0})"));
}

// `created` counts vouchers, not lines, and `scanned` counts the invoices selected, so the two
// differ when an invoice is selected but cannot be given a voucher.
TEST_F(InvoiceVouchers, SmallAndNegativeAmountsAndRepeatedNumbers) {
  invoice("mua_vao", "A", "1", "2024-01-10", 500, 0);     // no VAT: one line
  invoice("mua_vao", "A", "2", "2024-01-10", 0, 0);       // a voucher without lines, still counted
  invoice("mua_vao", "A", "3", "2024-01-10", 0.0009, 0);  // less than a thousandth of a đồng: no line
  invoice("mua_vao", "A", "4", "2024-01-10", -200, -20);  // an adjusting invoice keeps its signs
  invoice("mua_vao", "B", "1", "2024-01-11", 900, 90);    // another series, the same number as the first
  // Five are scanned and A/1 to A/4 get vouchers. B/1 would also be numbered MH1, which A/1
  // already holds, so it is passed over without failing the call.
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":4,"scanned":5})"));
  // MH2 and MH3 exist but have no lines, so they do not show. The cut-off is on the size of the
  // amount, not its sign: -200 and -20 are booked as they are, while 0.0009 counts as nothing.
  EXPECT_EQ(lines(), (std::vector<std::string>{"MH1|156|331|500.0|Giá trị hàng/dịch vụ chưa thuế",
                                               "MH4|156|331|-200.0|Giá trị hàng/dịch vụ chưa thuế",
                                               "MH4|1331|331|-20.0|Thuế GTGT đầu vào"}));
  // Being passed over leaves no mark on the invoice, so the next call selects B/1 again and meets
  // the same taken number.
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":0,"scanned":1})")) << "the second number 1 stays unposted";
}

// An amount the books cannot hold (a fraction of a đồng) keeps its invoice out of the books, named, so no whole-đồng
// total of the filing differs from the books; every other invoice of the call is booked.
TEST_F(InvoiceVouchers, AFractionOfADongKeepsItsInvoiceOutNamedAndTheOthersAreBooked) {
  // A/1 and A/4 stand on either side of the two odd invoices, to show that a refusal neither stops
  // the loop nor undoes what was booked before it. A/2 has a whole value and only its tax is off,
  // yet the whole invoice stays out. Its 0.001 is already an amount to refuse, where 0.0009 in the
  // test above was treated as none.
  invoice("mua_vao", "A", "1", "2024-01-10", 500, 50);
  invoice("mua_vao", "A", "2", "2024-01-11", 1250000, 0.001);
  invoice("mua_vao", "A", "3", "2024-01-12", 1000000.4, 100000);
  invoice("mua_vao", "A", "4", "2024-01-13", 700, 70);
  // The call still answers success: refused invoices count as scanned, not as created, and are
  // reported in the message, one entry each in invoice order, joined by "; ".
  EXPECT_EQ(generate("mua_vao"),
            R"({"success":true,"data":{"created":2,"scanned":4},"error":null,"message":")"
            "HĐ A/2: tiền thuế 0.001 không phải số đồng chẵn, chưa ghi sổ — hãy ghi sổ hóa đơn này bằng tay; "
            "HĐ A/3: tiền hàng 1000000.4 không phải số đồng chẵn, chưa ghi sổ — hãy ghi sổ hóa đơn này bằng tay\"}");
  EXPECT_EQ(rows("SELECT so_ct FROM chung_tu ORDER BY id"), (std::vector<std::string>{"MH1", "MH4"}));
  // Two lines each for MH1 and MH4, value and tax; nothing of the refused invoices, not even their
  // whole amounts.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "4");
}

// An invoice leaves the selection once its amounts are booked, by whatever voucher refers to it;
// one in a locked month stays selected and is tried again on each call.
TEST_F(InvoiceVouchers, LockedPeriodsAndVouchersThatReferToTheInvoiceAlready) {
  invoice("mua_vao", "A", "1", "2024-02-10", 100, 10);
  invoice("mua_vao", "A", "2", "2024-03-10", 100, 10);
  invoice("mua_vao", "A", "3", "2024-03-11", 100, 10);
  // Invoice 3 booked whole by hand (its value and its VAT); invoice 2 only in part: it gets what it lacks.
  voucher("TAY1", "2024-03-11",
          Json::array({{{"tk_no", "6422"}, {"tk_co", "111"}, {"so_tien", 100}},
                       {{"tk_no", "1331"}, {"tk_co", "111"}, {"so_tien", 10}}}));
  // Covers the tax of invoice 2 but not its value of 100, which is the part the generator still
  // has to book.
  voucher("TAY2", "2024-03-10", Json::array({{{"tk_no", "1331"}, {"tk_co", "111"}, {"so_tien", 10}}}));
  // The ids 3 and 2 rest on the seeding order above. Setting hoa_don_id is what links a voucher
  // entered by hand to an invoice; without it the generator would book both invoices in full.
  exec("UPDATE chung_tu SET hoa_don_id = 3 WHERE so_ct = 'TAY1'");
  exec("UPDATE chung_tu SET hoa_don_id = 2 WHERE so_ct = 'TAY2'");
  lock("2024-02");
  // Invoice 3 is fully booked and not scanned. Invoices 1 and 2 are scanned, and 2 gets a voucher;
  // invoice 1 falls in the locked February and is left.
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":1,"scanned":2})"));
  // Still one scanned: the February invoice. A lock makes the call skip it, not fail.
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":0,"scanned":1})"));
  lock("2024-02", false);
  // With February open again the same invoice is posted, which is why MH1 comes after MH2 in the
  // id order checked next.
  EXPECT_EQ(generate("mua_vao"), success(R"({"created":1,"scanned":1})"));
  EXPECT_EQ(rows("SELECT so_ct FROM chung_tu ORDER BY id"), (std::vector<std::string>{"TAY1", "TAY2", "MH2", "MH1"}));
  EXPECT_EQ(rows("SELECT tk_no || '/' || tk_co || '|' || so_tien FROM but_toan bt JOIN chung_tu ct"
                 " ON ct.id = bt.chung_tu_id WHERE ct.so_ct = 'MH2'"),
            std::vector<std::string>{"156/331|100.0"})
      << "the VAT booked by hand is not booked again";
}

// One call is one transaction: the trigger aborts the insert of MH5, and vouchers and lines
// written earlier in the same call have to go with it.
TEST_F(InvoiceVouchers, AFailureLeavesNothingOfTheCall) {
  for (int i = 1; i <= 5; ++i) invoice("mua_vao", "A", std::to_string(i), "2024-01-10", 100, 10);
  exec(
      "CREATE TRIGGER refuse_fifth BEFORE INSERT ON chung_tu WHEN NEW.so_ct = 'MH5'"
      " BEGIN SELECT RAISE(ABORT, 'ổ đĩa đầy'); END");
  EXPECT_EQ(generate("mua_vao"), "rejected: ổ đĩa đầy");
  // The two counts are joined as text, so "00" reads as no vouchers and no lines.
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu") + value("SELECT COUNT(*) FROM but_toan"), "00");
}

// The general ledger reads a month through each line's copy of its voucher's date: whatever changes a voucher's date
// or a line's voucher, on vouchers posted from invoices, the copy is the voucher's date as stored, and the ledger of
// each account is the plain join of lines and vouchers, filtered and ordered by the voucher's own date.
struct LedgerDateCase {
  // Serves as the printed form of the parameter and, through case_name, as the last part of the
  // test's name, so it has to differ between cases.
  std::string name;
  // Run after the seed and before the checks. The elaborated `class LedgerDates` declares the
  // fixture in place, since the fixture is defined further down and itself needs this struct as
  // its parameter type.
  std::function<void(class LedgerDates&)> change;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const LedgerDateCase& c, std::ostream* os) { *os << c.name; }

// The helpers are made public because the changes are lambdas outside the class: they get the
// fixture by reference and could not reach protected members of its bases.
class LedgerDates : public InvoiceVouchers, public ::testing::WithParamInterface<LedgerDateCase> {
 public:
  using InvoiceVouchers::exec;
  using InvoiceVouchers::ok;
  using InvoiceVouchers::value;

  // Invoices of March and April in both directions, posted as vouchers by the books themselves.
  void seed() {
    // The dates sit on the month edges, 31 March against 1 April and 30 April, so a line filed
    // under the wrong month shows up in one of the ranges. The changes refer to the resulting
    // vouchers by number, MH0000123 to MH0000125 and BH0000123 to BH0000124, so renumbering here
    // means editing them too.
    invoice("mua_vao", "1C24TAA", "0000123", "2024-03-05", 1000000, 100000);
    invoice("mua_vao", "1C24TAA", "0000124", "2024-03-31", 300000, 30000);
    invoice("mua_vao", "1C24TAA", "0000125", "2024-04-01", 700000, 70000);
    invoice("ban_ra", "1C24TBB", "0000123", "2024-03-06", 2000000, 160000);
    invoice("ban_ra", "1C24TBB", "0000124", "2024-04-30", 500000, 40000);
    ASSERT_EQ(generate("mua_vao"), success(R"({"created":3,"scanned":3})"));
    ASSERT_EQ(generate("ban_ra"), success(R"({"created":2,"scanned":2})"));
  }
  // Gives the id as text, ready to be spliced into SQL; the cases that send it in JSON convert it
  // to a number first.
  std::string voucher_id(const std::string& so_ct) {
    return value("SELECT id FROM chung_tu WHERE so_ct = '" + so_ct + "'");
  }

  // The ledger's rows as the command answers them, and as the plain join gives them.
  std::vector<std::string> ledger(const std::string& tk, const std::string& tu, const std::string& den) {
    // Asks for the account through the same command the application uses, so the reading path
    // under test is the real one and not a query of the test's own.
    const Json reply =
        ok("ke_toan_so_cai", Json{{"mst", "0101000000"}, {"taiKhoan", tk}, {"tuNgay", tu}, {"denNgay", den}}.dump());
    std::vector<std::string> out;
    for (const Json& row : reply["data"]["items"]) {
      // Amounts go through std::to_string, which prints six decimals, and plain_ledger does the
      // same, so rows can be compared as text. The text field has to be a string: a row with
      // neither a line text nor a voucher text would throw here.
      out.push_back(row["ngay_ct"].get<std::string>() + "|" + row["so_ct"].get<std::string>() + "|" +
                    std::to_string(row["phat_sinh_no"].get<double>()) + "|" +
                    std::to_string(row["phat_sinh_co"].get<double>()) + "|" + row["dien_giai"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> plain_ledger(const std::string& tk, const std::string& tu, const std::string& den) {
    std::vector<std::string> out;
    // Filters on the voucher's own date and never on the line's copy, which makes it the reference
    // for the ledger. Accounts are matched exactly; that is enough because none of the accounts
    // the test asks for begins another, and no line uses an account below one of them.
    for (const std::string& row :
         rows("SELECT ct.ngay_ct || '|' || ct.so_ct, CASE WHEN bt.tk_no = '" + tk +
              "' THEN bt.so_tien ELSE 0 END,"
              " CASE WHEN bt.tk_no = '" +
              tk +
              "' THEN 0 ELSE bt.so_tien END, COALESCE(bt.dien_giai, ct.dien_giai)"
              " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE bt.mst_cty = '0101000000'"
              " AND (bt.tk_no = '" +
              tk + "' OR bt.tk_co = '" + tk + "') AND ct.ngay_ct >= '" + tu + "' AND ct.ngay_ct <= '" + den +
              "' ORDER BY ct.ngay_ct, ct.id, bt.id")) {
      // "date|number|debit|credit|text": the amounts as the command's rows print them.
      const auto third = row.find('|', row.find('|') + 1);
      // Each position is the bar in front of the field it is named after. In
      // "2024-03-05|MH0000123|1000000.0|0|text" they are 20, 30 and 32.
      const auto fourth = row.find('|', third + 1);
      const auto fifth = row.find('|', fourth + 1);
      // Turns "1000000.0" and "0" into "1000000.000000" and "0.000000", the form ledger() gives.
      // The tail is taken from the last bar found, so the text is kept whole even if it holds bars
      // itself.
      out.push_back(row.substr(0, third) + "|" + std::to_string(std::stod(row.substr(third + 1, fourth - third - 1))) +
                    "|" + std::to_string(std::stod(row.substr(fourth + 1, fifth - fourth - 1))) + row.substr(fifth));
    }
    return out;
  }
};

// Two checks for each change: the stored copy is right on every line, and the ledger built on it
// agrees with the join. The first would catch a stale copy that happens to fall in the same range.
TEST_P(LedgerDates, EachLineCarriesItsVouchersDateAndTheLedgerIsThePlainJoin) {
  seed();
  GetParam().change(*this);
  // quote() keeps the type visible, so the number 20240331 and the text '20240331' count as
  // different. It also turns a missing date into the text NULL: a line whose voucher does not
  // exist, like the one on 501 in the last case, passes only if its copy is null as well.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan b LEFT JOIN chung_tu c ON c.id = b.chung_tu_id"
                  " WHERE quote(b.ngay_chung_tu) IS NOT quote(c.ngay_ct)"),
            "0");
  // These are the accounts that posting from invoices writes to in both directions, each read over
  // either month, the whole year and a single day.
  for (const char* tk : {"156", "1331", "331", "131", "5111", "33311"}) {
    for (const auto& [tu, den] : {std::pair{"2024-03-01", "2024-03-31"}, std::pair{"2024-04-01", "2024-04-30"},
                                  std::pair{"2024-01-01", "2024-12-31"}, std::pair{"2024-03-06", "2024-03-06"}}) {
      EXPECT_EQ(ledger(tk, tu, den), plain_ledger(tk, tu, den)) << tk << " " << tu << ".." << den;
    }
  }
  // Two empty ledgers would compare equal above; this makes sure there was something to compare
  // after the change.
  EXPECT_NE(plain_ledger("331", "2024-01-01", "2024-12-31"), std::vector<std::string>{});
}

// The case names hold spaces, commas and apostrophes, which GoogleTest does not accept in a test
// name, hence case_name as the name generator.
INSTANTIATE_TEST_SUITE_P(
    Changes, LedgerDates,
    ::testing::Values(
        LedgerDateCase{"posted from invoices", [](LedgerDates&) {}},
        LedgerDateCase{"a voucher's date edited through the books",
                       [](LedgerDates& t) {
                         // The date goes from 5 March to 2 April under the same id and number, and
                         // one line is sent where two were posted, so both the voucher and its
                         // lines change in a single save.
                         const Json line{{"tk_no", "156"}, {"tk_co", "331"}, {"so_tien", 1000000}};
                         EXPECT_EQ(t.ok("ke_toan_save_chung_tu", Json{{"params",
                                                                       {{"mst_cty", "0101000000"},
                                                                        {"id", std::stoll(t.voucher_id("MH0000123"))},
                                                                        {"so_ct", "MH0000123"},
                                                                        {"ngay_ct", "2024-04-02"},
                                                                        {"loai_ct", "MH"},
                                                                        {"dien_giai", "Mua hàng, ngày sửa"},
                                                                        {"but_toan", Json::array({line})}}}}
                                                                     .dump())["success"],
                                   true);
                       }},
        LedgerDateCase{"voucher dates changed directly, one to a number",
                       [](LedgerDates& t) {
                         // The first update carries a sale from March into April. The second puts
                         // a purchase outside all the ranges: a number sorts before any text, and
                         // the digits as text sort after "2024-12-31", because "0" comes after
                         // "-".
                         t.exec(
                             "UPDATE chung_tu SET ngay_ct = '2024-04-15' WHERE so_ct = 'BH0000123';"
                             "UPDATE chung_tu SET ngay_ct = 20240331 WHERE so_ct = 'MH0000124'");
                       }},
        LedgerDateCase{"lines moved to a voucher of another month",
                       [](LedgerDates& t) {
                         // Moves the tax line alone, from a voucher of 5 March to one of 1 April.
                         // The value line stays behind, so the copied date has to follow the
                         // line's own voucher and not its former siblings.
                         t.exec("UPDATE but_toan SET chung_tu_id = " + t.voucher_id("MH0000125") +
                                " WHERE tk_no = '1331' AND chung_tu_id = " + t.voucher_id("MH0000123"));
                       }},
        LedgerDateCase{
            "a voucher deleted through the books",
            [](LedgerDates& t) {
              // BH0000123 is the one sale in March, so after this the March ledgers of 131, 5111
              // and 33311 have to be empty.
              EXPECT_EQ(
                  t.ok("ke_toan_delete_chung_tu",
                       Json{{"mst", "0101000000"}, {"id", std::stoll(t.voucher_id("BH0000123"))}}.dump())["success"],
                  true);
            }},
        LedgerDateCase{"a voucher's id changed, its lines written again after",
                       [](LedgerDates& t) {
                         const std::string id = t.voucher_id("MH0000124");
                         // The lines go first, so none refers to the old id while it changes. The
                         // line written back has no text, so the ledger falls back to the
                         // voucher's, and it must pick up the date of voucher 900.
                         t.exec("DELETE FROM but_toan WHERE chung_tu_id = " + id +
                                ";"
                                "UPDATE chung_tu SET id = 900 WHERE id = " +
                                id +
                                ";"
                                "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien) VALUES"
                                " ('0101000000', 900, '156', '331', 300000)");
                       }},
        LedgerDateCase{"lines written before their voucher, without foreign keys",
                       [](LedgerDates& t) {
                         // By hand: the voucher writer never writes lines before their voucher.
                         t.exec(
                             "PRAGMA foreign_keys = OFF;"
                             "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai) VALUES"
                             " ('0101000000', 500, '156', '331', 11, 'a'), ('0101000000', 501, '131', '511', 12, 'b');"
                             "DELETE FROM chung_tu WHERE so_ct = 'BH0000124';"
                             "INSERT INTO chung_tu (id, mst_cty, so_ct, ngay_ct, loai_ct) VALUES"
                             " (500, '0101000000', 'PKT9', '2024-03-20', 'PKT');"
                             "PRAGMA foreign_keys = ON;");
                       }}),
    [](const auto& info) { return testing::case_name(info.param.name); });

class Closing : public BookReportsTest {
 protected:
  // The closing voucher is numbered and dated by the end of the window: an end of 2024-12-31 gives
  // KC20241231. The start only decides which lines are summed.
  std::string close(const std::string& tu, const std::string& den) {
    return call("ke_toan_ket_chuyen", Json{{"mst", "0101000000"}, {"tuNgay", tu}, {"denNgay", den}}.dump());
  }
  std::vector<std::string> closing_lines(const std::string& so_ct) {
    return rows(
        "SELECT bt.tk_no, bt.tk_co, bt.so_tien, bt.dien_giai FROM but_toan bt JOIN chung_tu ct"
        " ON ct.id = bt.chung_tu_id WHERE ct.so_ct = '" +
        so_ct + "' ORDER BY bt.id");
  }
};

// Revenue is debited and expenses are credited against 911, one line for each account with a
// balance. The voucher's total is the sum of its lines, 1000000 + 600000, not the profit.
TEST_F(Closing, ClosesRevenueAndExpensesInto911Once) {
  post("BH1", "2024-05-01", "131", "511", 1000000);
  post("XK1", "2024-05-02", "632", "156", 600000);
  EXPECT_EQ(close("2024-01-01", "2024-12-31"), success(R"({"created":1,"so_but_toan":2})"));
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien, khoa FROM chung_tu"
                 " WHERE nguon = 'ket_chuyen'"),
            std::vector<std::string>{"KC20241231|2024-12-31|PKT|Kết chuyển xác định KQKD|ket_chuyen|NULL|1600000.0|0"});
  EXPECT_EQ(closing_lines("KC20241231"), (std::vector<std::string>{"511|911|1000000.0|Kết chuyển doanh thu",
                                                                   "911|632|600000.0|Kết chuyển chi phí"}));
  // Another start but the same end, hence the same number KC20241231, and that is refused. The
  // count of 3 is the two entries and the one closing.
  EXPECT_EQ(close("2024-12-01", "2024-12-31"), failure("Đã kết chuyển cho kỳ này"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "3");
}

// Each entry below is one rule of the selection, so adding one means working out the lines and the
// total again.
TEST_F(Closing, EveryAccountAtOrBelowTheListedOnesAboveAThousandthWithTheirSigns) {
  // A level-3 account the company opened below 6422.
  ok("ke_toan_upsert_tai_khoan",
     Json{{"params", {{"mst", "0101000000"}, {"so_tk", "64221"}, {"ten_tk", "Xăng xe"}}}}.dump());
  // Closed apart from 511: balances are taken for each account as written and are not rolled up
  // into the parent.
  post("A", "2024-01-05", "131", "5111", 700);  // a sub-account is closed on its own line
  // Not above a thousandth: stored by hand, as books kept before the writer refused fractions of a đồng.
  stored("B", "2024-01-06", Json::parse(R"([{"tk_no":"111","tk_co":"515","so_tien":0.001}])"));
  post("D", "2024-01-08", "511", "131", 50);  // revenue with a debit balance
  post("E", "2024-01-09", "821", "333", 30);
  post("F", "2024-01-10", "642", "111", 10);
  post("G", "2024-01-11", "111", "642", 10);  // balanced out
  post("I", "2024-01-12", "6421", "111", 25);
  post("J", "2024-01-13", "64221", "111", 5);  // any depth below a listed account
  post("K", "2024-01-14", "5211", "131", 4);   // deductions go into 511 first; accounts of other groups stay open
  stored("L", "2024-01-15", Json::parse(R"([{"tk_no":"112","tk_co":"51","so_tien":3}])"));  // 51: older books
  post("M", "2024-01-16", "6271", "111", 2);
  // Six lines: 511 against 5211, then 511, 5111, 6421, 64221 and 821 against 911. Left out are 515
  // with 0.001, 642 with 10 - 10 = 0, and 51 and 6271, which are not among the accounts closed.
  EXPECT_EQ(close("2024-01-01", "2024-01-31"), success(R"({"created":1,"so_but_toan":6})"));
  // 511 starts at -50 from the debit in D; taking over the 4 of 5211 brings it to -54, and that is
  // closed with its sign rather than by swapping the accounts.
  EXPECT_EQ(closing_lines("KC20240131"),
            (std::vector<std::string>{"511|5211|4.0|Kết chuyển các khoản giảm trừ doanh thu",
                                      "511|911|-54.0|Kết chuyển doanh thu", "5111|911|700.0|Kết chuyển doanh thu",
                                      "911|6421|25.0|Kết chuyển chi phí", "911|64221|5.0|Kết chuyển chi phí",
                                      "911|821|30.0|Kết chuyển chi phí"}));
  // The signed sum of the lines: 4 - 54 + 700 + 25 + 5 + 30 = 710.
  EXPECT_EQ(value("SELECT tong_tien FROM chung_tu WHERE so_ct = 'KC20240131'"), "710.0");
  // A yearly closing sees January closed by its own lines and closes only what came later.
  post("H", "2024-02-01", "131", "511", 400);
  EXPECT_EQ(close("2024-01-01", "2024-12-31"), success(R"({"created":1,"so_but_toan":1})"));
  EXPECT_EQ(closing_lines("KC20241231"), std::vector<std::string>{"511|911|400.0|Kết chuyển doanh thu"});
  // A balance of a fraction of a đồng, left by books kept before the writer refused them, cannot be closed: the
  // closing names the account and the voucher that holds the fraction, and writes nothing.
  stored("C", "2024-03-07", Json::parse(R"([{"tk_no":"111","tk_co":"711","so_tien":0.0011}])"));
  // 0.0011 is just above the thousandth at which 0.001 was ignored in January, so this balance has
  // to be closed and cannot be, being no whole amount.
  EXPECT_EQ(close("2024-03-01", "2024-03-31"),
            failure("Không kết chuyển được: tài khoản 711 có số dư 0.0011 không phải số đồng chẵn do chứng từ C ngày"
                    " 07/03/2024 ghi số tiền lẻ — hãy sửa các chứng từ này (số đồng chẵn) rồi kết chuyển lại"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE so_ct = 'KC20240331'"), "0");
  // Nothing to close still marks the period end.
  EXPECT_EQ(close("2025-03-01", "2025-03-31"), success(R"({"created":1,"so_but_toan":0})"));
  // A window whose start lies after its end holds no lines; it is still closed, with a voucher on
  // its end date.
  EXPECT_EQ(close("2025-12-31", "2025-04-01"), success(R"({"created":1,"so_but_toan":0})"));
}

// The first closing ends on 30 June inside the locked quarter and is refused. The second ends on
// 31 July, which is open, and goes through although its window covers the locked quarter and the
// locked January that holds the revenue.
TEST_F(Closing, OnlyTheClosingDateIsCheckedForLocks) {
  post("A", "2024-01-05", "131", "511", 700);
  lock("2024-Q2");
  EXPECT_EQ(close("2024-01-01", "2024-06-30"), failure("Kỳ đã khóa"));
  lock("2024-01");
  EXPECT_EQ(close("2024-01-01", "2024-07-31"), success(R"({"created":1,"so_but_toan":1})"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE so_ct = 'KC20240630'"), "0");
}

// The trigger lets the lines for 511 and 632 be written and stops the one for 642, so the abort
// comes when the voucher and part of its lines are already there.
TEST_F(Closing, AFailingLineLeavesNeitherVoucherNorLines) {
  post("A", "2024-01-05", "131", "511", 700);
  post("B", "2024-01-06", "632", "156", 300);
  post("C", "2024-01-07", "642", "111", 100);
  exec(
      "CREATE TRIGGER refuse_third BEFORE INSERT ON but_toan WHEN NEW.tk_co = '642'"
      " BEGIN SELECT RAISE(ABORT, 'ổ đĩa đầy'); END");
  EXPECT_EQ(close("2024-01-01", "2024-01-31"), "rejected: ổ đĩa đầy");
  // "33" is three vouchers and three lines, those posted by hand before the closing.
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu") + value("SELECT COUNT(*) FROM but_toan"), "33");
}

class FixedAssets : public BookReportsTest {
 protected:
  std::string upsert(const Json& params) { return call("ke_toan_upsert_tscd", Json{{"params", params}}.dump()); }
  std::string list() { return call("ke_toan_list_tscd", R"({"mst":"0101000000"})"); }
  std::string depreciate(const std::string& ky) {
    return call("ke_toan_tinh_khau_hao", Json{{"mst", "0101000000"}, {"ky", ky}}.dump());
  }
  // Sends no accounts and no date of use, so the asset takes the defaults that the register test
  // lists: 211, 214 and 642, with a null date.
  void asset(const std::string& ma_ts, double nguyen_gia, int so_thang) {
    EXPECT_EQ(upsert({{"mst_cty", "0101000000"},
                      {"ma_ts", ma_ts},
                      {"ten", "Tài sản " + ma_ts},
                      {"nguyen_gia", nguyen_gia},
                      {"so_thang_kh", so_thang}}),
              success(R"({"ma_ts":")" + ma_ts + R"("})"));
  }
  // Compared as text: a value used up in full reads "0.0", while any fraction left over would read
  // differently.
  std::string remaining(const std::string& ma_ts) {
    return value("SELECT gia_tri_con_lai FROM tai_san_co_dinh WHERE ma_ts = '" + ma_ts + "'");
  }
};

TEST_F(FixedAssets, TheRegisterKeepsTheRemainingValueAcrossUpdatesAndDeletes) {
  asset("XE01", 600000000, 72);
  // The empty tk_kh is stored as sent and does not fall back to 214; a default is for a field that
  // is absent.
  EXPECT_EQ(upsert({{"mst_cty", "0101000000"},
                    {"ma_ts", "MAY01"},
                    {"ten", "Máy in"},
                    {"nguyen_gia", 12000000},
                    {"so_thang_kh", 24},
                    {"ngay_su_dung", "2024-01-15"},
                    {"tk_ts", "213"},
                    {"tk_kh", ""},
                    {"tk_chi_phi", "641"}}),
            success(R"({"ma_ts":"MAY01"})"));
  // Stands for depreciation already booked, so the saves that follow can show whether they reset
  // the remaining value to the cost.
  exec("UPDATE tai_san_co_dinh SET gia_tri_con_lai = 500000000 WHERE ma_ts = 'XE01'");
  asset("XE01", 700000000, 60);  // a new cost leaves the remaining value as it was
  // The day an asset came into use is listed as saved, null when none was given.
  EXPECT_EQ(list(),
            success(R"([{"gia_tri_con_lai":12000000.0,"id":2,"ma_ts":"MAY01","nguyen_gia":12000000.0,)"
                    R"("ngay_su_dung":"2024-01-15",)"
                    R"("so_thang_kh":24,"ten":"Máy in","tk_chi_phi":"641","tk_kh":"","tk_ts":"213"},)"
                    R"({"gia_tri_con_lai":500000000.0,"id":1,"ma_ts":"XE01","nguyen_gia":700000000.0,)"
                    R"("ngay_su_dung":null,)"
                    R"("so_thang_kh":60,"ten":"Tài sản XE01","tk_chi_phi":"642","tk_kh":"214","tk_ts":"211"}])"));
  // Deleting takes the asset off the list but does not lose its remaining value, as saving the
  // same code again shows below.
  EXPECT_EQ(call("ke_toan_delete_tscd", R"({"mst":"0101000000","maTs":"XE01"})"), success(R"({"ma_ts":"XE01"})"));
  EXPECT_EQ(call("ke_toan_delete_tscd", R"({"mst":"0101000000","maTs":"KHONGCO"})"),
            failure("Không tìm thấy tài sản cố định để xóa: KHONGCO"));
  EXPECT_EQ(Json::parse(list())["data"].size(), 1u);
  asset("XE01", 700000000, 60);  // back, with the value it had
  EXPECT_EQ(remaining("XE01"), "500000000.0");
  EXPECT_EQ(value("SELECT ngay_su_dung IS NULL FROM tai_san_co_dinh WHERE ma_ts = 'XE01'"), "1");
}

// A month's share of the cost is 1000000 / 12, about 83333, but 50000 is left, so 50000 is booked
// and the asset ends at exactly 0.
TEST_F(FixedAssets, AMonthBooksTheStraightLineCappedAtWhatRemainsOnce) {
  asset("TS1", 1000000, 12);
  exec("UPDATE tai_san_co_dinh SET gia_tri_con_lai = 50000");
  EXPECT_EQ(depreciate("2024-03"), success(R"({"created":1,"tong_khau_hao":50000.0})"));
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien FROM chung_tu"),
            std::vector<std::string>{"KH202403|2024-03-28|PKT|Khấu hao TSCĐ kỳ 03/2024|khau_hao|NULL|50000.0"});
  EXPECT_EQ(rows("SELECT tk_no, tk_co, so_tien, dien_giai FROM but_toan"),
            std::vector<std::string>{"642|214|50000.0|Khấu hao kỳ 03/2024"});
  EXPECT_EQ(remaining("TS1"), "0.0");
  // A month is booked once, recognised by its voucher KH202403. April fails for a different
  // reason: no asset has anything left.
  EXPECT_EQ(depreciate("2024-03"), failure("Kỳ 03/2024 đã được trích khấu hao trước đó (Số chứng từ: KH202403)"));
  EXPECT_EQ(depreciate("2024-04"), failure("Không có tài sản cố định nào còn giá trị cần trích khấu hao trong kỳ"));
  // "11" is one voucher and one line, so neither refused call wrote anything.
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu") + value("SELECT COUNT(*) FROM but_toan"), "11");
}

TEST_F(FixedAssets, LivesOfThreeOneAndNoMonthsAndAssetsWithoutCost) {
  asset("A3", 1000000, 3);
  asset("B0", 400, 0);  // the whole cost at once
  // 333333 for A3 plus the whole 400 of B0, whose life of 0 months would otherwise mean dividing
  // by zero.
  EXPECT_EQ(depreciate("2024-01"), success(R"({"created":1,"tong_khau_hao":333733.0})"));
  // The running total follows the thirds of 1000000 rounded to whole đồng: 333333, then 666667,
  // then 1000000. That makes the second month 333334 and the others 333333.
  depreciate("2024-02");
  depreciate("2024-03");
  // Whole đồng, the fraction carried: the three months add up to the cost and leave nothing behind.
  EXPECT_EQ(rows("SELECT ct.so_ct, bt.tk_no, bt.so_tien FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                 " ORDER BY bt.id"),
            (std::vector<std::string>{"KH202401|642|333333.0", "KH202401|642|400.0", "KH202402|642|333334.0",
                                      "KH202403|642|333333.0"}));
  EXPECT_EQ(remaining("A3"), "0.0");
  EXPECT_EQ(remaining("B0"), "0.0");
  EXPECT_EQ(depreciate("2024-04"), failure("Không có tài sản cố định nào còn giá trị cần trích khấu hao trong kỳ"));
  asset("Z0", 0, 12);  // selected with a remaining value, but nothing to book
  // Saving a cost of 0 also sets the remaining value to 0, and the asset would not be selected.
  // With 500 left it is, but its monthly share is 0 / 12, so the voucher is written without lines.
  exec("UPDATE tai_san_co_dinh SET gia_tri_con_lai = 500 WHERE ma_ts = 'Z0'");
  EXPECT_EQ(depreciate("2024-05"), success(R"({"created":1,"tong_khau_hao":0.0})"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                  " WHERE ct.so_ct = 'KH202405'"),
            "0");
}

// Every month of an asset is booked in whole đồng and its months add up to its cost to the đồng, however the cost
// divides: the tax-filing XML's whole amounts then balance.
TEST_F(FixedAssets, EveryMonthIsWholeDongAndAnAssetsMonthsAddUpToItsCost) {
  struct Case {
    std::string name;
    double nguyen_gia;
    int so_thang;
    double remaining_at_start;  // 0: the cost
  };
  const std::vector<Case> cases{
      {"SevenMonthsOfAHundredMillion", 100000000, 7, 0},  // 14,285,714.2857 a month
      {"ThreeYearsOfAnOddCost", 123456789, 36, 0},
      {"LessThanADongAMonth", 5, 12, 0},  // never stalls on months of 0
      {"FractionOfADongAtTheStart", 1000000.4, 3, 0},
      {"PartlyBookedBeforeInFractions", 1000000, 3, 666666.6666666667},  // the books of the old unrounded months
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from January 2030, whose voucher number would otherwise be taken. The
    // asset's row is removed directly, because saving TS again would keep the old remaining value,
    // and the sums below span all lines, so no earlier ones may remain.
    exec("DELETE FROM tai_san_co_dinh; DELETE FROM chung_tu;");
    asset("TS", c.nguyen_gia, c.so_thang);
    if (c.remaining_at_start > 0) {
      exec_values("UPDATE tai_san_co_dinh SET gia_tri_con_lai = ?", c.remaining_at_start);
    }
    const double to_book = c.remaining_at_start > 0 ? c.remaining_at_start : c.nguyen_gia;
    int months = 0;
    // Stops when the value is used up. The ten-year limit, 120 months against a longest life of
    // 36, only ends the loop if an asset never gets there.
    for (int year = 2030; year < 2040 && remaining("TS") != "0.0"; ++year) {
      for (int month = 1; month <= 12 && remaining("TS") != "0.0"; ++month) {
        const Json reply = Json::parse(depreciate(fmt::format("{}-{:02}", year, month)));
        ASSERT_EQ(reply["success"], true) << reply.dump();
        ++months;
      }
    }
    EXPECT_EQ(remaining("TS"), "0.0");
    // Not an equality: the partly booked asset has two of its three monthly shares left and may
    // finish sooner than its life.
    EXPECT_LE(months, std::max(c.so_thang, 1));
    EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan WHERE so_tien != round(so_tien)"), "0");
    // What is booked is the starting value rounded to whole đồng: 1000000.4 gives 1000000 and
    // 666666.67 gives 666667. The fraction is dropped or made up, never left as a remainder.
    EXPECT_EQ(std::stod(value("SELECT TOTAL(so_tien) FROM but_toan")), std::nearbyint(to_book));
  }
}

// A month, a quarter and a year that contain 28 February each block the booking. Each lock is
// lifted before the next is set, so every refusal is due to one lock alone.
TEST_F(FixedAssets, TheTwentyEighthDecidesTheLock) {
  asset("TS1", 1200, 12);
  for (const char* ky : {"2024-02", "2024-Q1", "2024"}) {
    lock(ky);
    EXPECT_EQ(depreciate("2024-02"), failure("Kỳ kế toán đã khóa sổ, không thể tính khấu hao")) << ky;
    lock(ky, false);
  }
  EXPECT_EQ(depreciate("2024-02"), success(R"({"created":1,"tong_khau_hao":100.0})"));
  // February 2024 has 29 days, so this tells a fixed 28th from the last day of the month.
  EXPECT_EQ(value("SELECT ngay_ct FROM chung_tu"), "2024-02-28");
}

}  // namespace
}  // namespace sokara::testing
