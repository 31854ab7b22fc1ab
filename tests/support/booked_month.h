// A month booked as an accountant books it, and the independent figures to hold the books against. The month is
// March 2025 of two companies, downloaded from the stand-in portal with every invoice's detail (its statuses include
// cancelled, replaced and adjusting invoices, an adjusting one that lowers its original, trade-discount and note lines,
// goods lines that give only their rate), the portal's clock fixed in April 2025 so nothing follows today. The
// system's own writers book it, one at a time in a chosen order or all at once. The figures the books must show are
// computed apart from the code under test: the counted invoices straight from the stored rows (a cancelled or
// replaced one does not count), SQL over `but_toan`/`chung_tu` per account prefix and per partner, the goods of the
// counted purchases from their stored detail, and `hledger bal` over the company's journal.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "support/hledger_balances.h"
#include "tax_portal/portal_fixture.h"

namespace sokara::testing {

// The month and the two companies.
inline constexpr const char* kMonthFrom = "2025-03-01";
inline constexpr const char* kMonthTo = "2025-03-31";
inline constexpr std::array<const char*, 2> kMonthCompanies{"0101234567", "0312345678"};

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
  // `companies` (none: both), each added first.
  void download(const std::string& from, const std::string& to, const std::vector<std::string>& companies = {});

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
  // given) of the vouchers linked to them, leaving out the VAT lines (a purchase's 133… debit, a sale's 333… credit),
  // whatever accounts they post to.
  double booked_value(const std::string& mst, const std::string& chieu);

  // Debit less credit of the lines on accounts beginning with `prefix` that name a partner, by the partner's tax code.
  std::map<std::string, double> partner_balances(const std::string& mst, const std::string& prefix);

  // The quantity of goods of `mst`'s counted purchases, read from their stored detail apart from the code under test:
  // every line that is goods (not a trade discount, tchat 3, nor a note, tchat 4), by goods name.
  std::map<std::string, double> purchased_quantities(const std::string& mst);
  // The quantity the journal's stock receipts (PN lines with an item) carry, by item name.
  std::map<std::string, double> received_quantities(const std::string& mst);

  // `hledger bal` over `mst`'s whole journal: the balance of every account.
  Balances hledger_balances(const std::string& mst);
  // The same balances summed in SQL from the journal (debit less credit per account).
  Balances journal_balances(const std::string& mst);

 private:
  void record(const std::string& command, const Json& args);
  std::vector<std::string> replies_;
  std::mutex replies_mu_;
};

}  // namespace sokara::testing
