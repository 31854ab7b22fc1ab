// Two months of a company downloaded from the stand-in portal and booked, then the portal's statuses change around
// the period end in generated orders: February costed, closed and locked, March costed and closed twice, a February
// sale cancelled after the lock and standing again, a March sale cancelled, a March purchase replaced, March's cost
// run again. After every step the writers run as an accountant runs them; at the end the books hold what the
// standing invoices give: revenue, VAT, 131, 331 and 133 from the invoices themselves (SQL over `hoa_don`), the goods
// on hand per item from their goods lines, and every balance as hledger reads the journal. No reversal leaves its
// invoice's year, a month's cost run again after a cancel keeps the month's revenue and cost, and no delete leaves a
// voucher that meets another standing alone.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/booked_month.h"
#include "support/child_process.h"

namespace sokara::testing {
namespace {

constexpr const char* kFrom = "2025-02-01";
constexpr const char* kTo = "2025-03-31";
constexpr const char* kMst = kMonthCompanies[0];
constexpr const char* kCounted = "trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế')";

// What happens, one step at a time.
enum class Step {
  CostFebruary,
  CloseFebruary,
  LockFebruary,
  CostMarch,
  CloseMarch,
  CloseMarchAgain,
  CancelFebruarySale,
  FebruarySaleStandsAgain,
  CancelMarchSale,
  ReplaceMarchPurchase,
  CostMarchAgain,
};

// Steps that must come after another one: months are costed in their order (a month costed first leaves the one
// before it short of the goods it issued), and a closing or a cost is run again only after its first run.
const std::map<Step, Step> kAfter = {{Step::LockFebruary, Step::CloseFebruary},
                                     {Step::CostMarch, Step::CostFebruary},
                                     {Step::CloseMarchAgain, Step::CloseMarch},
                                     {Step::FebruarySaleStandsAgain, Step::CancelFebruarySale},
                                     {Step::CostMarchAgain, Step::CostMarch}};

// An order of every step that keeps kAfter and costs February before locking it, drawn from `seed`.
std::vector<Step> order_of(unsigned seed) {
  std::vector<Step> steps{
      Step::CostFebruary,    Step::CloseFebruary,        Step::LockFebruary,       Step::CostMarch,
      Step::CloseMarch,      Step::CloseMarchAgain,      Step::CancelFebruarySale, Step::FebruarySaleStandsAgain,
      Step::CancelMarchSale, Step::ReplaceMarchPurchase, Step::CostMarchAgain};
  std::mt19937 draw(seed);
  for (;;) {
    std::shuffle(steps.begin(), steps.end(), draw);
    const auto at = [&](Step s) { return std::find(steps.begin(), steps.end(), s) - steps.begin(); };
    bool kept = at(Step::CostFebruary) < at(Step::LockFebruary);
    for (const auto& [later, first] : kAfter) kept = kept && at(first) < at(later);
    if (kept) return steps;
  }
}

// An invoice of the company, as its number and series name it to the portal.
struct Picked {
  std::string id, so_hd, ky_hieu_hd;
};

class StatusChanges : public BookedMonthTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
    download(kFrom, kTo, {kMst});
    if (HasFatalFailure()) return;
    book_books();
    february_sale = pick("ban_ra", "2025-02-01", "2025-02-28");
    march_sale = pick("ban_ra", "2025-03-01", "2025-03-31");
    march_purchase = pick("mua_vao", "2025-03-01", "2025-03-27");
  }

  // The first new invoice of the direction and days with a positive amount whose goods the books received or issued.
  Picked pick(const std::string& chieu, const std::string& from, const std::string& to) {
    const std::string row = value(fmt::format(
        "SELECT h.id || '|' || h.so_hd || '|' || h.ky_hieu_hd FROM hoa_don h WHERE h.mst_cty = '{}' AND h.chieu = '{}'"
        " AND h.trang_thai = 'Hóa đơn mới' AND h.tien_truoc_thue > 0 AND h.ngay_hd BETWEEN '{}' AND '{}'"
        " AND h.detail_json LIKE '%sluong%' ORDER BY h.id LIMIT 1",
        kMst, chieu, from, to));
    const auto bar = row.find('|');
    const auto bar2 = row.find('|', bar + 1);
    EXPECT_NE(bar2, std::string::npos) << chieu << " " << from;
    if (bar2 == std::string::npos) return {};
    return Picked{row.substr(0, bar), row.substr(bar + 1, bar2 - bar - 1), row.substr(bar2 + 1)};
  }

