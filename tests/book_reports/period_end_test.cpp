// The period end of books the system itself produced: months downloaded from the stand-in portal and booked by every
// writer, with depreciation, the cost of goods, a revenue deduction and a monthly closing; then a bank statement of
// the month's receipts and payments, imported and posted. Held against SQL over the journal (closing vouchers left
// out where the statement leaves them out) and hledger: each month's and the year's income statement, 911 after each
// closing, the ledger of every account against its trial-balance row, the tax-filing XML's whole đồng, the names of
// every row; the ageing and partner balances against the journal per partner, and the reconciliation of what was
// posted. A company put on Circular 133 books the same with every writer and is kept on that circular's chart; VAT
// goes to the same leaves whichever writer posts it.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "books/voucher_checks.h"
#include "support/booked_month.h"
#include "support/child_process.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

constexpr const char* kMst = kMonthCompanies[0];
constexpr const char* kYearFrom = "2025-01-01";
constexpr const char* kYearTo = "2025-12-31";

// The accounts a closing clears, with those below them; the statement's lines take them by their first three digits.
constexpr std::array<const char*, 10> kClosed{"511", "515", "521", "632", "635", "641", "642", "711", "811", "821"};

class PeriodEnd : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
  }

  Json range(const std::string& mst, const std::string& tu, const std::string& den) {
    return Json{{"mst", mst}, {"tuNgay", tu}, {"denNgay", den}};
  }

  // One call that must answer success; its reply is kept with the others.
  void must(const std::string& command, const Json& args) {
    const std::string reply = call(command, args);
    EXPECT_THAT(reply, ::testing::StartsWith(R"({"success":true,)")) << command << " " << args.dump();
    replies.push_back(command + ": " + reply);
  }

  // The month `tu`..`den` of `mst` booked by the writers that take a window: the auto-journal for the sales (every
  // proposed line kept), vouchers from invoices for the rest, and the stock receipts of the purchases.
  void book_month(const std::string& mst, const std::string& tu, const std::string& den) {
    Json sales = range(mst, tu, den);
    sales["chieu"] = "ban_ra";
    const Json proposal = data("ke_toan_preview_auto_journal", sales);
    if (proposal.is_array() && !proposal.empty()) {
      must("ke_toan_confirm_auto_journal", {{"params", {{"mst", mst}, {"chieu", "ban_ra"}, {"lines", proposal}}}});
    }
    for (const char* chieu : {"ban_ra", "mua_vao"}) {
      Json args = range(mst, tu, den);
      args["chieu"] = chieu;
      must("ke_toan_sinh_but_toan_tu_hoa_don", args);
    }
    must("ke_toan_sync_kho_tu_hoa_don_mua", range(mst, tu, den));
  }

  std::vector<std::string> replies;

  // What the income statement must show for the range, summed straight from the journal without the closing
  // vouchers: credit less debit for revenue (first digit 5 or 7), debit less credit for the rest, per three digits.
  std::map<std::string, double> journal_statement(const std::string& mst, const std::string& tu,
                                                  const std::string& den) {
    std::map<std::string, double> by_prefix;
    for (const std::string& row : rows(fmt::format(
             "SELECT substr(tk, 1, 3), TOTAL(no) - TOTAL(co) FROM ("
             " SELECT b.tk_no AS tk, b.so_tien AS no, 0 AS co FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
             " WHERE b.mst_cty = '{0}' AND c.ngay_ct BETWEEN '{1}' AND '{2}' AND c.nguon <> 'ket_chuyen'"
             " UNION ALL SELECT b.tk_co, 0, b.so_tien FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
             " WHERE b.mst_cty = '{0}' AND c.ngay_ct BETWEEN '{1}' AND '{2}' AND c.nguon <> 'ket_chuyen')"
             " WHERE length(tk) >= 3 GROUP BY 1",
             mst, tu, den))) {
      const size_t bar = row.find('|');
      const std::string prefix = row.substr(0, bar);
      const double debit_less_credit = std::stod(row.substr(bar + 1));
      by_prefix[prefix] = prefix[0] == '5' || prefix[0] == '7' ? -debit_less_credit : debit_less_credit;
    }
    const auto b = [&](const char* p) { return by_prefix.contains(p) ? by_prefix.at(p) : 0.0; };
    std::map<std::string, double> lines;
    lines["01"] = b("511");
    lines["02"] = -b("521");  // deductions enter as a positive amount
    lines["10"] = std::max(lines["01"] - lines["02"], 0.0);
    lines["11"] = b("632");
    lines["20"] = lines["10"] - lines["11"];
    lines["30"] = lines["20"] + b("515") - b("635") - b("641") - b("642");
    lines["40"] = b("711") - b("811");
    lines["50"] = lines["30"] + lines["40"];
    lines["60"] = lines["50"] - std::max(b("821"), 0.0);
    return lines;
  }

  std::map<std::string, double> statement(const std::string& mst, const std::string& tu, const std::string& den) {
    std::map<std::string, double> out;
    for (const Json& line : data("ke_toan_bao_cao_ket_qua_kinh_doanh", range(mst, tu, den))) {
      out[line["ma_so"].get<std::string>()] = line["so_tien"].get<double>();
    }
    return out;
  }

  void expect_statement_is_the_journals(const std::string& mst, const std::string& tu, const std::string& den) {
    SCOPED_TRACE(tu + ".." + den);
    const auto shown = statement(mst, tu, den);
    for (const auto& [ma_so, amount] : journal_statement(mst, tu, den)) {
      EXPECT_NEAR(shown.at(ma_so), amount, 0.005) << "line " << ma_so;
    }
  }

  // Credit less debit of 911 over the range, closings included.
  double result_in_911(const std::string& mst, const std::string& tu, const std::string& den) {
    return std::stod(value(fmt::format(
        "SELECT TOTAL(CASE WHEN b.tk_co = '911' THEN b.so_tien END) - TOTAL(CASE WHEN b.tk_no = '911' THEN b.so_tien"
        " END) FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE b.mst_cty = '{}'"
        " AND c.ngay_ct BETWEEN '{}' AND '{}'",
        mst, tu, den)));
  }

  // The month's own postings beside the invoices: an asset's depreciation, the average cost of what was sold, and a
  // trade discount given to a customer on 5211.
  // (Under Circular 133 a deduction is debited to revenue itself: `deduction` 511.)
  void book_period_end_postings(const std::string& mst, const std::string& ky, const std::string& tu,
                                const std::string& den, const std::string& deduction = "5211") {
    must("ke_toan_tinh_khau_hao", {{"mst", mst}, {"ky", ky}});
    must("ke_toan_tinh_gia_xuat_kho_binh_quan",
         {{"mst", mst}, {"tuNgay", tu}, {"denNgay", den}, {"tuDongSinhChungTu", true}});
    must("ke_toan_save_chung_tu",
         {{"params",
           {{"mst_cty", mst},
            {"so_ct", "CKTM-" + ky},
            {"ngay_ct", den},
            {"loai_ct", "PKT"},
            {"dien_giai", "Chiết khấu thương mại"},
            {"but_toan", Json::array({{{"tk_no", deduction}, {"tk_co", "131"}, {"so_tien", 2000000}}})}}}});
  }
};

