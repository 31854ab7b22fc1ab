// A month of books kept as an accountant keeps them, every row written by the system itself: invoices downloaded
// from the stand-in portal with their goods lines, half of each direction posted by the auto-journal (5111, 33311,
// 6422, ...) and the rest as vouchers from invoices (511, 156 and VAT on the same leaves 33311 and 1331), a manual
// voucher on accounts the chart lacks (refused first for half a đồng, which no whole-đồng filing could hold), then the
// closing. The trial balances, the tax-filing XML and the income statement must agree with the
// journal itself (summed in SQL), with `hledger bal` on the same books, and with each other.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "auto_journal/commands.h"
#include "book_reports/commands.h"
#include "books/commands.h"
#include "support/booked_month.h"
#include "support/child_process.h"
#include "support/generated_books.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_portal/backfill.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/portal_fixture.h"

namespace sokara::testing {
namespace {

const char* const kMst = kMonthCompanies[0];

// The accounts the closing clears, with every account below them.
constexpr std::array<const char*, 9> kClosedAccounts{"511", "515", "711", "632", "635", "641", "642", "811", "821"};

bool closed_by_the_closing(const std::string& tk) {
  return std::any_of(kClosedAccounts.begin(), kClosedAccounts.end(),
                     [&](const char* listed) { return tk.starts_with(listed); });
}

struct JournalSums {
  double no = 0;
  double co = 0;
};

class AccountantMonth : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    tu_ngay = kMonthFrom;
    den_ngay = kMonthTo;
    sau_ky = "2025-04-01";
  }

  Json range() const { return Json{{"mst", kMst}, {"tuNgay", tu_ngay}, {"denNgay", den_ngay}}; }

  // The ids of the company's invoices of one direction, every other one from the first or from the second.
  std::vector<int64_t> every_other(const std::string& chieu, int first) {
    std::vector<int64_t> ids;
    const auto all = rows("SELECT id FROM hoa_don WHERE mst_cty = '" + std::string(kMst) + "' AND chieu = '" + chieu +
                          "' ORDER BY id");
    for (size_t i = first; i < all.size(); i += 2) ids.push_back(std::stoll(all[i]));
    return ids;
  }

  // The debit and credit sums of the company's journal lines dated in the month, straight from the tables.
  JournalSums journal_sums() {
    JournalSums out;
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    auto stmt = (*conn)->prepare(
        "SELECT TOTAL(CASE WHEN b.tk_no IS NOT NULL THEN b.so_tien END),"
        " TOTAL(CASE WHEN b.tk_co IS NOT NULL THEN b.so_tien END)"
        " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
        " WHERE b.mst_cty = ? AND c.ngay_ct >= ? AND c.ngay_ct <= ?");
    EXPECT_OK(stmt);
    EXPECT_OK(stmt->bind_all(std::string(kMst), tu_ngay, den_ngay));
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row);
    out.no = stmt->column_double(0);
    out.co = stmt->column_double(1);
    return out;
  }

  std::string tu_ngay, den_ngay, sau_ky;
};