  // The writers of an accountant over both months: stock receipts, then the vouchers of both directions.
  void book_books() {
    record_ok("ke_toan_sync_kho_tu_hoa_don_mua", {{"mst", kMst}, {"tuNgay", kFrom}, {"denNgay", kTo}});
    for (const char* chieu : {"ban_ra", "mua_vao"}) {
      record_ok("ke_toan_sinh_but_toan_tu_hoa_don",
                {{"mst", kMst}, {"chieu", chieu}, {"tuNgay", kFrom}, {"denNgay", kTo}});
    }
  }

  Json record_ok(const std::string& command, const Json& args) {
    const Json reply = ok(command, args);
    EXPECT_EQ(reply["success"], true) << command << " " << reply.dump();
    return reply;
  }

  // The portal lists the changed invoices as they now stand, and the writers run again.
  void sync() {
    Json changes = Json::array();
    for (const auto& [picked, change] : portal) {
      Json c = {{"shdon", std::stoll(picked.so_hd)}, {"khhdon", picked.ky_hieu_hd}};
      c.update(change);
      changes.push_back(c);
    }
    download(kFrom, kTo, {kMst}, Json{{"changes", changes}}.dump());
    book_books();
  }

  // A cost run of a month, or a closing, as the accountant asks for it: a locked month answers its refusal.
  void cost(const std::string& tu, const std::string& den) {
    const Json reply = ok("ke_toan_tinh_gia_xuat_kho_binh_quan", {{"mst", kMst}, {"tuNgay", tu}, {"denNgay", den}});
    EXPECT_EQ(reply["success"], true) << reply.dump();
  }
  void close(const std::string& tu, const std::string& den) {
    const Json reply = ok("ke_toan_ket_chuyen", {{"mst", kMst}, {"tuNgay", tu}, {"denNgay", den}});
    EXPECT_TRUE(reply["success"] == true || reply["error"] == "Đã kết chuyển cho kỳ này") << reply.dump();
  }

  // Debit less credit of the lines on accounts beginning with `prefix`, of vouchers dated `tu` to `den`.
  // (The dates bound are whole dates: a bare "0000" would compare as a number against the date column.)
  double balance(const std::string& prefix, const std::string& tu = "0000-01-01",
                 const std::string& den = "9999-12-31") {
    return std::stod(value(fmt::format(
        "SELECT TOTAL(CASE WHEN b.tk_no LIKE '{0}%' THEN b.so_tien END) - TOTAL(CASE WHEN b.tk_co LIKE '{0}%' THEN"
        " b.so_tien END) FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE c.mst_cty = '{1}'"
        " AND c.ngay_ct BETWEEN '{2}' AND '{3}' AND c.nguon <> 'ket_chuyen'",
        prefix, kMst, tu, den)));
  }

  // The standing invoices' sum of `column` in direction `chieu`, from `hoa_don`.
  double standing(const std::string& chieu, const std::string& column) {
    return std::stod(value(fmt::format("SELECT TOTAL({}) FROM hoa_don WHERE mst_cty = '{}' AND chieu = '{}' AND {}",
                                       column, kMst, chieu, kCounted)));
  }

  // Quantities of goods of the standing invoices of a direction, by goods name and then by the period end their
  // invoice falls in (February's or March's), read from their stored detail.
  std::map<std::string, std::map<std::string, double>> goods_of(const std::string& chieu) {
    std::map<std::string, std::map<std::string, double>> out;
    for (const std::string& row :
         rows(fmt::format("SELECT CASE WHEN h.ngay_hd <= '2025-02-28' THEN '2025-02-28' ELSE '2025-03-31' END || '|' ||"
                          " COALESCE(d.detail_json, h.detail_json) FROM hoa_don h LEFT JOIN hoa_don_detail d"
                          " ON d.hoa_don_id = h.id WHERE h.mst_cty = '{}' AND h.chieu = '{}' AND h.{}",
                          kMst, chieu, kCounted))) {
      const std::string period = row.substr(0, row.find('|'));
      const Json invoice = Json::parse(row.substr(row.find('|') + 1));
      for (const Json& line : invoice.at("hdhhdvu")) {
        const int kind = line.value("tchat", 1);
        if (kind == 3 || kind == 4) continue;
        out[line.at("ten").get<std::string>()][period] += line.value("sluong", 0.0);
      }
    }
    return out;
  }

