// A month booked as an accountant books it, and the independent figures to hold the books against. The month is
// March 2025 of two companies, downloaded from the stand-in portal with every invoice's detail (its statuses include
// cancelled, replaced and adjusting invoices, an adjusting one that lowers its original, trade-discount and note lines,
// goods lines that give only their rate), the portal's clock fixed in April 2025 so nothing follows today. The
// system's own writers book it, one at a time in a chosen order or all at once. The figures the books must show are
// computed apart from the code under test: the counted invoices straight from the stored rows (a cancelled or
// replaced one does not count), SQL over `but_toan`/`chung_tu` per account prefix and per partner, the goods of the
// counted purchases from their stored detail, and `hledger bal` over the company's journal. Reports of the same
// figures are held against them: the VAT sheets, the debt ageing, the journal book, the trial balance.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "support/hledger_balances.h"
#include "support/temp_dir.h"
#include "support/xlsx_inspector.h"
#include "tax_portal/portal_fixture.h"

namespace sokara::testing {

// The month and the two companies.
inline constexpr const char* kMonthFrom = "2025-03-01";
inline constexpr const char* kMonthTo = "2025-03-31";
inline constexpr std::array<const char*, 2> kMonthCompanies{"0101234567", "0312345678"};

// Sums of many shares of an invoice's VAT, or of many lines, differ from the books' figures by far less than this.
inline constexpr double kSameDong = 0.01;

// The system's writers that book invoices.
enum class Writer {
  InvoiceVouchers,  // ke_toan_sinh_but_toan_tu_hoa_don, per company and direction
  AutoJournal,      // ke_toan_preview_auto_journal, every proposed line kept, then ke_toan_confirm_auto_journal
  BatchPosting,     // service_hub_chay_batch_hach_toan over both companies
  StockReceipts,    // ke_toan_sync_kho_tu_hoa_don_mua, per company
  BatchStockSync,   // service_hub_chay_batch_dong_bo_kho over both companies
};
inline constexpr std::array<Writer, 5> kAllWriters{Writer::InvoiceVouchers, Writer::AutoJournal, Writer::BatchPosting,
                                                   Writer::StockReceipts, Writer::BatchStockSync};
std::string_view writer_name(Writer writer);

// What the counted invoices of one company and direction add up to, read from `hoa_don` alone.
struct InvoiceFigures {
  int count = 0;
  double net = 0;    // tien_truoc_thue
  double vat = 0;    // tien_thue
  double total = 0;  // tong_tien
};

// The accounts of a regime's standard chart ("tt200", "tt133") as the circular lists them, read from the shipped data
// file apart from the code under test.
std::set<std::string> standard_chart_accounts(const std::string& che_do);

// A debit and a credit sum.
struct Turnover {
  double no = 0;
  double co = 0;
};

class BookedMonthTest : public PortalTest {
 protected:
  // The commands of the books, their reports, the auto-journal, stock, banking, oversight and the workbooks.
  std::vector<CommandEntry> commands_under_test() override;

  // Downloads the month of both companies, both directions, with every invoice's detail; a failure fails the test.
  void download_month();
  // The same for the days `from` to `to` (inside the portal clock's backfill window, January 7 to April 10, 2025), of
  // `companies` (none: both), each added first when missing, with the stand-in playing `scenario` (a JSON object's
  // text). The portal's day, which a sync also dates what it reverses by, is April 10, 2025.
  void download(const std::string& from, const std::string& to, const std::vector<std::string>& companies = {},
                const std::string& scenario = "{}");
  // The data of each download's reply, in order.
  const std::vector<Json>& sync_replies() const { return sync_replies_; }

  // Books the month with `writer` (every company, every direction it books); each call must succeed.
  void book(Writer writer);
  // Books with each writer in turn.
  void book_in_order(const std::vector<Writer>& writers);
  // Books with every writer at once: `callers` threads started together, each calling one writer (in turn through
  // the writers).
  void book_all_at_once(int callers = 16);

  // The replies of the calls `book` made, in order, each "{command}: {reply}".
  const std::vector<std::string>& booking_replies() const { return replies_; }

  // The counted invoices of `mst` in direction `chieu` ("ban_ra", "mua_vao") dated within the month.
  InvoiceFigures counted_invoices(const std::string& mst, const std::string& chieu);
  // The ids of `mst`'s invoices that do not count (cancelled or replaced), as decimal texts.
  std::vector<std::string> uncounted_invoice_ids(const std::string& mst);

  // The debit and credit sums of `mst`'s journal lines whose debit (credit) account begins with `prefix`.
  Turnover journal(const std::string& mst, const std::string& prefix);
  // The value the journal holds of `mst`'s invoices of direction `chieu`: the sum of the money lines (both accounts
  // given) of the vouchers linked to them but typed by hand (a receipt or payment that names one), leaving out the VAT
  // lines (a purchase's 133… debit, a sale's 333… credit), whatever accounts they post to.
  double booked_value(const std::string& mst, const std::string& chieu);