// What is written into a month after its closing: every writer whose write changes what the closing carried says the
// closing must be run again; one that moves no result, or writes after the closing date, says nothing. The closing run
// again closes what was left open onto its own voucher, so 911 is the month's result and the closed accounts stand at
// 0 again; with nothing left open it answers that the month is closed.
TEST_F(PeriodEnd, AWriteIntoAClosedMonthSaysSoAndTheClosingRunAgainClosesWhatItLeftOpen) {
  download(kMonthFrom, kMonthTo, {kMst});
  ASSERT_FALSE(HasFatalFailure());
  book_month(kMst, kMonthFrom, kMonthTo);
  ok("ke_toan_upsert_tscd",
     {{"params",
       {{"mst_cty", kMst}, {"ma_ts", "XE"}, {"ten", "Xe tải"}, {"nguyen_gia", 120000000}, {"so_thang_kh", 60}}}});
  const auto voucher = [](const std::string& so_ct, const std::string& ngay, const std::string& tk_no,
                          const std::string& tk_co, double so_tien) {
    return Json{{"params",
                 {{"mst_cty", kMst},
                  {"so_ct", so_ct},
                  {"ngay_ct", ngay},
                  {"loai_ct", "PKT"},
                  {"but_toan", Json::array({{{"tk_no", tk_no}, {"tk_co", tk_co}, {"so_tien", so_tien}}})}}}};
  };
  const int64_t to_delete =
      data("ke_toan_save_chung_tu", voucher("CP-XOA", "2025-03-10", "6428", "1111", 300000))["id"];
  // One sale of the month taken out of the books before the closing, to be booked after it.
  const std::string sale = value(fmt::format(
      "SELECT hoa_don_id FROM chung_tu WHERE mst_cty = '{}' AND loai_ct = 'BH' AND hoa_don_id IS NOT NULL LIMIT 1",
      kMst));
  for (const std::string& id : rows("SELECT id FROM chung_tu WHERE hoa_don_id = " + sale)) {
    must("ke_toan_delete_chung_tu", {{"mst", kMst}, {"id", std::stoll(id)}});
  }
  must("ke_toan_ket_chuyen", range(kMst, kMonthFrom, kMonthTo));

  const std::string note =
      "Sổ của kỳ đã kết chuyển (kết chuyển ngày 31/03/2025) vừa thay đổi: cần chạy lại kết chuyển cho kỳ này";
  Json sales = range(kMst, kMonthFrom, kMonthTo);
  sales["chieu"] = "ban_ra";
  Json cost = range(kMst, kMonthFrom, kMonthTo);
  cost["tuDongSinhChungTu"] = true;
  struct Late {
    const char* name;
    std::string command;
    Json args;
    bool warns;
  };
  const std::vector<Late> writes{
      {"ExpenseTypedByHand", "ke_toan_save_chung_tu", voucher("CP-MUON", "2025-03-20", "6428", "1111", 5000000), true},
      {"CashMovedBetweenAccounts", "ke_toan_save_chung_tu", voucher("CK-QUY", "2025-03-20", "1121", "1111", 700000),
       false},
      {"ExpenseOfTheNextMonth", "ke_toan_save_chung_tu", voucher("CP-T4", "2025-04-02", "6428", "1111", 400000), false},
      {"ExpenseDeleted", "ke_toan_delete_chung_tu", {{"mst", kMst}, {"id", to_delete}}, true},
      {"SaleBookedLate", "ke_toan_sinh_but_toan_tu_hoa_don", sales, true},
      {"DepreciationOfTheMonth", "ke_toan_tinh_khau_hao", {{"mst", kMst}, {"ky", "2025-03"}}, true},
      {"CostOfGoodsOfTheMonth", "ke_toan_tinh_gia_xuat_kho_binh_quan", cost, true},
  };
  for (const Late& write : writes) {
    SCOPED_TRACE(write.name);
    const Json reply = Json::parse(call(write.command, write.args));
    ASSERT_EQ(reply["success"], true) << reply.dump();
    const std::string message = reply["message"].is_string() ? reply["message"].get<std::string>() : "";
    EXPECT_EQ(message.find(note) != std::string::npos, write.warns) << message;
  }
  const auto month = statement(kMst, kMonthFrom, kMonthTo);
  EXPECT_GT(std::abs(result_in_911(kMst, kMonthFrom, kMonthTo) - month.at("60")), 1000.0) << "left open";

  const Json again = Json::parse(call("ke_toan_ket_chuyen", range(kMst, kMonthFrom, kMonthTo)));
  ASSERT_EQ(again["success"], true) << again.dump();
  EXPECT_EQ(again["data"]["created"], 0);
  const int64_t added = again["data"]["so_but_toan"];
  EXPECT_GE(added, 4) << "6428, 5111, 632 and the depreciation's cost";
  EXPECT_EQ(
      again["message"],
      fmt::format("Kỳ này đã kết chuyển trước đó: đã kết chuyển thêm {} dòng còn mở vào chứng từ KC20250331", added));
  EXPECT_EQ(statement(kMst, kMonthFrom, kMonthTo), month);
  EXPECT_NEAR(result_in_911(kMst, kMonthFrom, kMonthTo), month.at("60"), 0.005);
  for (const Json& row : data("ke_toan_can_doi_tai_khoan", range(kMst, kMonthFrom, kMonthTo))["items"]) {
    const std::string tk = row["tai_khoan"];
    if (std::none_of(kClosed.begin(), kClosed.end(), [&](const char* c) { return tk.starts_with(c); })) continue;
    EXPECT_NEAR(row["phat_sinh_no"].get<double>(), row["phat_sinh_co"].get<double>(), 0.005) << tk << " open";
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE nguon = 'ket_chuyen'"), "1");
  EXPECT_EQ(call("ke_toan_ket_chuyen", range(kMst, kMonthFrom, kMonthTo)),
            R"({"success":false,"data":null,"error":"Đã kết chuyển cho kỳ này","message":null})");
  expect_same(journal_balances(kMst), hledger_balances(kMst), "balance");
}

// A quarter booked month by month with every writer, each month closed: the statements, 911, the ledgers, the
// tax-filing XML and the names hold, to the đồng.
TEST_F(PeriodEnd, AQuarterBookedAndClosedMonthlyGivesStatementsAnAccountantCanSign) {
  const std::vector<std::array<std::string, 3>> months{{"2025-02", "2025-02-01", "2025-02-28"},
                                                       {kMonthFrom, kMonthFrom, kMonthTo}};
  download("2025-02-01", kMonthTo, {kMst});
  ASSERT_FALSE(HasFatalFailure());
  ok("ke_toan_upsert_tscd",
     {{"params",
       {{"mst_cty", kMst}, {"ma_ts", "XE"}, {"ten", "Xe tải"}, {"nguyen_gia", 100000000}, {"so_thang_kh", 7}}}});
  for (const auto& [ky_text, tu, den] : months) {
    const std::string ky = ky_text.substr(0, 7);
    SCOPED_TRACE(ky);
    book_month(kMst, tu, den);
    book_period_end_postings(kMst, ky, tu, den);
    expect_statement_is_the_journals(kMst, tu, den);
    const auto before = statement(kMst, tu, den);
    EXPECT_NE(before.at("60"), 0.0);
    must("ke_toan_ket_chuyen", range(kMst, tu, den));
    // The closed month still shows what it earned and spent; 911 carries its result; the closed accounts stand at 0.
    EXPECT_EQ(statement(kMst, tu, den), before);
    EXPECT_NEAR(result_in_911(kMst, tu, den), before.at("60"), 0.005);
    for (const Json& row : data("ke_toan_can_doi_tai_khoan", range(kMst, tu, den))["items"]) {
      const std::string tk = row["tai_khoan"];
      if (std::none_of(kClosed.begin(), kClosed.end(), [&](const char* c) { return tk.starts_with(c); })) continue;
      EXPECT_NEAR(row["phat_sinh_no"].get<double>(), row["phat_sinh_co"].get<double>(), 0.005) << tk << " open";
    }
  }
  // The year: its statement is the journal's, and a yearly closing after the monthly ones closes nothing more.
  expect_statement_is_the_journals(kMst, kYearFrom, kYearTo);
  must("ke_toan_ket_chuyen", range(kMst, kYearFrom, kYearTo));
  EXPECT_EQ(
      value("SELECT COUNT(*) FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE c.so_ct = 'KC20251231'"),
      "0");
  EXPECT_NEAR(result_in_911(kMst, kYearFrom, kYearTo), statement(kMst, kYearFrom, kYearTo).at("60"), 0.005);

  // Every row of the detailed trial balance has a name, and the ledger of each three-digit account is its row.
  const Json detailed = data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range(kMst, kYearFrom, kYearTo));
  ASSERT_FALSE(detailed["items"].empty());
  for (const Json& row : detailed["items"]) {
    const std::string tk = row["so_tk"];
    EXPECT_NE(row["ten_tk"], "") << tk << " has no name";
    if (tk.size() != 3) continue;
    const Json ledger =
        data("ke_toan_so_cai", {{"mst", kMst}, {"taiKhoan", tk}, {"tuNgay", kYearFrom}, {"denNgay", kYearTo}});
    EXPECT_NEAR(ledger["tong_no"].get<double>(), row["phat_sinh_no"].get<double>(), 0.005) << tk;
    EXPECT_NEAR(ledger["tong_co"].get<double>(), row["phat_sinh_co"].get<double>(), 0.005) << tk;
  }
  EXPECT_EQ(detailed["can_doi"], true);

  // Every amount the system posted is whole đồng, so the tax-filing XML's whole amounts balance to the đồng.
  EXPECT_EQ(
      value(fmt::format("SELECT COUNT(*) FROM but_toan WHERE mst_cty = '{}' AND so_tien != round(so_tien)", kMst)),
      "0");
  const std::string xml = data("ke_toan_bctc_xml", {{"mst", kMst}, {"nam", 2025}})["xml"];
  double no = 0, co = 0;
  const std::regex account_line(R"(<PhatSinhNo>(-?\d+)</PhatSinhNo><PhatSinhCo>(-?\d+)</PhatSinhCo>)");
  for (std::sregex_iterator it(xml.begin(), xml.end(), account_line), end; it != end; ++it) {
    no += std::stod((*it)[1]);
    co += std::stod((*it)[2]);
  }
  EXPECT_GT(no, 0);
  EXPECT_EQ(no, co);
  expect_same(journal_balances(kMst), hledger_balances(kMst), "balance");
}

