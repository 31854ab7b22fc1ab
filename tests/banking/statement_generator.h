// Bank statements in the layouts Vietnamese banks' internet banking exports, written from a seed, beside the list of
// the transactions each one holds: the list is what the statement means, independent of how it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sokara::testing {

// The layouts: as CSV files, as an Excel sheet pasted as text, and the plain layouts without a header.
enum class StatementLayout {
  SemicolonWithTitle,  // title block, "STT;Ngày GD;Số CT;Diễn giải;<out>;<in>;Số dư", VN amounts, CRLF
  ExcelTwoRowHeader,  // pasted sheet (tabs): title block, "Phát sinh"/"Số tiền" above "Nợ" "Có", dates with time
  SignedWithBalance,  // CSV "Ngày giao dịch,Mã giao dịch,Nội dung,Số tiền,Số dư": negatives in every written form
  EnglishQuoted,      // BOM, every field quoted, "Transaction Date,Value Date,Reference No.,Description,Debit,…"
  DebitCreditMarker,  // amount beside a D/C marker column, value and posting dates, totals below
  PlainFourColumns,   // no header: date;reference;description;signed amount
  PlainFiveColumns,   // no header: date;reference;description;out;in
  PlainSixColumns,    // no header: date, reference, description, out, in, balance (tabs)
};

// One transaction as the statement means it, and where it stands.
struct IntendedLine {
  std::string ngay_gd;  // "YYYY-MM-DD"
  std::string dien_giai;
  double phat_sinh_no = 0;
  double phat_sinh_co = 0;
  double so_du = 0;
  size_t first_line = 0;  // its lines in the text, from 1
  size_t last_line = 0;
  bool damaged = false;  // written so that it cannot be read (an amount in words, no such day, a shifted field)
};

struct GeneratedStatement {
  std::string text;
  std::vector<IntendedLine> lines;
};

// A statement of `count` transactions in `layout`, drawn from `seed`; with `damage`, a few of its lines are written
// so that no reader can take them for what they mean, and are marked so.
GeneratedStatement generate_statement(StatementLayout layout, uint32_t seed, int count, bool damage);

}  // namespace sokara::testing
