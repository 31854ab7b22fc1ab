// The SQL texts of the schema migrations, one constant per statement group, in the order the migrations use them.
// Private to the migrations: everything else reads the schema through its tables.
#pragma once

#include <array>
#include <string_view>

namespace sokara::db::schema {

// Version 1: the five tables of companies, invoices and synchronisation, their ten indexes, the invoice full-text
// table and its three triggers.
extern const std::string_view kInitialSchema;

// Version 7: the column that records a company's accounting regime.
extern const std::string_view kCheDoKeToanColumn;
// Version 7, after that column: the seven tables of the books, each followed by its indexes.
extern const std::string_view kAccountingCore;

// Version 9: the invoice detail table.
extern const std::string_view kHoaDonDetailTable;
extern const std::string_view kCopyInvoiceDetails;

// Version 10: tax-filing dossiers and their two indexes.
extern const std::string_view kHoSoThueDienTu;

// Version 11: the at-rest policy record.
extern const std::string_view kLocalCryptoMeta;

// Version 12: the auto-journal's rules and learned postings, and the shared seed rules.
extern const std::string_view kAutoJournalRulesTable;
extern const std::string_view kAutoJournalRulesIndex;
extern const std::string_view kAutoJournalMemoryTable;
extern const std::string_view kAutoJournalMemoryIndex;
extern const std::string_view kInsertSeedRule;

// One shared keyword rule: keyword, debit account, credit account, note.
struct SeedRule {
  std::string_view keyword, tk_no, tk_co, ghi_chu;
};
extern const std::array<SeedRule, 27> kSeedRules;

// Version 13: the signing-token registry and its two indexes.
extern const std::string_view kTokenHsmTable;
extern const std::string_view kTokenHsmMstIndex;
extern const std::string_view kTokenHsmHetHanIndex;

// Version 14: the append-only audit trail, its three indexes and its two guard triggers.
extern const std::string_view kAuditLogsTable;
extern const std::string_view kAuditMstIndex;
extern const std::string_view kAuditCreatedIndex;
extern const std::string_view kAuditSyncedIndex;
extern const std::string_view kPreventAuditUpdateTrigger;
extern const std::string_view kPreventAuditDeleteTrigger;

// Version 15: an index of each company's invoices by date that holds every column the reports which judge whole
// periods read (the hash chain, the inspection, the watchdog, the owner's radar, the filing deadlines), so that
// they never visit the invoice rows with their stored portal JSON.
extern const std::string_view kHoaDonReportIndex;

// Version 16: stock notes and their lines, kept apart from the vouchers; a note made from an invoice is unique per
// company, kind and invoice.
extern const std::string_view kStockNotes;

// Version 17: indexes that hold every column of two whole-company reads of the owner's radar, so neither visits the
// rows: the journal lines of each voucher with their accounts and amounts, and the sales to each buyer with their
// totals.
extern const std::string_view kButToanVoucherAmountsIndex;
extern const std::string_view kHoaDonBuyerTotalsIndex;

// Version 18: the sum and count of journal lines per voucher company, voucher date, line company and pair of accounts
// (`journal_day_totals`), filled from the journal and kept by triggers on `chung_tu` and `but_toan` in the
// transaction of every write, so the turnover reports read a few rows per day instead of every line.
std::string_view journal_day_totals_schema();

// Version 19: each company's journal lines by debit account and by credit account, each in voucher order and holding
// every column the general ledger reads from a line, so the ledger of one account seeks its lines and never visits the
// rows. The debit-side index starts as the older (mst_cty, tk_no, tk_co) index did, which it replaces.
extern const std::string_view kLedgerLineIndexes;

// Version 20: downloaded invoices whose `ma_hd_goc` holds the invoice's own portal code (`mhdon`) or id, which older
// downloads took for the original's reference, get none; a reference the item itself carried stays.
extern const std::string_view kClearOwnCodeAsOriginal;

// Version 21: what the invoice search reads of each match, by invoice id (company, direction, date), so that it never
// visits the rows it only filters and orders; and the words of the invoice full-text index, so that a prefix that
// begins few words can be looked up word by word.
extern const std::string_view kInvoiceSearchIndex;
extern const std::string_view kInvoiceWordsTable;

// Version 22: each journal line's copy of its voucher's date (`ngay_chung_tu`), filled and then kept by triggers, and
// each company's lines by debit account and by credit account ordered by it, holding every column the general ledger
// reads from a line, so the ledger of a month seeks that month's lines alone.
extern const std::string_view kLineVoucherDates;

// Version 23: the invoice full-text index again, with an eighth column `pham_vi` that holds two scope words of each
// invoice (its company's, and its company's and direction's), so a search intersects its words with one company and
// direction inside the index; its content is read through the view `hoa_don_fts_nguon`, which adds those words to
// the seven columns of `hoa_don`. The three triggers are written again with the eighth value; the index is rebuilt
// from every row. And the index's words one instance at a time (`hoa_don_fts_lan`), so the words that begin with a
// prefix are listed without counting the invoices of each, as the word table of version 21 does.
std::string_view invoice_search_scope_schema();

// Version 24: the voucher that a voucher reverses (`chung_tu_goc_id`), at most one reversal per voucher.
extern const std::string_view kVoucherReversalColumn;
extern const std::string_view kVoucherReversalIndex;

// Version 25: the day totals of each line company by pair of accounts, then date, holding every column the turnover
// reports read, so a year's trial balance sums each pair's rows in the index in order, visiting no row and sorting
// nothing.
extern const std::string_view kJournalDayTotalsCoveringIndex;

}  // namespace sokara::db::schema