// The month's bank statement: a receipt for each of the first customers' sales and a payment for each of the first
// suppliers' purchases, imported, then posted by the voucher form naming the partner. The ageing's outstanding per
// partner is its balance on 131 (331) in the journal; what was posted is shown booked, not suggested again; and the
// same statement imported again adds nothing.
TEST_F(PeriodEnd, AStatementPostedByPartnerSettlesTheAgeingAndIsNotSuggestedAgain) {
  download_month();
  ASSERT_FALSE(HasFatalFailure());
  book_in_order({Writer::InvoiceVouchers, Writer::StockReceipts});
  std::string statement_text = "Ngày;Số CT;Diễn giải;Ghi nợ;Ghi có;Số dư\n";
  struct Posted {
    std::string tk_no, tk_co, mst_doi_tac;
    double so_tien;
  };
  std::vector<Posted> postings;
  for (const char* chieu : {"ban_ra", "mua_vao"}) {
    const bool sale = std::string(chieu) == "ban_ra";
    const std::string party = sale ? "mst_nguoi_mua" : "mst_nguoi_ban";
    for (const std::string& row : rows(fmt::format(
             "SELECT so_hd, {0}, tong_tien FROM hoa_don WHERE mst_cty = '{1}' AND chieu = '{2}' AND tong_tien > 0"
             " AND trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế') AND {0} <> ''"
             " ORDER BY id LIMIT 8",
             party, kMst, chieu))) {
      const size_t a = row.find('|'), b = row.rfind('|');
      const std::string so_hd = row.substr(0, a), mst_doi_tac = row.substr(a + 1, b - a - 1);
      // Part of each invoice, in whole đồng.
      const double so_tien = std::floor(std::stod(row.substr(b + 1)) / 2);
      statement_text +=
          fmt::format("31/03/2025;FT{};{} HD {} {};{};{};0\n", postings.size(), sale ? "Thu tien" : "Tra tien", so_hd,
                      mst_doi_tac, sale ? 0 : so_tien, sale ? so_tien : 0);
      postings.push_back(sale ? Posted{"1121", "131", mst_doi_tac, so_tien}
                              : Posted{"331", "1121", mst_doi_tac, so_tien});
    }
  }
  ASSERT_GE(postings.size(), 4u);
  const Json input{{"input",
                    {{"mst", kMst},
                     {"ngan_hang", "Vietcombank"},
                     {"so_tai_khoan", "0071000123456"},
                     {"chu_tai_khoan", "Công ty"},
                     {"csv_content", statement_text}}}};
  EXPECT_EQ(data("ke_toan_import_sao_ke_ngan_hang", input)["imported"], postings.size());
  for (size_t i = 0; i < postings.size(); ++i) {
    const Posted& p = postings[i];
    const std::string id = value(fmt::format(
        "SELECT id FROM doi_tuong WHERE mst_cty = '{}' AND mst = '{}' ORDER BY id LIMIT 1", kMst, p.mst_doi_tac));
    ASSERT_FALSE(id.empty()) << p.mst_doi_tac << " has no partner";
    must("ke_toan_save_chung_tu", {{"params",
                                    {{"mst_cty", kMst},
                                     {"so_ct", fmt::format("NH{:03}", i)},
                                     {"ngay_ct", kMonthTo},
                                     {"loai_ct", p.tk_no == "1121" ? "PT" : "UNC"},
                                     {"but_toan", Json::array({{{"tk_no", p.tk_no},
                                                                {"tk_co", p.tk_co},
                                                                {"so_tien", p.so_tien},
                                                                {"doi_tuong_id", std::stoll(id)}}})}}}});
  }

  for (const char* account : {"131", "331"}) {
    SCOPED_TRACE(account);
    const bool receivable = std::string(account) == "131";
    std::map<std::string, double> owed;
    const Json ageing = data("ke_toan_bao_cao_tuoi_no", {{"mst", kMst}, {"taiKhoan", account}, {"ngayChot", kMonthTo}});
    for (const Json& row : ageing["chi_tiet"]) owed[row["mst"].get<std::string>()] += row["con_lai"].get<double>();
    for (const auto& [mst_doi_tac, balance] : partner_balances(kMst, account)) {
      const double on_books = receivable ? balance : -balance;
      // A partner whose adjustment lowered a debt of an earlier month, with no open invoice to take it, is owed it
      // back: the ageing lowers what is owed by as much as the books do.
      EXPECT_NEAR(owed[mst_doi_tac], on_books, 0.005) << mst_doi_tac;
      owed.erase(mst_doi_tac);
    }
    for (const auto& [mst_doi_tac, left] : owed)
      EXPECT_NEAR(left, 0, 0.005) << mst_doi_tac << " owes nothing in the books";
  }

  // Every transaction of the statement was posted: each shows its voucher and none is suggested again.
  const Json suggestions = data("ke_toan_doi_soat_ngan_hang", {{"mst", kMst}});
  ASSERT_EQ(suggestions.size(), postings.size());
  for (const Json& s : suggestions) {
    EXPECT_THAT(s["goi_y_dinh_khoan"].get<std::string>(), ::testing::StartsWith("Đã ghi sổ: chứng từ NH")) << s.dump();
  }
  const Json again = data("ke_toan_import_sao_ke_ngan_hang", input);
  EXPECT_EQ(again["imported"], 0);
  EXPECT_EQ(again["skipped"], postings.size());
}