  // Debit less credit of the lines on accounts beginning with `prefix` that name a partner, by the partner's tax code;
  // with `den_ngay`, only the lines of vouchers dated that day or earlier.
  std::map<std::string, double> partner_balances(const std::string& mst, const std::string& prefix,
                                                 const std::string& den_ngay = "");

  // The quantity of goods of `mst`'s counted purchases, read from their stored detail apart from the code under test:
  // every line that is goods (not a trade discount, tchat 3, nor a note, tchat 4), by goods name.
  std::map<std::string, double> purchased_quantities(const std::string& mst);
  // The quantity the journal's stock receipts (PN lines with an item) carry, by item name.
  std::map<std::string, double> received_quantities(const std::string& mst);

  // hledger's balance of each partner on the accounts beginning with `prefix` through `den_ngay`, debit less credit,
  // by the partner's tax code: `hledger bal` over `mst`'s journal with each line naming a partner on an account of
  // its own (write_hledger_journal's `by_partner`).
  std::map<std::string, double> hledger_partner_balances(const std::string& mst, const std::string& prefix,
                                                         const std::string& den_ngay);
  // `hledger bal ARGS` over `mst`'s whole journal (no arguments: the balance of every account).
  Balances hledger_balances(const std::string& mst, const std::vector<std::string>& args = {});
  // The same balances summed in SQL from the journal (debit less credit per account).
  Balances journal_balances(const std::string& mst);

  // The stock cards of `mst` from `tu_ngay` to `den_ngay` and its items list hold the goods of the counted purchases,
  // each once at its value: every item's card receives what the purchases bought of it (by goods name), the cards'
  // closing value and the items list's are what 156 holds, in SQL and in hledger, and so are the stock notes; each
  // item's stock in the list is its card's.
  void expect_stock_cards_hold_the_purchases(const std::string& mst, const std::string& tu_ngay,
                                             const std::string& den_ngay);

  // The regime of `mst` as the settings list it (`che_do_ke_toan`: "tt200", "tt133").
  std::string regime_in_settings(const std::string& mst);
  // No account outside `mst`'s regime is posted: every account on its journal lines, and every account hledger
  // balances, is of that regime's standard chart or of the company's own or the shared chart (active).
  void expect_only_accounts_of_its_regime(const std::string& mst);

  // The template workbook of `mst` for direction `chieu` over the month, exported into `out` (the VAT listings, the
  // appendix and the import layouts).
  XlsxBook template_workbook(const std::string& mst, const std::string& chieu, const TempDir& out);

  // Every VAT sheet of `mst`'s template workbooks over the month gives each line its VAT, an adjustment's signed: the
  // totals of Vatra, Vat, BR and smartHD (sales), Vatvao, MV and smartBN (purchases) and Bangke (both) are the books'
  // output VAT (333… credit) and input VAT (133… debit), which are the counted invoices' VAT and the VAT list's; the
  // Bangke lines of each lowering adjustment add up to its own VAT.
  void expect_vat_sheets_agree(const std::string& mst);
  // The debt ageing of 131 and of 331 at `ngay_chot` leaves open for each partner what its account holds in the
  // journal through that day (owed to the company on 131, by it on 331; below 0 when the partner paid ahead), in SQL
  // and in hledger, and nothing for a partner with no balance; its total is its rows' and the account's balance, and
  // what was paid ahead is in no age group.
  void expect_ageing_agrees(const std::string& mst, const std::string& ngay_chot);
  // The debt confirmation letter of every partner on 131 and on 331 at `ngay_chot` closes on hledger's balance of the
  // partner on the account (below 0 on the other side), which its increases less its decreases make.
  void expect_letters_agree(const std::string& mst, const std::string& ngay_chot);
  // The journal book of `mst` from `tu_ngay` to `den_ngay` lists money lines only (a line that moves only stock is
  // not one), and it and its CSV (whole đồng, to within half a đồng a line) add up to the trial balance's turnover
  // on either side.
  void expect_journal_is_trial_balance(const std::string& mst, const std::string& tu_ngay, const std::string& den_ngay);
  // The trial balance of `mst` from `tu_ngay` to `den_ngay` is hledger's over the company's journal: each account's
  // debit and credit turnover, and in the detailed trial balance each account's opening and closing balance with
  // those below it.
  void expect_trial_balance_is_hledger(const std::string& mst, const std::string& tu_ngay, const std::string& den_ngay);

 private:
  void record(const std::string& command, const Json& args);
  std::vector<std::string> replies_;
  std::mutex replies_mu_;
  std::vector<Json> sync_replies_;
};

}  // namespace sokara::testing
