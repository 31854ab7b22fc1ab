/*
 * Fills a database with one company's accounts, partners and vouchers drawn from a seed, and
 * writes a company's vouchers out again as an hledger journal. Draw is the single source of
 * chance: draw_voucher turns its numbers into posting lines, and generate_books adds a number and
 * a date and hands the result to the voucher writer. The draws share one running state, so adding
 * or moving one changes the vouchers that come after it. The journal writer reads its data back
 * from the tables, so it does not depend on how the books were made.
 */
#include "support/generated_books.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <map>
#include <random>
#include <vector>

#include "books/voucher_writer.h"

namespace sokara::testing {

namespace {

struct Account {
  const char* so_tk;
  const char* ten_tk;
};

// Each account number that draw_voucher posts to has a row here; a new kind of voucher line needs
// its account added too. A few rows, such as 211 and 911, get no postings.
constexpr std::array<Account, 27> kChart{{
    {"111", "Tiền mặt"},
    {"112", "Tiền gửi ngân hàng"},
    {"131", "Phải thu của khách hàng"},
    {"133", "Thuế GTGT được khấu trừ"},
    {"1331", "Thuế GTGT được khấu trừ của hàng hóa, dịch vụ"},
    {"156", "Hàng hóa"},
    {"211", "Tài sản cố định hữu hình"},
    {"214", "Hao mòn tài sản cố định"},
    {"331", "Phải trả cho người bán"},
    {"333", "Thuế và các khoản phải nộp Nhà nước"},
    {"3331", "Thuế giá trị gia tăng phải nộp"},
    {"334", "Phải trả người lao động"},
    {"411", "Vốn đầu tư của chủ sở hữu"},
    {"421", "Lợi nhuận sau thuế chưa phân phối"},
    {"511", "Doanh thu bán hàng và cung cấp dịch vụ"},
    {"5111", "Doanh thu bán hàng hóa"},
    {"515", "Doanh thu hoạt động tài chính"},
    {"521", "Các khoản giảm trừ doanh thu"},
    {"632", "Giá vốn hàng bán"},
    {"635", "Chi phí tài chính"},
    {"641", "Chi phí bán hàng"},
    {"642", "Chi phí quản lý doanh nghiệp"},
    {"6421", "Chi phí nhân viên quản lý"},
    {"711", "Thu nhập khác"},
    {"811", "Chi phí khác"},
    {"821", "Chi phí thuế thu nhập doanh nghiệp"},
    {"911", "Xác định kết quả kinh doanh"},
}};

// Partners are numbered in one run, customers first, so the codes go from KH001 to KH040 and then
// from NCC041 to NCC065.
constexpr int kCustomers = 40;
constexpr int kSuppliers = 25;

// The generator's own draws: mt19937_64 is the same sequence everywhere, and the mappings below are ours, so the
// books do not depend on the standard library's distributions.
class Draw {
 public:
  explicit Draw(uint64_t seed) : rng_(seed) {}
  // Takes the remainder of one raw draw, giving 0 to n - 1; n must not be 0.
  uint64_t below(uint64_t n) { return rng_() % n; }
  bool one_in(uint64_t n) { return below(n) == 0; }
  // An amount of 1,000 to 50,000,000 đồng in thousands, now and then a few đồng more.
  double amount() {
    // below(50'000) + 1 is 1 to 50,000, so the smallest amount is 1,000 and zero cannot come up.
    const double whole = static_cast<double>(below(50'000) + 1) * 1000;
    return one_in(16) ? whole + 5 : whole;
  }
  // Whole thousands only, for amounts that a tenth is taken of.
  double net_amount() { return static_cast<double>(below(50'000) + 1) * 1000; }

 private:
  // Each draw advances this state, so the order of the calls decides the books as much as the seed
  // does.
  std::mt19937_64 rng_;
};

// Left out, `partner` stays empty and the line belongs to no customer or supplier.
books::ButToan line(const char* tk_no, const char* tk_co, double so_tien, std::optional<int64_t> partner = {}) {
  books::ButToan out;
  out.tk_no = tk_no;
  out.tk_co = tk_co;
  out.so_tien = so_tien;
  out.doi_tuong_id = partner;
  return out;
}

// One voucher of a kind drawn by weight, with its lines.
struct Drawn {
  // Points at a string literal, as dien_giai does, so copying a Drawn copies no text. It is also
  // the prefix of the voucher number and the key of its counter.
  const char* loai_ct;
  const char* dien_giai;
  std::vector<books::ButToan> lines;
};

// Both lists must hold at least one id, since a customer and a supplier are drawn before the kind
// is known. The case labels are the weights out of 16: sales 4, purchases 3, receipts, payments
// and expenses 2 each, and the last three kinds 1 each.
Drawn draw_voucher(Draw& d, const std::vector<int64_t>& customers, const std::vector<int64_t>& suppliers) {
  const int64_t customer = customers[d.below(customers.size())];
  const int64_t supplier = suppliers[d.below(suppliers.size())];
  switch (d.below(16)) {
    case 0:
    case 1:
    case 2:
    case 3: {  // sale with its cost of goods
      // Whole thousands keep the shares below whole: a net of 1,000 gives 100 of tax, 700 of cost
      // and a reduction of 10.
      const double net = d.net_amount();
      Drawn out{"BH",
                "Bán hàng",
                {line("131", d.one_in(8) ? "5111" : "511", net, customer), line("131", "3331", net / 10, customer)}};
      out.lines.push_back(line("632", "156", net * 7 / 10));
      if (d.one_in(20)) out.lines.push_back(line("521", "131", net / 100, customer));
      return out;
    }
    case 4:
    case 5:
    case 6: {  // purchase of one to three goods lines
      Drawn out{"MH", "Mua hàng", {}};
      // One tax line covers the goods lines together: nets of 1,000,000 and 2,000 give a tax of
      // 100,200.
      double vat = 0;
      for (uint64_t n = d.below(3) + 1; n > 0; --n) {
        const double net = d.net_amount();
        vat += net / 10;
        out.lines.push_back(line("156", "331", net, supplier));
      }
      out.lines.push_back(line(d.one_in(4) ? "1331" : "133", "331", vat, supplier));
      return out;
    }
    case 7:
    case 8: {  // receipts from customers
      Drawn out{"PT", "Thu tiền khách hàng", {}};
      for (uint64_t n = d.below(3) + 1; n > 0; --n) {
        out.lines.push_back(line(d.one_in(3) ? "111" : "112", "131", d.amount(), customer));
      }
      return out;
    }
    case 9:
    case 10:  // payments to suppliers
      // Both lines have the same accounts and the same supplier, so they differ in nothing but
      // their amounts.
      return Drawn{"BN",
                   "Trả tiền nhà cung cấp",
                   {line("331", "112", d.amount(), supplier), line("331", "112", d.amount(), supplier)}};
    case 11:
    case 12: {  // expenses paid in cash
      Drawn out{"PC", "Chi phí", {}};
      const char* accounts[] = {"642", "6421", "641", "811"};
      for (uint64_t n = d.below(3) + 1; n > 0; --n) out.lines.push_back(line(accounts[d.below(4)], "111", d.amount()));
      // net_amount() rather than amount(): a tenth of 1,005 would be 100.5, which is not whole
      // đồng.
      out.lines.push_back(line("133", "111", d.net_amount() / 10));
      return out;
    }
    case 13:  // payroll
      // The three amounts are drawn apart, so what is paid out of 334 does not match what was
      // booked to it and its balance may have either sign.
      return Drawn{"PKT",
                   "Lương",
                   {line("642", "334", d.amount()), line("641", "334", d.amount()), line("334", "112", d.amount())}};
    case 14:  // bank items and other income
      return Drawn{"BC",
                   "Ngân hàng",
                   {line("635", "112", d.amount()), line("112", "515", d.amount()), line("111", "711", d.amount())}};
    default:  // cash moves, tax and owner's capital
      return Drawn{"PKT",
                   "Khác",
                   {line("111", "112", d.amount()), line("3331", "112", d.amount()), line("821", "333", d.amount()),
                    line("112", "411", d.amount())}};
  }
}

}  // namespace

// Runs in a fixed order: chart, partners, then vouchers, because the vouchers need the partners'
// row ids. An error returns before the commit at the end.
Result<GeneratedBooks> generate_books(db::Connection& conn, const BookGeneratorOptions& options) {
  auto tx = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const auto& account : kChart) {
    const int cap = std::string_view(account.so_tk).size() == 3 ? 1 : 2;
    if (auto st = conn.execute("INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk, cap) VALUES (?, ?, ?, ?)",
                               options.mst, account.so_tk, account.ten_tk, cap);
        !st) {
      return st.err();
    }
  }
  std::vector<int64_t> customers, suppliers;
  // Row ids are collected straight after each insert, as the next insert replaces the connection's
  // last row id.
  for (int i = 1; i <= kCustomers + kSuppliers; ++i) {
    const bool customer = i <= kCustomers;
    if (auto st =
            conn.execute("INSERT INTO doi_tuong (mst_cty, ma_dt, ten, loai) VALUES (?, ?, ?, ?)", options.mst,
                         fmt::format("{}{:03}", customer ? "KH" : "NCC", i),
                         fmt::format("{} số {}", customer ? "Khách hàng" : "Nhà cung cấp", i), customer ? "KH" : "NCC");
        !st) {
      return st.err();
    }
    (customer ? customers : suppliers).push_back(conn.last_insert_rowid());
  }

  Draw d(options.seed);
  GeneratedBooks out;
  std::map<std::string, int64_t> numbers;  // last number per voucher kind
  // The target is tested between vouchers, so none is cut short: at 9,999 of 10,000 lines a
  // four-line sale still goes in whole and the total becomes 10,003. A target of 0 leaves just the
  // chart and the partners.
  while (out.lines < options.lines) {
    Drawn drawn = draw_voucher(d, customers, suppliers);
    books::NewVoucher voucher;
    voucher.mst_cty = options.mst;
    voucher.loai_ct = drawn.loai_ct;
    // The counter is raised before use, so the first sale is BH0000001. Payroll and the "Khác"
    // vouchers share the PKT sequence.
    voucher.so_ct = fmt::format("{}{:07}", drawn.loai_ct, ++numbers[drawn.loai_ct]);
    // `years` must be at least 1; from 2022 with 3 years the dates fall in 2022 to 2024. Days stop
    // at 28 so that the date exists in every month.
    voucher.ngay_ct = fmt::format("{:04}-{:02}-{:02}", options.first_year + static_cast<int>(d.below(options.years)),
                                  d.below(12) + 1, d.below(28) + 1);
    voucher.dien_giai = drawn.dien_giai;
    voucher.but_toan = std::move(drawn.lines);
    auto id = books::insert_voucher_header(conn, voucher, books::voucher_total(voucher), books::DuplicateNumber::Fail);
    if (!id) return id.err();
    // The first star opens the Result, the second the id inside it.
    if (auto st = books::insert_voucher_lines(conn, options.mst, **id, voucher.but_toan); !st) return st.err();
    ++out.vouchers;
    out.lines += static_cast<int64_t>(voucher.but_toan.size());
  }
  if (auto st = tx->commit(); !st) return st.err();
  return out;
}

Status write_hledger_journal(db::Connection& conn, const std::string& mst, const std::filesystem::path& path,
                             bool by_partner) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return Err::failed("cannot write " + path.string());
  // Amounts are written with a point and no grouping; say so rather than let the reader guess.
  file << "decimal-mark .\n\n";
  // Ordering by date, voucher id and line id keeps a voucher's lines together, which the header
  // logic below relies on. The outer join keeps lines without a partner, and its company condition
  // leaves the tax code null for a partner of another company.
  auto stmt = conn.prepare(
      "SELECT ct.id, ct.ngay_ct, ct.so_ct, bt.tk_no, bt.tk_co, bt.so_tien, dt.mst FROM chung_tu ct JOIN but_toan bt"
      " ON bt.chung_tu_id = ct.id LEFT JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id AND dt.mst_cty = ct.mst_cty"
      " WHERE ct.mst_cty = ? ORDER BY ct.ngay_ct, ct.id, bt.id");
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(mst); !st) return st;
  int64_t voucher = -1;
  std::string text;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    // A line without both accounts moves stock only; it has no money to post.
    if (stmt->is_null(3) || stmt->is_null(4)) continue;
    // The header is written at the first line that has money, so a voucher made up of stock
    // movements leaves no empty transaction.
    if (stmt->column_int64(0) != voucher) {
      voucher = stmt->column_int64(0);
      text += fmt::format("\n{} {}\n", stmt->column_text(1), stmt->column_text(2));
    }
    const double amount = stmt->column_double(5);
    const std::string partner = by_partner && !stmt->is_null(6) ? "@" + stmt->column_text(6) : std::string();
    // Each line balances by itself: 500 from 131 to 511 becomes 500 on 131 and -500 on 511.
    // hledger needs at least two spaces between account and amount, since account names may
    // contain single ones.
    text += fmt::format("    {}{}  {}  ; side:no\n    {}{}  {}  ; side:co\n", stmt->column_text(3), partner, amount,
                        stmt->column_text(4), partner, -amount);
    // Text is handed to the file in pieces of about 1 MiB, so a large set of books is not held in
    // memory whole.
    if (text.size() > (1 << 20)) {
      file << text;
      text.clear();
    }
  }
  file << text;
  // Closing first pushes out what is still buffered, so a write that fails this late is seen by
  // the check below.
  file.close();
  if (!file) return Err::failed("cannot write " + path.string());
  return {};
}

}  // namespace sokara::testing