// A household business under its 12-digit personal number, stored by an earlier build (as a portal login stores it),
// downloads its month from the stand-in portal, books it with the auto-journal and vouchers from invoices, names a
// 12-digit partner, and is deleted with its books: every command takes the code the authority issued.
TEST_F(PeriodEnd, AHouseholdBusinessUnderItsTwelveDigitCodeBooksItsMonthAndIsDeleted) {
  const std::string household = "001085012345";
  download(kMonthFrom, kMonthTo, {household});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '" + household + "'"), "0");
  must("ke_toan_upsert_doi_tuong",
       {{"params", {{"mst_cty", household}, {"ma_dt", "HKD2"}, {"ten", "Hộ kinh doanh B"}, {"mst", "079185001234"}}}});
  book_month(household, kMonthFrom, kMonthTo);
  for (const std::string& reply : replies) EXPECT_THAT(reply, ::testing::HasSubstr(R"({"success":true,)")) << reply;
  EXPECT_EQ(journal(household, "333").co, counted_invoices(household, "ban_ra").vat);
  EXPECT_EQ(journal(household, "133").no, counted_invoices(household, "mua_vao").vat);
  expect_same(journal_balances(household), hledger_balances(household), "balance");

  const Json deleted = data("xoa_cau_hinh", {{"mst", household}});
  EXPECT_EQ(deleted["mst"], household);
  EXPECT_GT(deleted["deleted"]["but_toan"].get<int64_t>(), 0);
  for (const char* table : {"hoa_don", "chung_tu", "but_toan", "doi_tuong", "cau_hinh_cong_ty"}) {
    const char* column = std::string(table) == "cau_hinh_cong_ty" ? "mst" : "mst_cty";
    EXPECT_EQ(value(fmt::format("SELECT COUNT(*) FROM {} WHERE {} = '{}'", table, column, household)), "0") << table;
  }
}