  void run(Step step) {
    switch (step) {
      case Step::CostFebruary:
        purchases_changed_since_cost = true;  // March opens on what February leaves
        return cost("2025-02-01", "2025-02-28");
      case Step::CloseFebruary:
        return close("2025-02-01", "2025-02-28");
      case Step::LockFebruary:
        record_ok("ke_toan_khoa_so", {{"mst", kMst}, {"ky", "2025-02"}, {"khoa", true}});
        return;
      case Step::CostMarch:
        purchases_changed_since_cost = false;
        return cost("2025-03-01", "2025-03-31");
      case Step::CloseMarch:
      case Step::CloseMarchAgain:
        return close("2025-03-01", "2025-03-31");
      case Step::CancelFebruarySale:
        portal[february_sale] = Json{{"chieu", "ban_ra"}, {"tthai", 6}};
        return sync();
      case Step::FebruarySaleStandsAgain:
        portal[february_sale] = Json{{"chieu", "ban_ra"}, {"tthai", 1}};
        return sync();
      case Step::CancelMarchSale:
        portal[march_sale] = Json{{"chieu", "ban_ra"}, {"tthai", 6}};
        return sync();
      case Step::ReplaceMarchPurchase:
        portal[march_purchase] = Json{{"chieu", "mua_vao"}, {"replaced_by", {{"tdlap", "2025-03-28"}, {"scale", 0.5}}}};
        purchases_changed_since_cost = true;
        return sync();
      case Step::CostMarchAgain: {
        // Run again after sales changed, March keeps the revenue and the cost it stands with.
        const double revenue = balance("511", "2025-03-01", "2025-03-31");
        const double cost_of_goods = balance("632", "2025-03-01", "2025-03-31");
        const bool comparable = !purchases_changed_since_cost;
        cost("2025-03-01", "2025-03-31");
        EXPECT_EQ(balance("511", "2025-03-01", "2025-03-31"), revenue);
        if (comparable) {
          EXPECT_EQ(balance("632", "2025-03-01", "2025-03-31"), cost_of_goods) << "March's cost";
        }
        return;
      }
    }
  }

  Picked february_sale, march_sale, march_purchase;
  std::map<Picked, Json, bool (*)(const Picked&, const Picked&)> portal{
      [](const Picked& a, const Picked& b) { return a.id < b.id; }};
  bool purchases_changed_since_cost = false;  // or February's cost, which March opens on
};

TEST_P(StatusChanges, TheBooksHoldWhatTheStandingInvoicesGive) {
  const std::vector<Step> steps = order_of(GetParam());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(fmt::format("step {} ({})", i, static_cast<int>(steps[i])));
    run(steps[i]);
    ASSERT_FALSE(HasFatalFailure());
  }
  // Every period is costed again as the accountant ends it: March is open, February locked and left as it is.
  cost("2025-03-01", "2025-03-31");

  // Revenue, VAT, receivables and payables: the standing invoices' own figures.
  EXPECT_EQ(-balance("511"), standing("ban_ra", "tien_truoc_thue")) << "revenue";
  EXPECT_EQ(-balance("333"), standing("ban_ra", "tien_thue")) << "output VAT";
  EXPECT_EQ(balance("131"), standing("ban_ra", "tong_tien")) << "receivables";
  EXPECT_EQ(balance("133"), standing("mua_vao", "tien_thue")) << "input VAT";
  EXPECT_EQ(-balance("331"), standing("mua_vao", "tong_tien")) << "payables";
  // Goods: all that was bought went to 156 once, and what left it went to 632 (its cost), nowhere else.
  EXPECT_EQ(balance("156") + balance("632"), standing("mua_vao", "tien_truoc_thue")) << "goods bought";
  EXPECT_GE(balance("632"), 0.0);

  // The goods on hand per item: bought less what the standing sales took, for every item whose standing purchases
  // covered its standing sales at each period end (the others are issued at most what was on hand); an item with
  // nothing on hand holds no value.
  const auto bought = goods_of("mua_vao");
  const auto sold = goods_of("ban_ra");
  for (const std::string& row :
       rows(fmt::format("SELECT vt.ten, TOTAL(CASE WHEN c.loai_ct = 'PN' THEN b.so_luong ELSE -b.so_luong END),"
                        " TOTAL(CASE WHEN c.loai_ct = 'PN' THEN b.so_tien ELSE -b.so_tien END)"
                        " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id JOIN vat_tu_hang_hoa vt"
                        " ON vt.id = b.vat_tu_id WHERE c.mst_cty = '{}' GROUP BY vt.id",
                        kMst))) {
    const std::size_t first = row.find('|');
    const std::size_t second = row.find('|', first + 1);
    const std::string ten = row.substr(0, first);
    SCOPED_TRACE(ten);
    const double on_hand = std::stod(row.substr(first + 1, second - first - 1));
    double in = 0, out = 0;
    bool covered = true;
    for (const char* period : {"2025-02-28", "2025-03-31"}) {
      if (bought.contains(ten) && bought.at(ten).contains(period)) in += bought.at(ten).at(period);
      if (sold.contains(ten) && sold.at(ten).contains(period)) out += sold.at(ten).at(period);
      covered = covered && in >= out;
    }
    if (covered) {
      EXPECT_NEAR(on_hand, in - out, 1e-9) << "units on hand";
    } else {
      EXPECT_GE(on_hand, -1e-9);
      EXPECT_LE(on_hand, in + 1e-9);
    }
    if (std::abs(on_hand) < 1e-9) {
      EXPECT_NEAR(std::stod(row.substr(second + 1)), 0.0, 0.5) << "value left without units";
    }
  }

  // The journal as hledger reads it, and no reversal outside its invoice's year (nothing of 2025 is locked whole).
  expect_same(journal_balances(kMst), hledger_balances(kMst), "balance");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu c JOIN hoa_don h ON h.id = c.hoa_don_id WHERE c.nguon = 'dao_hoa_don'"
                  " AND substr(c.ngay_ct, 1, 4) <> substr(h.ngay_hd, 1, 4)"),
            "0");

  // Deletes: a voucher another one meets is refused, naming it; nothing is left meeting a voucher that is gone.
  for (const std::string& row :
       rows(fmt::format("SELECT c.id, COALESCE((SELECT MIN(r.so_ct) FROM chung_tu r WHERE r.chung_tu_goc_id = c.id"
                        " OR (c.nguon = 'tinh_gia_von' AND r.nguon = 'dao_hoa_don' AND r.chung_tu_goc_id IS NULL"
                        " AND substr(r.so_ct, 1, length(c.so_ct) + 1) = c.so_ct || '-')), '') FROM chung_tu c"
                        " WHERE c.mst_cty = '{}' AND (c.hoa_don_id IS NOT NULL OR c.nguon = 'tinh_gia_von')"
                        " AND c.ngay_ct >= '2025-03-01' ORDER BY c.id",
                        kMst))) {
    const std::string id = row.substr(0, row.find('|'));
    const std::string met_by = row.substr(row.find('|') + 1);
    const Json reply = ok("ke_toan_delete_chung_tu", {{"mst", kMst}, {"id", std::stoll(id)}});
    if (met_by.empty()) continue;
    EXPECT_EQ(reply["success"], false) << id;
    EXPECT_THAT(reply["error"].get<std::string>(), ::testing::HasSubstr(met_by));
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu r WHERE r.mst_cty = '" + std::string(kMst) +
                  "' AND r.chung_tu_goc_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM chung_tu o WHERE o.id ="
                  " r.chung_tu_goc_id)"),
            "0");
}

