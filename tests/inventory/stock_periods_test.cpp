// Stock over two months downloaded from the stand-in portal (February and March 2025) and booked by the system's own
// writers in several orders: stock receipts, the batch stock sync, vouchers from invoices, the auto-journal, the batch
// posting and the cost-of-goods voucher of each month. For every item, the stock card of each month, of both together
// and of the year ends where an independent replay of the journal's lines ends; the items list holds the same; no issue
// takes more than was on hand at its date; 156 in SQL and in hledger is the items list's value; the last cost run names
// every item sold beyond its stock (counted sales read apart from the code under test) with the quantity left, and
// no other. Deleting a company and downloading it again gives the same stock notes as the first time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "books/items.h"
#include "core/decimal_text.h"
#include "db/tolerant_rows.h"
#include "item_code/item_code.h"
#include "support/booked_month.h"
#include "support/child_process.h"

namespace sokara::testing {
namespace {

constexpr const char* kFebFrom = "2025-02-01";
constexpr const char* kFebTo = "2025-02-28";
constexpr const char* kMarFrom = "2025-03-01";
constexpr const char* kMarTo = "2025-03-31";

// One journal line that moves an item, as the replay reads it.
struct ItemLine {
  std::string ma_vt;
  std::string ngay_ct;
  std::string loai_ct;
  double so_luong = 0;
  double so_tien = 0;
  static auto fields() {
    return std::make_tuple(records::field("ma_vt", &ItemLine::ma_vt), records::field("ngay_ct", &ItemLine::ngay_ct),
                           records::field("loai_ct", &ItemLine::loai_ct),
                           records::field("so_luong", &ItemLine::so_luong),
                           records::field("so_tien", &ItemLine::so_tien));
  }
};

struct Stock {
  double so_luong = 0;
  double so_tien = 0;
};

// The steps of a booking.
enum class Step {
  ReceiptsFeb,
  ReceiptsMar,
  Receipts,
  BatchStockSync,
  Vouchers,      // vouchers from the invoices of both months, both directions
  BatchPosting,  // the batch posting over both companies
  AutoJournal,   // the auto-journal's proposal for both months, both directions, kept whole
  CostFeb,
  CostMar,
  CostBoth
};

struct Order {
  const char* name;
  std::vector<Step> steps;
};

class StockPeriods : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_on_path("hledger")) << "hledger is missing: run scripts/install-deps.sh";
  }

  void run(Step step) {
    for (const char* mst : kMonthCompanies) {
      const auto range = [&](const char* tu, const char* den) {
        return Json{{"mst", mst}, {"tuNgay", tu}, {"denNgay", den}};
      };
      switch (step) {
        case Step::ReceiptsFeb:
          ok_call("ke_toan_sync_kho_tu_hoa_don_mua", range(kFebFrom, kFebTo));
          break;
        case Step::ReceiptsMar:
          ok_call("ke_toan_sync_kho_tu_hoa_don_mua", range(kMarFrom, kMarTo));
          break;
        case Step::Receipts:
          ok_call("ke_toan_sync_kho_tu_hoa_don_mua", Json{{"mst", mst}});
          break;
        case Step::BatchStockSync:
          if (mst == kMonthCompanies[0]) ok_call("service_hub_chay_batch_dong_bo_kho", both_companies());
          break;
        case Step::Vouchers:
          for (const char* chieu : {"ban_ra", "mua_vao"}) {
            ok_call("ke_toan_sinh_but_toan_tu_hoa_don",
                    {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kFebFrom}, {"denNgay", kMarTo}});
          }
          break;
        case Step::AutoJournal:
          for (const char* chieu : {"ban_ra", "mua_vao"}) {
            const Json proposal = data("ke_toan_preview_auto_journal",
                                       {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kFebFrom}, {"denNgay", kMarTo}});
            if (!proposal.is_array() || proposal.empty()) continue;
            ok_call("ke_toan_confirm_auto_journal",
                    {{"params", {{"mst", mst}, {"chieu", chieu}, {"lines", proposal}}}});
          }
          break;
        case Step::BatchPosting:
          if (mst == kMonthCompanies[0]) ok_call("service_hub_chay_batch_hach_toan", both_companies());
          break;
        case Step::CostFeb:
          cost(mst, kFebFrom, kFebTo);
          break;
        case Step::CostMar:
          cost(mst, kMarFrom, kMarTo);
          break;
        case Step::CostBoth:
          cost(mst, kFebFrom, kMarTo);
          break;
      }
    }
  }

  // The cost of `mst`'s period, kept as the company's last.
  void cost(const std::string& mst, const std::string& tu, const std::string& den) {
    last_cost[mst] = LastCost{
        tu, den, ok_call("ke_toan_tinh_gia_xuat_kho_binh_quan", {{"mst", mst}, {"tuNgay", tu}, {"denNgay", den}})};
  }

  static Json both_companies() {
    return Json{{"mstList", std::vector<std::string>(kMonthCompanies.begin(), kMonthCompanies.end())}};
  }

  Json ok_call(const std::string& command, const Json& args) {
    const Json reply = ok(command, args);
    EXPECT_EQ(reply["success"], true) << command << " " << args.dump() << ": " << reply.dump();
    return reply;
  }

  // Every line of `mst` that carries an item, by item code, in the order stock is walked.
  std::map<std::string, std::vector<ItemLine>> item_lines(const std::string& mst) {
    std::map<std::string, std::vector<ItemLine>> out;
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    if (!conn) return out;
    auto lines = db::query_all_tolerant<ItemLine>(
        **conn,
        "SELECT v.ma_vt AS ma_vt, ct.ngay_ct AS ngay_ct, ct.loai_ct AS loai_ct, bt.so_luong AS so_luong,"
        " bt.so_tien AS so_tien FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
        " JOIN vat_tu_hang_hoa v ON v.id = bt.vat_tu_id WHERE bt.mst_cty = ? ORDER BY v.ma_vt, ct.ngay_ct, ct.id, "
        "bt.id",
        mst);
    EXPECT_OK(lines);
    if (!lines) return out;
    for (ItemLine& line : *lines) out[line.ma_vt].push_back(std::move(line));
    return out;
  }

  // The replay: a PN line adds, any other takes away, neither quantity nor value below 0; the lines dated up to
  // `through` (or before `before` when given).
  static Stock replay(const std::vector<ItemLine>& lines, const std::string& through, bool strictly = false) {
    Stock stock;
    for (const ItemLine& line : lines) {
      if (strictly ? !(line.ngay_ct < through) : line.ngay_ct > through) break;
      if (line.loai_ct == "PN") {
        stock.so_luong += line.so_luong;
        stock.so_tien += line.so_tien;
      } else {
        stock.so_luong = std::max(stock.so_luong - line.so_luong, 0.0);
        stock.so_tien = std::max(stock.so_tien - line.so_tien, 0.0);
      }
    }
    return stock;
  }

  // Holds every figure of `mst` against the replay.
  void expect_figures_meet(const std::string& mst) {
    const auto lines = item_lines(mst);
    ASSERT_FALSE(lines.empty()) << mst;

    // No issue takes more than the stock held at its date, so nothing is ever clipped.
    for (const auto& [ma_vt, item] : lines) {
      double on_hand = 0;
      for (const ItemLine& line : item) {
        if (line.loai_ct == "PN") {
          on_hand += line.so_luong;
        } else {
          EXPECT_LE(line.so_luong, std::max(on_hand, 0.0) + 1e-9) << mst << " " << ma_vt << " " << line.ngay_ct;
          on_hand -= line.so_luong;
        }
      }
    }

    const struct {
      const char* tu;
      const char* den;
    } ranges[] = {{kFebFrom, kFebTo}, {kMarFrom, kMarTo}, {kFebFrom, kMarTo}, {"2025-01-01", "2025-12-31"}};
    for (const auto& [ma_vt, item] : lines) {
      for (const auto& range : ranges) {
        const Json card =
            data("ke_toan_the_kho", Json{{"mst", mst}, {"maVt", ma_vt}, {"tuNgay", range.tu}, {"denNgay", range.den}});
        const Stock opening = replay(item, range.tu, true);
        const Stock closing = replay(item, range.den);
        const std::string where = mst + " " + ma_vt + " " + range.tu + ".." + range.den;
        EXPECT_NEAR(card["ton_dau_sl"].get<double>(), opening.so_luong, 1e-9) << where;
        EXPECT_NEAR(card["ton_dau_tien"].get<double>(), opening.so_tien, 1e-6) << where;
        EXPECT_NEAR(card["ton_cuoi_sl"].get<double>(), closing.so_luong, 1e-9) << where;
        EXPECT_NEAR(card["ton_cuoi_tien"].get<double>(), closing.so_tien, 1e-6) << where;
      }
    }

    auto items = books::lay_danh_sach_vat_tu(*state, mst);
    ASSERT_OK(items);
    double value_in_156 = 0;
    for (const books::VatTuHangHoa& item : *items) {
      const auto found = lines.find(item.ma_vt);
      const Stock all = found == lines.end() ? Stock{} : replay(found->second, "9999-12-31");
      EXPECT_NEAR(item.so_luong_ton, all.so_luong, 1e-9) << mst << " " << item.ma_vt;
      EXPECT_NEAR(item.gia_von_ton, all.so_tien, 1e-6) << mst << " " << item.ma_vt;
      if (item.tk_kho.value_or("156") == "156") value_in_156 += item.gia_von_ton;
    }
    EXPECT_NEAR(journal_balances(mst)["156"], value_in_156, 0.01) << mst;
    EXPECT_NEAR(hledger_balances(mst)["156"], value_in_156, 0.01) << mst;
  }

  // The quantity of goods sold on `mst`'s counted sales invoices dated `tu`..`den`, read from their stored detail
  // apart from the code under test (trade discounts, tchat 3, and notes, tchat 4, are no goods), by item code.
  std::map<std::string, double> sold_quantities(const std::string& mst, const std::string& tu, const std::string& den) {
    std::map<std::string, double> out;
    for (const std::string& detail :
         rows("SELECT COALESCE(d.detail_json, h.detail_json) FROM hoa_don h LEFT JOIN hoa_don_detail d"
              " ON d.hoa_don_id = h.id WHERE h.mst_cty = '" +
              mst + "' AND h.chieu = 'ban_ra' AND h.ngay_hd BETWEEN '" + tu + "' AND '" + den +
              "' AND h.trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế')")) {
      const Json invoice = Json::parse(detail);
      for (const Json& line : invoice.at("hdhhdvu")) {
        const int kind = line.value("tchat", 1);
        if (kind == 3 || kind == 4) continue;
        out[item_code::sinh_ma_vat_tu(line.at("ten").get<std::string>())] += line.value("sluong", 0.0);
      }
    }
    return out;
  }

  // The last cost run of `mst` issued no more than was sold and named every item it could not issue in full, with
  // the quantity left, and no other.
  void expect_shortages_named(const std::string& mst) {
    const auto found = last_cost.find(mst);
    ASSERT_NE(found, last_cost.end());
    const LastCost& run = found->second;
    const std::string note = run.reply["message"].is_string() ? run.reply["message"].get<std::string>() : "";
    std::map<std::string, double> issued;
    for (const Json& row : run.reply["data"]) issued[row["ma_vt"]] = row["sl_xuat_trong_ky"];
    for (const auto& [ma_vt, sold] : sold_quantities(mst, run.tu, run.den)) {
      if (!(sold > 0)) continue;
      const double left = sold - issued[ma_vt];
      EXPECT_GE(left, -1e-9) << mst << " " << ma_vt;
      if (left > 1e-9) {
        EXPECT_NE(note.find("(" + ma_vt + ") " + plain_decimal(left) + " "), std::string::npos)
            << mst << " " << ma_vt << " short by " << left << ": " << note;
      } else {
        EXPECT_EQ(note.find("(" + ma_vt + ")"), std::string::npos) << mst << " " << ma_vt << ": " << note;
      }
    }
  }

  struct LastCost {
    std::string tu;
    std::string den;
    Json reply;
  };
  std::map<std::string, LastCost> last_cost;
};