TEST_F(AccountantMonth, BooksBuiltThroughTheCommandsBalanceCloseAndAgreeWithHledger) {
  ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
  // A month of both directions from the portal, with the goods lines of every invoice.
  download_month();

  data("ke_toan_seed_tai_khoan", Json{{"mst", kMst}, {"cheDo", "tt200"}});
  // Half of each direction through the auto-journal, each of its proposals kept; the rest as invoice vouchers.
  for (const std::string chieu : {"ban_ra", "mua_vao"}) {
    Json args = range();
    args["chieu"] = chieu;
    const std::vector<int64_t> half = every_other(chieu, 0);
    args["hoaDonIds"] = half;
    Json proposal = data("ke_toan_preview_auto_journal", args);
    ASSERT_FALSE(proposal.empty()) << chieu;
    // The portal's goods lines give only their rate: the proposal takes each line's VAT from it, and the lines of an
    // invoice add up to its VAT.
    std::map<int64_t, double> proposed_vat;
    for (const auto& line : proposal) proposed_vat[line["hd_id"].get<int64_t>()] += line["tien_thue"].get<double>();
    for (const auto& [hd_id, vat] : proposed_vat) {
      EXPECT_EQ(vat, std::stod(value("SELECT tien_thue FROM hoa_don WHERE id = " + std::to_string(hd_id)))) << hd_id;
    }
    const Json posted =
        data("ke_toan_confirm_auto_journal", Json{{"params", {{"mst", kMst}, {"chieu", chieu}, {"lines", proposal}}}});
    EXPECT_GT(posted["created_chung_tu"].get<int>(), 0) << chieu;
    args.erase("hoaDonIds");
    EXPECT_GT(data("ke_toan_sinh_but_toan_tu_hoa_don", args)["created"].get<int>(), 0) << chieu;
  }
  // A fee and an other income on accounts the chart lacks (1121, 6425, 5118): half a đồng is refused, naming its
  // line, and nothing is written; the whole đồng is booked.
  Json fee{{"params",
            {{"mst_cty", kMst},
             {"so_ct", "PKT0001"},
             {"ngay_ct", den_ngay},
             {"loai_ct", "PKT"},
             {"dien_giai", "Phí ngân hàng và thu khác"},
             {"but_toan", Json::array({{{"tk_no", "6425"}, {"tk_co", "1121"}, {"so_tien", 1250000.5}},
                                       {{"tk_no", "1121"}, {"tk_co", "5118"}, {"so_tien", 300000}}})}}}};
  EXPECT_EQ(ok("ke_toan_save_chung_tu", fee)["error"], "Dòng 1: số tiền 1250000.5 không phải số đồng chẵn");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE so_ct = 'PKT0001'"), "0");
  fee["params"]["but_toan"][0]["so_tien"] = 1250000;
  data("ke_toan_save_chung_tu", fee);
  // Revenue went to one leaf account, whichever writer booked the sale.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan WHERE tk_co = '511'"), "0");
  for (const char* tk : {"5111", "33311", "6422", "156", "1331", "6425", "5118"}) {
    EXPECT_NE(value(std::string("SELECT COUNT(*) FROM but_toan WHERE tk_no = '") + tk + "' OR tk_co = '" + tk + "'"),
              "0")
        << tk << " has no line";
  }
  // An adjusting invoice that lowers its original posts negative amounts on the sides it names.
  EXPECT_NE(value("SELECT COUNT(*) FROM but_toan WHERE so_tien < 0"), "0");

  // Before the closing: both trial balances give the journal's own sums and say they balance.
  const JournalSums journal = journal_sums();
  EXPECT_EQ(journal.no, journal.co);
  const Json plain = data("ke_toan_can_doi_tai_khoan", range());
  EXPECT_EQ(plain["tong_no"], journal.no);
  EXPECT_EQ(plain["tong_co"], journal.co);
  EXPECT_EQ(plain["can_doi"], true);
  const Json detailed = data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range());
  EXPECT_EQ(detailed["tong_ps_no"], journal.no);
  EXPECT_EQ(detailed["tong_ps_co"], journal.co);
  EXPECT_EQ(detailed["tong_cuoi_no"], detailed["tong_cuoi_co"]);
  EXPECT_EQ(detailed["can_doi"], true);

  // The same books as an hledger journal: the turnover per account, and each detailed row's balance as the sum of
  // the accounts that begin with its number.
  TempDir tmp;
  const auto file = tmp.path() / "books.journal";
  {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    ASSERT_OK(write_hledger_journal(**conn, kMst, file));
  }
  Balances debit, credit, net;
  for (const auto& row : plain["items"]) {
    const std::string tk = row["tai_khoan"].get<std::string>();
    const double no = row["phat_sinh_no"].get<double>(), co = row["phat_sinh_co"].get<double>();
    if (no != 0) debit[tk] = no;
    if (co != 0) credit[tk] = -co;
  }
  const Balances hledger_debit = hledger_bal(file, {"-b", tu_ngay, "-e", sau_ky, "tag:side=no"});
  expect_same(debit, hledger_debit, "debit turnover");
  expect_same(credit, hledger_bal(file, {"-b", tu_ngay, "-e", sau_ky, "tag:side=co"}), "credit turnover");
  double hledger_debits = 0;
  for (const auto& [tk, amount] : hledger_debit) hledger_debits += amount;
  EXPECT_EQ(detailed["tong_ps_no"], hledger_debits);
  std::vector<std::string> listed;
  for (const auto& row : detailed["items"]) {
    const std::string tk = row["so_tk"].get<std::string>();
    listed.push_back(tk);
    const double closing = row["du_cuoi_no"].get<double>() - row["du_cuoi_co"].get<double>();
    if (closing != 0) net[tk] = closing;
  }
  for (const auto& [tk, unused] : debit) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), tk), listed.end()) << tk << " is not in the detailed balance";
  }
  expect_same(net, summed_by_prefix(hledger_bal(file, {"-e", sau_ky}), listed), "closing balance");

  // The tax-filing XML of the year: the month's turnover per account, in whole đồng with ties to even.
  const int year = std::stoi(tu_ngay.substr(0, 4));
  const std::string xml = data("ke_toan_bctc_xml", Json{{"mst", kMst}, {"nam", year}})["xml"].get<std::string>();
  Balances xml_debit, xml_credit, whole_debit, whole_credit;
  const std::regex account_line(
      R"re(<TaiKhoan so="([^"]*)"><PhatSinhNo>(-?\d+)</PhatSinhNo><PhatSinhCo>(-?\d+)</PhatSinhCo>)re");
  for (std::sregex_iterator it(xml.begin(), xml.end(), account_line), end; it != end; ++it) {
    xml_debit[(*it)[1]] = std::stod((*it)[2]);
    xml_credit[(*it)[1]] = std::stod((*it)[3]);
  }
  for (const auto& row : plain["items"]) {
    whole_debit[row["tai_khoan"].get<std::string>()] = std::nearbyint(row["phat_sinh_no"].get<double>());
    whole_credit[row["tai_khoan"].get<std::string>()] = std::nearbyint(row["phat_sinh_co"].get<double>());
  }
  EXPECT_EQ(xml_debit.size(), plain["items"].size());
  expect_same(xml_debit, whole_debit, "XML debit turnover");
  expect_same(xml_credit, whole_credit, "XML credit turnover");
  EXPECT_EQ(xml_debit.at("6425"), 1250000.0);
  // VAT on the leaves only, whichever writer booked it.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan WHERE tk_no = '133' OR tk_co = '3331'"), "0");

  // The closing: every revenue and expense account below the listed ones ends at zero, and 911 carries the result
  // the income statement showed.
  const Json statement = data("ke_toan_bao_cao_ket_qua_kinh_doanh", range());
  ASSERT_EQ(statement.size(), 16u);
  const double result = statement[15]["so_tien"].get<double>();
  EXPECT_NE(result, 0);
  const Json closing = data("ke_toan_ket_chuyen", range());
  EXPECT_EQ(closing["created"], 1);
  const Json after = data("ke_toan_can_doi_tai_khoan", range());
  int closed = 0;
  double result_911 = 0;
  for (const auto& row : after["items"]) {
    const std::string tk = row["tai_khoan"].get<std::string>();
    if (tk == "911") result_911 = row["phat_sinh_co"].get<double>() - row["phat_sinh_no"].get<double>();
    if (!closed_by_the_closing(tk)) continue;
    ++closed;
    EXPECT_EQ(row["phat_sinh_no"], row["phat_sinh_co"]) << tk << " is still open";
  }
  EXPECT_EQ(closing["so_but_toan"], closed);
  EXPECT_EQ(result_911, result);
  EXPECT_EQ(after["can_doi"], true);
  const Json after_detailed = data("ke_toan_bang_can_doi_tai_khoan_chi_tiet", range());
  EXPECT_EQ(after_detailed["can_doi"], true);
  EXPECT_EQ(after_detailed["tong_ps_no"], journal_sums().no);
  // The closed month's statement still shows what it earned and spent: the closing only moved it into 911.
  EXPECT_EQ(data("ke_toan_bao_cao_ket_qua_kinh_doanh", range()), statement);
  // The closing voucher is listed with its amount: the sum of its lines.
  Json list_args = range();
  list_args["loaiCt"] = "PKT";
  const std::string so_ct = "KC" + den_ngay.substr(0, 4) + den_ngay.substr(5, 2) + den_ngay.substr(8, 2);
  bool listed_closing = false;
  for (const auto& voucher : data("ke_toan_list_chung_tu", list_args)) {
    if (voucher["so_ct"] != so_ct) continue;
    listed_closing = true;
    EXPECT_EQ(voucher["tong_tien"].get<double>(),
              std::stod(value("SELECT TOTAL(bt.so_tien) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                              " WHERE ct.so_ct = '" +
                              so_ct + "'")));
    EXPECT_GT(voucher["tong_tien"].get<double>(), 0);
  }
  EXPECT_TRUE(listed_closing);
}

}  // namespace
}  // namespace sokara::testing