INSTANTIATE_TEST_SUITE_P(Orders, StatusChanges, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

// A sale costed, closed and locked in February and cancelled after the lock gives back its cost of goods with the
// rest of its reversal, on the same day, and the sync says so; standing again, it takes it again.
TEST_F(StatusChanges, ASaleCancelledAfterItsMonthWasLockedGivesBackItsCost) {
  cost("2025-02-01", "2025-02-28");
  close("2025-02-01", "2025-02-28");
  record_ok("ke_toan_khoa_so", {{"mst", kMst}, {"ky", "2025-02"}, {"khoa", true}});
  const double february_cost = balance("632");
  ASSERT_GT(february_cost, 0.0);
  portal[february_sale] = Json{{"chieu", "ban_ra"}, {"tthai", 6}};
  sync();
  const std::vector<std::string> days = rows(
      "SELECT DISTINCT ngay_ct FROM chung_tu WHERE nguon = 'dao_hoa_don'"
      " AND hoa_don_id = " +
      february_sale.id);
  EXPECT_EQ(days, std::vector<std::string>{"2025-04-10"}) << "one day for the whole reversal";
  const double given_back =
      -std::stod(value("SELECT TOTAL(b.so_tien) FROM but_toan b JOIN chung_tu c ON c.id ="
                       " b.chung_tu_id WHERE c.nguon = 'dao_hoa_don' AND c.loai_ct = 'PKT'"
                       " AND b.tk_no = '632' AND c.hoa_don_id = " +
                       february_sale.id));
  EXPECT_GT(given_back, 0.0);
  EXPECT_EQ(balance("632"), february_cost - given_back);
  EXPECT_THAT(
      sync_replies().back().value("reversal_note", ""),
      ::testing::HasSubstr(fmt::format("HĐ {}/{}: trả lại giá vốn", february_sale.ky_hieu_hd, february_sale.so_hd)));
  portal[february_sale] = Json{{"chieu", "ban_ra"}, {"tthai", 1}};
  sync();
  EXPECT_EQ(balance("632"), february_cost);
  EXPECT_EQ(-balance("511"), standing("ban_ra", "tien_truoc_thue"));
  EXPECT_THAT(sync_replies().back().value("reversal_note", ""), ::testing::HasSubstr("Đã ghi lại"));
}

}  // namespace
}  // namespace sokara::testing