class StockBookedInOrder : public StockPeriods, public ::testing::WithParamInterface<Order> {};

TEST_P(StockBookedInOrder, EveryCardTheItemsListAnd156MeetTheReplay) {
  download(kFebFrom, kMarTo);
  if (HasFatalFailure()) return;
  for (const Step step : GetParam().steps) run(step);
  bool any_short = false;
  for (const char* mst : kMonthCompanies) {
    expect_figures_meet(mst);
    expect_shortages_named(mst);
    any_short = any_short || last_cost[mst].reply["message"].is_string();
  }
  EXPECT_TRUE(any_short) << "the months sell some item beyond its stock, which the cost must name";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, StockBookedInOrder,
    ::testing::Values(Order{"MonthByMonth", {Step::ReceiptsFeb, Step::CostFeb, Step::ReceiptsMar, Step::CostMar}},
                      Order{"ReceiptsFirst", {Step::Receipts, Step::BatchStockSync, Step::CostFeb, Step::CostMar}},
                      Order{"LaterMonthFirst", {Step::Receipts, Step::CostMar, Step::CostFeb, Step::CostMar}},
                      Order{"BothMonthsThenEach",
                            {Step::Receipts, Step::CostBoth, Step::CostFeb, Step::CostMar, Step::CostMar}},
                      Order{"AutoJournalFirst", {Step::AutoJournal, Step::Receipts, Step::CostFeb, Step::CostMar}},
                      Order{"PostedThenReceived", {Step::Vouchers, Step::Receipts, Step::CostFeb, Step::CostMar}},
                      Order{"ReceivedThenPosted",
                            {Step::ReceiptsFeb, Step::CostFeb, Step::BatchPosting, Step::ReceiptsMar, Step::Vouchers,
                             Step::CostMar, Step::BatchStockSync}}),
    [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

class ReaddedCompany : public StockPeriods {
 protected:
  // The stock notes of `mst` as written, without their ids: number, kind, date, partner, description, and lines.
  std::vector<std::string> notes(const std::string& mst) {
    return rows(
        "SELECT p.so_phieu, p.loai_phieu, p.ngay_phieu, p.ma_doi_tuong, p.dien_giai, c.ma_vt, c.so_luong, c.don_gia,"
        " c.thanh_tien, c.ghi_chu FROM phieu_kho p JOIN chi_tiet_phieu_kho c ON c.phieu_kho_id = p.id"
        " WHERE p.mst_cty = '" +
        mst + "' ORDER BY p.so_phieu, p.ngay_phieu, c.id");
  }
};

TEST_F(ReaddedCompany, GetsTheSameStockNotesAsTheFirstTime) {
  const std::string mst = kMonthCompanies[0];
  download(kMarFrom, kMarTo);
  if (HasFatalFailure()) return;
  const Json both = Json{{"mstList", std::vector<std::string>(kMonthCompanies.begin(), kMonthCompanies.end())}};
  ok_call("service_hub_chay_batch_dong_bo_kho", both);
  const std::vector<std::string> first = notes(mst);
  const std::vector<std::string> other = notes(kMonthCompanies[1]);
  ASSERT_FALSE(first.empty());

  const Json deleted = ok_call("xoa_cau_hinh", Json{{"mst", mst}});
  EXPECT_GT(deleted["data"]["deleted"]["phieu_kho"].get<int64_t>(), 0);
  EXPECT_EQ(deleted["data"]["deleted"]["chi_tiet_phieu_kho"].get<int64_t>(), static_cast<int64_t>(first.size()));
  EXPECT_EQ(notes(mst), std::vector<std::string>{});
  EXPECT_EQ(value("SELECT COUNT(*) FROM chi_tiet_phieu_kho c LEFT JOIN phieu_kho p ON p.id = c.phieu_kho_id"
                  " WHERE p.id IS NULL"),
            "0");

  download(kMarFrom, kMarTo, {mst});
  if (HasFatalFailure()) return;
  ok_call("service_hub_chay_batch_dong_bo_kho", both);
  EXPECT_EQ(notes(mst), first);
  EXPECT_EQ(notes(kMonthCompanies[1]), other) << "the other company's notes are neither lost nor doubled";
  EXPECT_EQ(value("SELECT COUNT(*) FROM phieu_kho p LEFT JOIN hoa_don h ON h.id = p.hoa_don_id WHERE h.id IS NULL"),
            "0")
      << "every note belongs to an invoice that exists";
}

}  // namespace
}  // namespace sokara::testing
