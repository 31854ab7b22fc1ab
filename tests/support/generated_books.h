// Deterministic books for tests and benchmarks: a seeded generator of a small company's chart, partners and vouchers
// (sales, purchases, receipts, payments, expenses, payroll, bank items) written through the books' voucher writer,
// and the same books written as a plain-text journal for an independent ledger program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::testing {

struct BookGeneratorOptions {
  std::string mst = "0101000000";
  int64_t lines = 10'000;  // journal lines to write (the last voucher may add a few more)
  int first_year = 2022;   // vouchers are dated over `years` calendar years from this one
  int years = 3;
  uint64_t seed = 1;
};

struct GeneratedBooks {
  int64_t vouchers = 0;
  int64_t lines = 0;
};

// Writes the chart (level 1 for three-digit accounts, 2 for four-digit ones), partners and vouchers of
// `options.mst` in one transaction. The same options always give the same books. Every line has both accounts and a
// positive amount in whole đồng (as the voucher writer takes them), so sums are exact in binary floating point.
Result<GeneratedBooks> generate_books(db::Connection& conn, const BookGeneratorOptions& options);

// Writes every voucher of `mst` as an hledger journal at `path`: one transaction per voucher (date and number), each
// line a debit posting on `tk_no` tagged "side:no" and a credit posting on `tk_co` tagged "side:co" (so the debit
// and credit turnovers can be asked for whatever the amounts' signs); a line without both accounts (a stock movement
// without money) is left out. With `by_partner`, the postings of a line that names a partner of the company go to
// "{account}@{the partner's tax code}", so each partner's balance on an account is an account of its own.
Status write_hledger_journal(db::Connection& conn, const std::string& mst, const std::filesystem::path& path,
                             bool by_partner = false);

}  // namespace sokara::testing
