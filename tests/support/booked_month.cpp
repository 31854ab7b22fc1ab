/*
 * Downloads a month of invoices from a portal scenario, books it through the application's own
 * commands, and checks that the reports agree with figures worked out separately. download() fills
 * the invoice tables, book() and its two variants post vouchers and stock notes, and the expect_
 * methods then compare command replies, exported sheets and CSV files with direct SQL sums and
 * with hledger run on an exported journal. The order matters: the checks read what the earlier
 * steps left in the shared database, and several of them fail on an empty journal so that they
 * can't pass on nothing.
 */
#include "support/booked_month.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "auto_journal/commands.h"
#include "banking/commands.h"
#include "book_reports/commands.h"
#include "books/commands.h"
#include "core/dates.h"
#include "core/utf8.h"
#include "inventory/commands.h"
#include "oversight/commands.h"
#include "records/api_response.h"
#include "reports/commands.h"
#include "support/generated_books.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_portal/sync_runs.h"

namespace sokara::testing {

namespace {

// What the independent figures take as a counted invoice: every status but the two that end an invoice's life.
constexpr const char* kCounted = "trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế')";

// The portal's clock: a day of the month after, inside the detail backfill's window.
LocalTime portal_today() {
  using namespace std::chrono;
  return LocalTime(local_days{year{2025} / April / day{10}} + hours{9});
}

// Makes an SQL string literal by doubling each single quote, so O'Neil becomes 'O''Neil'. The
// queries below are put together as text, so string values that may hold a quote have to go
// through here.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The day after `iso` ("YYYY-MM-DD"), as hledger's exclusive end date.
std::string next_day(const std::string& iso) {
  // 2025-03-31 gives 2025-04-01, the month's end being handled by the conversion to sys_days. A
  // text that is no date fails the test and comes back unchanged.
  const auto day = parse_iso_date(iso);
  EXPECT_TRUE(day) << iso;
  if (!day) return iso;
  return iso_date(std::chrono::year_month_day(std::chrono::sys_days(*day) + std::chrono::days{1}));
}

// The column letters of the zero-based column `index`.
std::string column_letters(std::size_t index) {
  std::string out;
  // Letters have no zero digit, hence the shift by one at each step. Index 0 gives A and 25 gives
  // Z; index 26 becomes 27, which yields A with 1 left over, and that yields another A: AA.
  for (++index; index > 0; index = (index - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (index - 1) % 26));
  return out;
}

// The sum of the numbers under the header `name` of row 1, over every row below it.
double column_sum(const XlsxSheet& sheet, const std::string& name) {
  // The header's position in row 1 is taken as the column number, so row_texts must give one entry
  // per column from A on. Cells that hold no number are skipped. A missing header returns NAN,
  // which also fails the caller's EXPECT_NEAR, since NAN is near nothing.
  const std::vector<std::string> header = sheet.row_texts(1);
  const auto at = std::find(header.begin(), header.end(), name);
  EXPECT_NE(at, header.end()) << sheet.name << " has no column " << name;
  if (at == header.end()) return NAN;
  const std::string column = column_letters(static_cast<std::size_t>(at - header.begin()));
  double sum = 0;
  for (std::uint32_t row = 2; row <= sheet.last_row(); ++row) {
    const XlsxCell* cell = sheet.cell(column + std::to_string(row));
    if (cell && cell->kind == XlsxCell::Kind::Number) sum += cell->number;
  }
  return sum;
}

// The number in column `column` of the row whose A cell begins with `label`.
double labelled(const XlsxSheet& sheet, const std::string& label, const std::string& column) {
  // The first matching row wins, so a label has to be long enough to tell its row from earlier
  // ones that begin alike.
  for (std::uint32_t row = 1; row <= sheet.last_row(); ++row) {
    if (sheet.text("A" + std::to_string(row)).starts_with(label)) return sheet.number(column + std::to_string(row));
  }
  ADD_FAILURE() << sheet.name << " has no row " << label;
  return NAN;
}

}  // namespace

std::set<std::string> standard_chart_accounts(const std::string& che_do) {
  std::set<std::string> out;
  std::ifstream file(std::string(SOKARA_RESOURCE_DIR) + "/standard_charts.tsv");
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(che_do + "\t")) continue;
    // Each line holds the regime, a tab, the account number and then the rest. For a regime name
    // of 5 characters the number starts at offset 6 and runs to the next tab. A file that can't be
    // opened gives an empty set, which expect_only_accounts_of_its_regime catches by its minimum
    // size.
    const std::size_t number = che_do.size() + 1;
    out.insert(line.substr(number, line.find('\t', number) - number));
  }
  return out;
}

// A new Writer needs a case here and in book(): without one its name is "?" and book() posts
// nothing for it.
std::string_view writer_name(Writer writer) {
  switch (writer) {
    case Writer::InvoiceVouchers:
      return "InvoiceVouchers";
    case Writer::AutoJournal:
      return "AutoJournal";
    case Writer::BatchPosting:
      return "BatchPosting";
    case Writer::StockReceipts:
      return "StockReceipts";
    case Writer::BatchStockSync:
      return "BatchStockSync";
  }
  return "?";
}