// A company put on Circular 133 by seeding that chart books the month with every writer, its period end and closing:
// the settings show its regime, nothing the system posts is refused, no account outside that circular's chart (or
// the company's own) is posted, in SQL over the journal and in hledger's balances, and a voucher typed by hand is
// checked against that regime. Every writer posts VAT to the same leaves, 1331 and 33311, for a company of either
// regime, and they hold the counted invoices' VAT.
TEST_F(PeriodEnd, ACompanyOnCircular133IsKeptOnItByEveryWriter) {
  download_month();
  ASSERT_FALSE(HasFatalFailure());
  const std::string tt133 = kMonthCompanies[1];
  const std::map<std::string, std::string> regime_of{{kMonthCompanies[0], "tt200"}, {tt133, "tt133"}};
  for (const auto& [mst, che_do] : regime_of) must("ke_toan_seed_tai_khoan", {{"mst", mst}, {"cheDo", che_do}});
  for (const Json& company : data("lay_danh_sach_cong_ty", Json::object())) {
    EXPECT_EQ(company["che_do_ke_toan"], regime_of.at(company["mst"])) << company.dump();
  }
  const std::set<std::string> chart_133 = standard_chart_accounts("tt133");
  ASSERT_GT(chart_133.size(), 100u);
  for (const std::string& so_tk : rows("SELECT so_tk FROM danh_muc_tai_khoan WHERE mst_cty = '" + tt133 + "'")) {
    EXPECT_TRUE(chart_133.contains(so_tk)) << so_tk << " seeded, but not of Circular 133";
  }
  EXPECT_THAT(call("ke_toan_save_chung_tu",
                   {{"params",
                     {{"mst_cty", tt133},
                      {"so_ct", "TAY-641"},
                      {"ngay_ct", kMonthTo},
                      {"loai_ct", "PKT"},
                      {"but_toan", Json::array({{{"tk_no", "641"}, {"tk_co", "111"}, {"so_tien", 1000}}})}}}}),
              ::testing::HasSubstr("Dòng 1: tài khoản 641 không có trong danh mục tài khoản của công ty và hệ thống "
                                   "tài khoản theo Thông tư 133/2016/TT-BTC"));

  // What the auto-journal proposes, before anything is booked, is what the company may post.
  {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    for (const char* mst : kMonthCompanies) {
      auto postable = books::PostableAccounts::of(**conn, mst);
      ASSERT_OK(postable);
      for (const char* chieu : {"ban_ra", "mua_vao"}) {
        Json args = range(mst, kMonthFrom, kMonthTo);
        args["chieu"] = chieu;
        const Json proposal = data("ke_toan_preview_auto_journal", args);
        EXPECT_FALSE(proposal.empty()) << mst << " " << chieu;
        for (const Json& line : proposal) {
          for (const char* key : {"tk_no", "tk_co", "tk_thue"}) {
            auto allowed = postable->allows(line[key].get<std::string>());
            ASSERT_OK(allowed);
            EXPECT_TRUE(*allowed) << mst << " " << key << " " << line.dump();
          }
        }
      }
    }
  }
  for (const Writer writer : kAllWriters) book(writer);
  for (const char* mst : kMonthCompanies) {
    ok("ke_toan_upsert_tscd",
       {{"params",
         {{"mst_cty", mst}, {"ma_ts", "MAY"}, {"ten", "Máy"}, {"nguyen_gia", 36000000}, {"so_thang_kh", 36}}}});
    book_period_end_postings(mst, "2025-03", kMonthFrom, kMonthTo, std::string(mst) == tt133 ? "511" : "5211");
    must("ke_toan_ket_chuyen", range(mst, kMonthFrom, kMonthTo));
  }
  for (const std::string& reply : booking_replies()) {
    EXPECT_THAT(reply, ::testing::HasSubstr(R"({"success":true,)")) << reply;
  }
  EXPECT_FALSE(replies.empty());

  // Circular 133: every account on its lines and every account hledger balances is of that chart or the company's.
  expect_only_accounts_of_its_regime(tt133);
  EXPECT_GT(journal(tt133, "6422").no, 0.0) << "the management costs of the keyword rules and the depreciation";

  // Both regimes: VAT on the leaves only, and there the counted invoices' VAT, whichever writer booked it.
  for (const char* mst : kMonthCompanies) {
    SCOPED_TRACE(mst);
    EXPECT_EQ(value(fmt::format("SELECT COUNT(*) FROM but_toan WHERE mst_cty = '{}' AND ((tk_no LIKE '133%' AND"
                                " tk_no <> '1331') OR (tk_co LIKE '333%' AND tk_co <> '33311'))",
                                mst)),
              "0")
        << "VAT above the leaves";
    EXPECT_EQ(journal(mst, "1331").no, counted_invoices(mst, "mua_vao").vat);
    EXPECT_EQ(journal(mst, "33311").co, counted_invoices(mst, "ban_ra").vat);
  }
}

}  // namespace
}  // namespace sokara::testing