std::vector<CommandEntry> BookedMonthTest::commands_under_test() {
  std::vector<CommandEntry> all;
  using List = std::vector<CommandEntry> (*)();
  // The list holds pointers to the modules' functions, so each module builds its entries afresh on
  // a call and they can be moved into the result.
  for (List list : {&books::commands, &book_reports::commands, &auto_journal::commands, &inventory::commands,
                    &banking::commands, &oversight::commands, &reports::commands}) {
    for (CommandEntry& entry : list()) all.push_back(std::move(entry));
  }
  return all;
}

void BookedMonthTest::download(const std::string& from, const std::string& to,
                               const std::vector<std::string>& companies, const std::string& scenario) {
  const std::vector<std::string> all(kMonthCompanies.begin(), kMonthCompanies.end());
  // An empty `companies` stands for all of kMonthCompanies. The company is added only if its row
  // is missing, so a test can download several ranges or scenarios for the same company.
  for (const std::string& mst : companies.empty() ? all : companies) {
    if (value("SELECT COUNT(*) FROM cau_hinh_cong_ty WHERE mst = " + quoted(mst)) == "0") {
      add_company(mst, "mật khẩu kế toán");
    }
    tax_portal::PortalEnv portal = env(scenario);
    portal.clock = portal_today;
    auto run = tax_portal::dong_bo_gdt_day_du(portal, state, mst, from, to);
    ASSERT_OK(run);
    ASSERT_TRUE(run->success) << mst;
    // The reply is stored as it looks after being written to JSON and parsed again, which is the
    // form a caller of the command would get, and only its "data" part is kept.
    sync_replies_.push_back(Json::parse(records::write_api_response_json(*run))["data"]);
    // The details arrive in a backfill that goes on after the sync has returned. Its end is
    // awaited before the next company starts, and the count of invoices without detail below
    // relies on it.
    ASSERT_TRUE(backfill_ended()) << mst;
  }
  // A detail may stand in hoa_don_detail or in the invoice's own column, and the first that isn't
  // NULL is taken. An invoice with neither becomes an empty text, which lacks "hdhhdvu" and so is
  // counted as missing.
  ASSERT_EQ(value("SELECT COUNT(*) FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
                  " WHERE COALESCE(d.detail_json, h.detail_json, '') NOT LIKE '%hdhhdvu%'"),
            "0")
      << "every invoice has its detail";
}

void BookedMonthTest::download_month() {
  download(kMonthFrom, kMonthTo);
  // A failed ASSERT inside download() leaves only that function, so the failure has to be looked
  // up here to stop this one too.
  if (HasFatalFailure()) return;
  // What the month is chosen for: the statuses and lines the books must get right.
  for (const char* where :
       {"trang_thai = 'Hóa đơn đã bị hủy'", "trang_thai = 'Hóa đơn đã bị thay thế'",
        "trang_thai = 'Hóa đơn điều chỉnh' AND tien_truoc_thue < 0", "trang_thai = 'Hóa đơn thay thế'",
        "detail_json LIKE '%\"tchat\":3%'", "detail_json LIKE '%\"tchat\":4%'"}) {
    ASSERT_NE(value(std::string("SELECT COUNT(*) FROM hoa_don WHERE ") + where), "0") << where;
  }
}

void BookedMonthTest::record(const std::string& command, const Json& args) {
  // A refused command fails the test but doesn't stop it, and its reply is kept as well. The lock
  // is needed because book_all_at_once() calls this from several threads, which all append to
  // replies_.
  const std::string reply = call(command, args);
  EXPECT_TRUE(reply.starts_with(R"({"success":true,)")) << command << " " << args.dump() << ": " << reply;
  std::lock_guard lock(replies_mu_);
  replies_.push_back(command + ": " + reply);
}

// The single-company writers are called once per company, some also once per direction, with the
// month's dates. The two batch writers take all companies in one call and are given no dates, so
// what they cover is up to the command and the invoices in the database.
void BookedMonthTest::book(Writer writer) {
  const Json companies = Json(std::vector<std::string>(kMonthCompanies.begin(), kMonthCompanies.end()));
  switch (writer) {
    case Writer::InvoiceVouchers:
      for (const char* mst : kMonthCompanies) {
        for (const char* chieu : {"ban_ra", "mua_vao"}) {
          record("ke_toan_sinh_but_toan_tu_hoa_don",
                 {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
        }
      }
      return;
    case Writer::AutoJournal:
      for (const char* mst : kMonthCompanies) {
        for (const char* chieu : {"ban_ra", "mua_vao"}) {
          // Auto journal works in two steps: the preview proposes lines, and the confirmation gets
          // those same lines back unchanged. A preview with no lines, for example when another
          // writer has already booked the invoices, is skipped, as there is nothing to confirm.
          const Json proposal = data("ke_toan_preview_auto_journal",
                                     {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
          if (!proposal.is_array() || proposal.empty()) continue;
          record("ke_toan_confirm_auto_journal", {{"params", {{"mst", mst}, {"chieu", chieu}, {"lines", proposal}}}});
        }
      }
      return;
    case Writer::BatchPosting:
      record("service_hub_chay_batch_hach_toan", {{"mstList", companies}});
      return;
    case Writer::StockReceipts:
      for (const char* mst : kMonthCompanies) {
        record("ke_toan_sync_kho_tu_hoa_don_mua", {{"mst", mst}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
      }
      return;
    case Writer::BatchStockSync:
      record("service_hub_chay_batch_dong_bo_kho", {{"mstList", companies}});
      return;
  }
}

void BookedMonthTest::book_in_order(const std::vector<Writer>& writers) {
  for (const Writer writer : writers) book(writer);
}

// Callers beyond the number of writers start over from the first: with 7 callers and 5 writers,
// callers 5 and 6 repeat writers 0 and 1, so that one writer also races against itself. The
// threads join when the vector goes out of scope, so all bookings have ended on return.
void BookedMonthTest::book_all_at_once(int callers) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < callers; ++i) {
    const Writer writer = kAllWriters[static_cast<std::size_t>(i) % kAllWriters.size()];
    // The writer is captured by value, since the loop variable is gone before the thread may get
    // to read it.
    threads.emplace_back([this, writer] { book(writer); });
  }
}

InvoiceFigures BookedMonthTest::counted_invoices(const std::string& mst, const std::string& chieu) {
  // The four figures come back as one text such as 3|100.0|10.0|110.0, which the loop below cuts
  // at the bars. TOTAL gives 0.0 where SUM would give NULL, and a single NULL would turn the whole
  // concatenation into NULL when no invoice matches.
  const std::string row = value(fmt::format(
      "SELECT COUNT(*) || '|' || TOTAL(tien_truoc_thue) || '|' || TOTAL(tien_thue) || '|' || TOTAL(tong_tien)"
      " FROM hoa_don WHERE mst_cty = {} AND chieu = {} AND ngay_hd BETWEEN '{}' AND '{}' AND {}",
      quoted(mst), quoted(chieu), kMonthFrom, kMonthTo, kCounted));
  InvoiceFigures out;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t bar = row.find('|', start);
    // For the last part `bar` is npos, and npos - start is still far longer than the text, so
    // substr takes everything to the end.
    parts.push_back(row.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  EXPECT_EQ(parts.size(), 4u) << row;
  if (parts.size() != 4) return out;
  out.count = std::stoi(parts[0]);
  out.net = std::stod(parts[1]);
  out.vat = std::stod(parts[2]);
  out.total = std::stod(parts[3]);
  return out;
}

std::vector<std::string> BookedMonthTest::uncounted_invoice_ids(const std::string& mst) {
  // The exact complement of kCounted, whose parentheses are needed for NOT to cover the whole
  // condition. There is no date limit here, unlike in counted_invoices().
  return rows(fmt::format("SELECT id FROM hoa_don WHERE mst_cty = {} AND NOT ({}) ORDER BY id", quoted(mst), kCounted));
}

// Sums each side over the company's whole journal, with no date limit. The prefix takes in
// sub-accounts, so "333" also counts 3331 and 33311. A line whose other side is NULL still counts
// on the side it has.
Turnover BookedMonthTest::journal(const std::string& mst, const std::string& prefix) {
  const std::string like = quoted(prefix + "%");
  Turnover out;
  out.no = std::stod(value(
      fmt::format("SELECT TOTAL(so_tien) FROM but_toan WHERE mst_cty = {} AND tk_no LIKE {}", quoted(mst), like)));
  out.co = std::stod(value(
      fmt::format("SELECT TOTAL(so_tien) FROM but_toan WHERE mst_cty = {} AND tk_co LIKE {}", quoted(mst), like)));
  return out;
}

// The net value booked from invoices: lines with both accounts whose voucher belongs to an invoice
// of this direction and wasn't entered by hand. The VAT lines are left out, known by a credit to
// 333 for sales and a debit to 133 for purchases, so the result compares with the invoices' net
// amount and not their total.
double BookedMonthTest::booked_value(const std::string& mst, const std::string& chieu) {
  return std::stod(value(
      fmt::format("SELECT TOTAL(bt.so_tien) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                  " JOIN hoa_don h ON h.id = ct.hoa_don_id WHERE bt.mst_cty = {} AND h.chieu = {} AND ct.nguon <> 'tay'"
                  " AND bt.tk_no IS NOT NULL"
                  " AND bt.tk_co IS NOT NULL AND NOT {}",
                  quoted(mst), quoted(chieu), chieu == "ban_ra" ? "bt.tk_co LIKE '333%'" : "bt.tk_no LIKE '133%'")));
}

// Debits less credits per partner tax code, so a customer who owes is positive on 131 and a
// supplier who is owed is negative on 331. Lines without a partner drop out in the join. Partner
// records with the same tax code are added together.
std::map<std::string, double> BookedMonthTest::partner_balances(const std::string& mst, const std::string& prefix,
                                                                const std::string& den_ngay) {
  const std::string like = quoted(prefix + "%");
  // The cut-off goes by the voucher's date and includes the day itself. An empty den_ngay means no
  // cut-off.
  const std::string dated =
      den_ngay.empty()
          ? ""
          : " AND (SELECT ct.ngay_ct FROM chung_tu ct WHERE ct.id = bt.chung_tu_id) <= " + quoted(den_ngay);
  std::map<std::string, double> out;
  for (const std::string& row :
       rows(fmt::format("SELECT dt.mst, TOTAL(CASE WHEN bt.tk_no LIKE {0} THEN bt.so_tien END)"
                        " - TOTAL(CASE WHEN bt.tk_co LIKE {0} THEN bt.so_tien END)"
                        " FROM but_toan bt JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id"
                        " WHERE bt.mst_cty = {1} AND (bt.tk_no LIKE {0} OR bt.tk_co LIKE {0}){2} GROUP BY dt.mst",
                        like, quoted(mst), dated))) {
    // The row is split at its last bar because the text before it might hold one, while the number
    // after it can't. The other two-column queries below are read the same way.
    const size_t bar = row.rfind('|');
    out[row.substr(0, bar)] = std::stod(row.substr(bar + 1));
  }
  return out;
}

std::map<std::string, double> BookedMonthTest::purchased_quantities(const std::string& mst) {
  std::map<std::string, double> out;
  // kCounted begins with its column name, so the "h." before it qualifies that column. Rewriting
  // kCounted to begin with a parenthesis, or to name a second column, would break this query.
  for (const std::string& detail : rows(fmt::format(
           "SELECT COALESCE(d.detail_json, h.detail_json) FROM hoa_don h LEFT JOIN hoa_don_detail d"
           " ON d.hoa_don_id = h.id WHERE h.mst_cty = {} AND h.chieu = 'mua_vao' AND h.ngay_hd BETWEEN '{}' AND '{}'"
           " AND h.{}",
           quoted(mst), kMonthFrom, kMonthTo, kCounted))) {
    const Json invoice = Json::parse(detail);
    for (const Json& line : invoice.at("hdhhdvu")) {
      const int kind = line.value("tchat", 1);
      // Lines of kind 3 and 4 bring no goods into stock and are skipped. A line without tchat
      // counts as kind 1, and one without sluong as quantity 0. Quantities add up by the goods'
      // name, so a negative line lowers what an earlier invoice brought in.
      if (kind == 3 || kind == 4) continue;
      out[line.at("ten").get<std::string>()] += line.value("sluong", 0.0);
    }
  }
  return out;
}

std::map<std::string, double> BookedMonthTest::received_quantities(const std::string& mst) {
  std::map<std::string, double> out;
  // Read from the posted lines of PN vouchers, not from the stock notes, and keyed by item name so
  // that the map can be set beside purchased_quantities(). There is no date limit, so receipts
  // outside the month would show up as a difference.
  for (const std::string& row :
       rows(fmt::format("SELECT vt.ten, TOTAL(bt.so_luong) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                        " JOIN vat_tu_hang_hoa vt ON vt.id = bt.vat_tu_id WHERE ct.mst_cty = {} AND ct.loai_ct = 'PN'"
                        " GROUP BY vt.ten",
                        quoted(mst)))) {
    const size_t bar = row.rfind('|');
    out[row.substr(0, bar)] = std::stod(row.substr(bar + 1));
  }
  return out;
}

Balances BookedMonthTest::hledger_balances(const std::string& mst, const std::vector<std::string>& args) {
  TempDir tmp;
  const auto file = tmp.path() / "books.journal";
  {
    // The connection goes back to the pool at the end of this block, before hledger runs on the
    // file. The file lives in tmp, which stays until the balances have been read.
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    if (!conn) return {};
    EXPECT_OK(write_hledger_journal(**conn, mst, file));
  }
  return hledger_bal(file, args);
}

std::map<std::string, double> BookedMonthTest::hledger_partner_balances(const std::string& mst,
                                                                        const std::string& prefix,
                                                                        const std::string& den_ngay) {
  TempDir tmp;
  const auto file = tmp.path() / "partners.journal";
  {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    if (!conn) return {};
    // The last argument asks for accounts that carry the partner after an @, the form the loop
    // below takes apart.
    EXPECT_OK(write_hledger_journal(**conn, mst, file, true));
  }
  std::map<std::string, double> out;
  for (const auto& [account, amount] : hledger_bal(file, {"-e", next_day(den_ngay)})) {
    // 131@0101234567 gives the partner 0101234567. Sub-accounts under the same prefix, such as
    // 1311@0101234567, add to the same entry. An account without an @ has no partner and is passed
    // over.
    const size_t at = account.find('@');
    if (at != std::string::npos && account.starts_with(prefix)) out[account.substr(at + 1)] += amount;
  }
  return out;
}

// Each two-sided line counts twice, as plus its amount on the debit account and minus it on the
// credit account, so the balances add up to zero. UNION ALL is essential: a plain UNION would
// merge equal lines and lose amounts. One-sided lines and accounts that come to zero are left out.
Balances BookedMonthTest::journal_balances(const std::string& mst) {
  Balances out;
  for (const std::string& row :
       rows(fmt::format("SELECT tk, TOTAL(so_tien) FROM (SELECT tk_no AS tk, so_tien FROM but_toan WHERE mst_cty = {0}"
                        " AND tk_no IS NOT NULL AND tk_co IS NOT NULL UNION ALL SELECT tk_co, -so_tien FROM but_toan"
                        " WHERE mst_cty = {0} AND tk_no IS NOT NULL AND tk_co IS NOT NULL) GROUP BY tk",
                        quoted(mst)))) {
    const size_t bar = row.rfind('|');
    const double amount = std::stod(row.substr(bar + 1));
    if (amount != 0) out[row.substr(0, bar)] = amount;
  }
  return out;
}

// Sets the stock cards, the item list, account 156, hledger and the stock notes against each
// other. The purchases they are held to are those of kMonthFrom to kMonthTo, so the dates passed
// in must take in that month's receipts.
void BookedMonthTest::expect_stock_cards_hold_the_purchases(const std::string& mst, const std::string& tu_ngay,
                                                            const std::string& den_ngay) {
  SCOPED_TRACE(mst + " stock cards from " + tu_ngay + " to " + den_ngay);
  std::map<std::string, double> on_cards;
  double card_value = 0;
  double listed_value = 0;
  for (const Json& item : data("ke_toan_list_vat_tu", {{"mst", mst}})) {
    const Json card =
        data("ke_toan_the_kho", {{"mst", mst}, {"maVt", item["ma_vt"]}, {"tuNgay", tu_ngay}, {"denNgay", den_ngay}});
    // Two items may share a name under different codes, so quantities are added and not assigned.
    // The invoices know only the name.
    on_cards[item["ten"].get<std::string>()] += card["tong_nhap_sl"].get<double>();
    card_value += card["ton_cuoi_tien"].get<double>();
    listed_value += item["gia_von_ton"].get<double>();
    EXPECT_EQ(item["so_luong_ton"].get<double>(), card["ton_cuoi_sl"].get<double>()) << item.dump();
  }
  EXPECT_EQ(on_cards, purchased_quantities(mst));
  const double in_156 = journal(mst, "156").no - journal(mst, "156").co;
  EXPECT_GT(in_156, 0);
  EXPECT_NEAR(card_value, in_156, kSameDong);
  EXPECT_NEAR(listed_value, in_156, kSameDong);
  // hledger is asked for the account 156 itself, while journal() takes everything that starts with
  // 156. The two agree when the goods are posted to 156 and not to accounts below it.
  EXPECT_NEAR(hledger_balances(mst)["156"], in_156, kSameDong);
  EXPECT_NEAR(
      std::stod(value("SELECT TOTAL(CASE p.loai_phieu WHEN 'NHAP' THEN c.thanh_tien ELSE -c.thanh_tien END)"
                      " FROM chi_tiet_phieu_kho c JOIN phieu_kho p ON p.id = c.phieu_kho_id WHERE p.mst_cty = " +
                      quoted(mst))),
      in_156, kSameDong)
      << "the notes (receipts less issues) hold what the cards received";
}

std::string BookedMonthTest::regime_in_settings(const std::string& mst) {
  // Asks the command that lists the companies and not the table, so the regime checked is the one
  // a user of the settings would see.
  for (const Json& company : data("lay_danh_sach_cong_ty", Json::object())) {
    if (company["mst"] == mst) return company["che_do_ke_toan"].get<std::string>();
  }
  ADD_FAILURE() << mst << " is not in the settings' list of companies";
  return "";
}

void BookedMonthTest::expect_only_accounts_of_its_regime(const std::string& mst) {
  const std::string che_do = regime_in_settings(mst);
  SCOPED_TRACE(mst + " on " + che_do);
  // An account is allowed if it stands in the regime's standard chart or is active in the chart
  // table, either as the company's own or under an empty mst_cty. The minimum of 100 shows that
  // the chart was found and read.
  std::set<std::string> allowed = standard_chart_accounts(che_do);
  ASSERT_GT(allowed.size(), 100u);
  for (const std::string& so_tk : rows(
           fmt::format("SELECT so_tk FROM danh_muc_tai_khoan WHERE mst_cty IN ({}, '') AND active = 1", quoted(mst)))) {
    allowed.insert(so_tk);
  }
  // Accounts from both sides are gathered, and UNION removes repeats. Asking for more than 5 of
  // them keeps the loop from passing on an empty journal. The hledger balances are then checked
  // too, since their account names come by way of the exported file.
  const std::vector<std::string> posted = rows(fmt::format(
      "SELECT DISTINCT tk FROM (SELECT tk_no AS tk FROM but_toan WHERE mst_cty = {0} UNION SELECT tk_co FROM"
      " but_toan WHERE mst_cty = {0}) WHERE tk IS NOT NULL",
      quoted(mst)));
  EXPECT_GT(posted.size(), 5u);
  for (const std::string& tk : posted) EXPECT_TRUE(allowed.contains(tk)) << tk << " posted, not of " << che_do;
  const Balances balances = hledger_balances(mst);
  EXPECT_GT(balances.size(), 5u);
  for (const auto& [account, amount] : balances) {
    EXPECT_TRUE(allowed.contains(account)) << account << " balanced by hledger, not of " << che_do;
  }
}

// The caller provides the directory, so it decides how long the exported file lasts. The returned
// book has already been read from it.
XlsxBook BookedMonthTest::template_workbook(const std::string& mst, const std::string& chieu, const TempDir& out) {
  const Json exported =
      data("export_excel_template",
           {{"params", {{"mst", mst}, {"tu_ngay", kMonthFrom}, {"den_ngay", kMonthTo}, {"loai", chieu}}},
            {"duongDanThuMuc", out.path().string()}});
  XlsxBook book = read_xlsx(exported["file_path"].get<std::string>());
  EXPECT_TRUE(book.error.empty()) << book.error;
  return book;
}

void BookedMonthTest::expect_vat_sheets_agree(const std::string& mst) {
  for (const std::string chieu : {"ban_ra", "mua_vao"}) {
    SCOPED_TRACE(mst + " " + chieu + " VAT sheets");
    const bool sales = chieu == "ban_ra";
    // VAT on sales is the credit side of 333 and VAT on purchases the debit side of 133. journal()
    // has no date limit while counted_invoices() covers the month, so this exact match needs a
    // journal that holds this month's invoices, each booked once.
    const double books = sales ? journal(mst, "333").co : journal(mst, "133").no;
    EXPECT_EQ(books, counted_invoices(mst, chieu).vat);
    const Json listing =
        data("ke_toan_bang_ke_thue", {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
    EXPECT_NEAR(listing["tong_thue"].get<double>(), books, kSameDong) << "VAT list";

    TempDir out;
    const XlsxBook book = template_workbook(mst, chieu, out);
    std::map<std::string, double> sheets;
    // Which sheets carry the VAT depends on the direction, and Bangke is read for both. Some give
    // it in a labelled total in column J, the others as a column that has to be added up, so a
    // wrong line shows as well as a wrong total.
    if (sales) {
      sheets["Vatra"] = labelled(book.sheet("Vatra"), "Tổng số thuế GTGT", "J");
      sheets["Vat"] = labelled(book.sheet("Vat"), "Tổng số thuế GTGT", "J");
      sheets["BR"] = column_sum(book.sheet("BR"), "Thuế");
      sheets["smartHD"] = column_sum(book.sheet("smartHD"), "THUEVND");
    } else {
      sheets["Vatvao"] = labelled(book.sheet("Vatvao"), "Tổng số thuế GTGT", "J");
      sheets["MV"] = column_sum(book.sheet("MV"), "Thuế");
      sheets["smartBN"] = column_sum(book.sheet("smartBN"), "THUEVND");
    }
    sheets["Bangke"] = column_sum(book.sheet("Bangke"), "Thuế");
    for (const auto& [name, vat] : sheets) EXPECT_NEAR(vat, books, kSameDong) << name;

    // An adjusting invoice's lines carry their part of its VAT: the Bangke lines of each lowering adjustment add up
    // to its own VAT.
    const XlsxSheet& bangke = book.sheet("Bangke");
    const std::vector<std::string> header = bangke.row_texts(1);
    const auto col = [&](const std::string& name) {
      return column_letters(static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin()));
    };
    std::map<std::string, double> by_number;
    for (std::uint32_t row = 2; row <= bangke.last_row(); ++row) {
      // Lines are gathered under series/number, the same key the query below builds from
      // ky_hieu_hd and so_hd, so an invoice spread over several lines is compared as a whole.
      by_number[bangke.text(col("Số seri") + std::to_string(row)) + "/" +
                bangke.text(col("Số") + std::to_string(row))] += bangke.number(col("Thuế") + std::to_string(row));
    }
    for (const std::string& row :
         rows(fmt::format("SELECT ky_hieu_hd || '/' || so_hd || '|' || tien_thue FROM hoa_don WHERE mst_cty = {}"
                          " AND chieu = {} AND trang_thai = 'Hóa đơn điều chỉnh' AND tien_truoc_thue < 0",
                          quoted(mst), quoted(chieu)))) {
      const std::size_t bar = row.rfind('|');
      // An adjustment whose lines are missing from the sheet reads as 0 here and so fails against
      // its negative VAT.
      EXPECT_NEAR(by_number[row.substr(0, bar)], std::stod(row.substr(bar + 1)), kSameDong) << row;
    }
  }
}

void BookedMonthTest::expect_ageing_agrees(const std::string& mst, const std::string& ngay_chot) {
  for (const std::string account : {"131", "331"}) {
    SCOPED_TRACE(mst + " " + account + " ageing at " + ngay_chot);
    // Balances are debits less credits. A supplier with 30 paid of 100 stands at -70 on 331, and
    // the sign turns that into the 70 the report shows as con_lai.
    const double sign = account == "131" ? 1 : -1;  // what is owed on the account's own side
    const std::map<std::string, double> balances = partner_balances(mst, account, ngay_chot);
    expect_same(balances, hledger_partner_balances(mst, account, ngay_chot), "SQL and hledger per partner", kSameDong);
    const Json ageing = data("ke_toan_bao_cao_tuoi_no", {{"mst", mst}, {"taiKhoan", account}, {"ngayChot", ngay_chot}});
    std::map<std::string, double> open;
    double total = 0;
    double paid_ahead = 0;
    for (const Json& row : ageing["chi_tiet"]) {
      open[row["mst"].get<std::string>()] += row["con_lai"].get<double>();
      total += row["con_lai"].get<double>();
      if (row["nhom_tuoi_no"] == "Trả trước") {
        // Paid ahead: a credit of the partner, no invoice, not aged.
        EXPECT_LT(row["con_lai"].get<double>(), 0) << row.dump();
        EXPECT_EQ(row["so_hd"], "") << row.dump();
        EXPECT_EQ(row["so_ngay_qua_han"], 0) << row.dump();
        paid_ahead += row["con_lai"].get<double>();
      }
    }
    EXPECT_NEAR(ageing["tong_cong_no"].get<double>(), total, kSameDong);
    // Rows of 100 and 50 with 20 paid ahead give a total of 130, while the age groups hold 150.
    // Subtracting paid_ahead, which is -20, from the total gives that 150.
    EXPECT_NEAR(ageing["trong_han_0_30"].get<double>() + ageing["qua_han_31_60"].get<double>() +
                    ageing["qua_han_61_90"].get<double>() + ageing["qua_han_tren_90"].get<double>(),
                total - paid_ahead, kSameDong)
        << "what was paid ahead is in no age group";
    // The total is the account's balance in the journal through the cut-off.
    EXPECT_NEAR(total,
                sign * std::stod(value(fmt::format(
                           "SELECT TOTAL(CASE WHEN bt.tk_no LIKE '{0}%' THEN bt.so_tien ELSE 0 END)"
                           " - TOTAL(CASE WHEN bt.tk_co LIKE '{0}%' THEN bt.so_tien ELSE 0 END) FROM but_toan bt"
                           " JOIN chung_tu ct ON ct.id = bt.chung_tu_id WHERE ct.mst_cty = {1} AND ct.ngay_ct <= {2}",
                           account, quoted(mst), quoted(ngay_chot)))),
                kSameDong);
    ASSERT_FALSE(open.empty());
    for (const auto& [partner, balance] : balances) {
      // A partner missing from the report reads as 0 here, and so fails unless its balance is
      // about zero. Checked partners are erased, so what remains has rows in the report but no
      // balance in the journal, and those rows must cancel out.
      EXPECT_NEAR(open[partner], sign * balance, kSameDong) << partner;
      open.erase(partner);
    }
    for (const auto& [partner, left] : open) EXPECT_NEAR(left, 0, kSameDong) << partner << " has no balance";
  }
}

void BookedMonthTest::expect_letters_agree(const std::string& mst, const std::string& ngay_chot) {
  for (const std::string account : {"131", "331"}) {
    SCOPED_TRACE(mst + " " + account + " letters at " + ngay_chot);
    const double sign = account == "131" ? 1 : -1;
    // The partners come from hledger, so one with a balance there gets its letter checked even if
    // the application's own reports leave it out.
    const std::map<std::string, double> balances = hledger_partner_balances(mst, account, ngay_chot);
    ASSERT_FALSE(balances.empty());
    for (const auto& [partner, balance] : balances) {
      const Json letter = data("ke_toan_thu_xac_nhan_cong_no",
                               {{"mst", mst}, {"mstDoiTac", partner}, {"taiKhoan", account}, {"ngayChot", ngay_chot}});
      EXPECT_NEAR(letter["so_du_cuoi_ky"].get<double>(), sign * balance, kSameDong) << partner;
      EXPECT_NEAR(letter["so_du_dau_ky"].get<double>() + letter["tong_phat_sinh_tang"].get<double>() -
                      letter["tong_phat_sinh_giam"].get<double>(),
                  letter["so_du_cuoi_ky"].get<double>(), kSameDong)
          << partner << ": opening, increases and decreases add up to the closing balance";
      // The invoices listed must account for all of the period's increases. An increase posted
      // without an invoice would break this, so the check suits a journal whose receivables and
      // payables grow through invoices.
      double listed = 0;
      for (const Json& row : letter["hoa_don_chi_tiet"]) listed += row["tong_tien"].get<double>();
      EXPECT_NEAR(listed, letter["tong_phat_sinh_tang"].get<double>(), kSameDong) << partner;
    }
  }
}

void BookedMonthTest::expect_journal_is_trial_balance(const std::string& mst, const std::string& tu_ngay,
                                                      const std::string& den_ngay) {
  SCOPED_TRACE(mst + " journal from " + tu_ngay + " to " + den_ngay);
  const Json range{{"mst", mst}, {"tuNgay", tu_ngay}, {"denNgay", den_ngay}};
  const Json journal = data("ke_toan_so_nhat_ky", range);
  ASSERT_FALSE(journal["items"].empty());
  // Each line's amount belongs once to the debit and once to the credit turnover, so the plain sum
  // of the lines must equal both totals. The comparison is exact, with no tolerance for rounding.
  double total = 0;
  for (const Json& row : journal["items"]) {
    EXPECT_FALSE(row["tk_no"].is_null() && row["tk_co"].is_null()) << row.dump();
    total += row["so_tien"].get<double>();
  }
  const Json trial = data("ke_toan_can_doi_tai_khoan", range);
  EXPECT_EQ(total, trial["tong_no"].get<double>());
  EXPECT_EQ(total, trial["tong_co"].get<double>());

  // The CSV: one record per journal line, its whole-đồng amounts adding up to the turnover to within half a đồng a
  // line.
  const std::string path = data("ke_toan_export_so_sach_csv", range)["file"].get<std::string>();
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::istringstream lines(text.str());
  std::string line;
  std::getline(lines, line);  // the header
  std::size_t records = 0;
  double csv_total = 0;
  // Records are split at line ends and plain commas with no regard for quotes, so the first six
  // fields must hold neither. Fields 3 and 4 are the accounts and field 5 is the amount; commas in
  // later text only add fields that nobody reads.
  while (std::getline(lines, line)) {
    ++records;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    ASSERT_GE(fields.size(), 6u) << line;
    EXPECT_FALSE(fields[3].empty() && fields[4].empty()) << line;
    csv_total += std::stod(fields[5]);
  }
  EXPECT_EQ(records, journal["items"].size());
  // Rounding to whole đồng moves a line by at most 0.5, so 40 lines may differ from the journal by
  // up to 20.
  EXPECT_LE(std::fabs(csv_total - total), 0.5 * static_cast<double>(records));
}

void BookedMonthTest::expect_trial_balance_is_hledger(const std::string& mst, const std::string& tu_ngay,
                                                      const std::string& den_ngay) {
  SCOPED_TRACE(mst + " trial balance from " + tu_ngay + " to " + den_ngay);
  const Json range{{"mst", mst}, {"tuNgay", tu_ngay}, {"denNgay", den_ngay}};
  const std::string end = next_day(den_ngay);
  // The turnover of each account on either side, whatever the amounts' signs (a reversal's are negated).
  const Json trial = data("ke_toan_can_doi_tai_khoan", range);
  Balances debit, credit;
  for (const Json& row : trial["items"]) {
    // Accounts without movement on a side are left out, and credits are negated because hledger
    // shows them as negative amounts. The values are assigned and not added, which relies on one
    // row per account.
    if (row["phat_sinh_no"].get<double>() != 0) debit[row["tai_khoan"]] = row["phat_sinh_no"].get<double>();
    if (row["phat_sinh_co"].get<double>() != 0) credit[row["tai_khoan"]] = -row["phat_sinh_co"].get<double>();
  }
  EXPECT_FALSE(debit.empty());
  EXPECT_FALSE(credit.empty());
  // hledger's -b includes its day and -e excludes it, so `end` is the day after den_ngay. The side
  // tag picks the debit or the credit postings, which the sign alone couldn't do for reversals.
  expect_same(debit, hledger_balances(mst, {"-b", tu_ngay, "-e", end, "tag:side=no"}), "debit turnover", kSameDong);
  expect_same(credit, hledger_balances(mst, {"-b", tu_ngay, "-e", end, "tag:side=co"}), "credit turnover", kSameDong);

  // The detailed trial balance lists every account hledger balances, each carrying the accounts below it.
  const Json detailed = data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range);
  std::vector<std::string> accounts;
  Balances opening, closing;
  for (const Json& row : detailed["items"]) {
    const std::string so_tk = row["so_tk"].get<std::string>();
    accounts.push_back(so_tk);
    const double du_dau = row["du_dau_no"].get<double>() - row["du_dau_co"].get<double>();
    const double du_cuoi = row["du_cuoi_no"].get<double>() - row["du_cuoi_co"].get<double>();
    if (du_dau != 0) opening[so_tk] = du_dau;
    if (du_cuoi != 0) closing[so_tk] = du_cuoi;
  }
  const Balances hledger_closing = hledger_balances(mst, {"-e", end});
  for (const auto& [account, unused] : hledger_closing) {
    EXPECT_NE(std::find(accounts.begin(), accounts.end(), account), accounts.end()) << account << " is not listed";
  }
  // With tu_ngay as the excluded end, hledger gives what was posted before the period, which is
  // the opening balance. summed_by_prefix then adds accounts into those above them, so an amount
  // on 1111 also counts in 111 when both are listed, as in the report's rows.
  expect_same(opening, summed_by_prefix(hledger_balances(mst, {"-e", tu_ngay}), accounts), "opening balance",
              kSameDong);
  expect_same(closing, summed_by_prefix(hledger_closing, accounts), "closing balance", kSameDong);
  // The two reports are separate commands, so their turnover totals are compared too. Agreement of
  // the balances alone would miss an amount added equally to both sides.
  EXPECT_NEAR(detailed["tong_ps_no"].get<double>(), trial["tong_no"].get<double>(), kSameDong);
  EXPECT_NEAR(detailed["tong_ps_co"].get<double>(), trial["tong_co"].get<double>(), kSameDong);
  EXPECT_TRUE(detailed["can_doi"].get<bool>());
}

}  // namespace sokara::testing
