// Oversight over a month downloaded from the stand-in portal: the watchdog flags only the originals that no longer
// stand, whatever the replacing and adjusting invoices carry, and the radar's profit rests on one basis before and
// after the month is booked.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "core/clock.h"
#include "invoices/question.h"
#include "oversight/tax_dashboard.h"
#include "support/booked_month.h"

namespace sokara::testing {
namespace {

class BookedMonthOversight : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    download_month();
  }

  // The status of every purchase of `mst` in the month, by invoice id, as stored.
  std::map<int64_t, std::string> purchase_statuses(const std::string& mst) {
    std::map<int64_t, std::string> out;
    for (const std::string& row :
         rows("SELECT id || '|' || trang_thai FROM hoa_don WHERE chieu = 'mua_vao' AND mst_cty = '" + mst +
              "' AND ngay_hd BETWEEN '" + kMonthFrom + "' AND '" + kMonthTo + "'")) {
      const std::size_t bar = row.find('|');
      out[std::stoll(row.substr(0, bar))] = row.substr(bar + 1);
    }
    return out;
  }
};

TEST_F(BookedMonthOversight, TheWatchdogFlagsOnlyOriginalsThatNoLongerStand) {
  std::map<std::string, int> seen;  // statuses of the month's purchases, both companies
  for (const char* mst : kMonthCompanies) {
    const std::map<int64_t, std::string> statuses = purchase_statuses(mst);
    const Json scan =
        data("watchdog_quet_trang_thai_hoa_don", {{"mstCty", mst}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
    EXPECT_EQ(scan["tong_so_hoa_don_mua"], statuses.size());
    std::map<int64_t, std::string> listed;
    for (const Json& risky : scan["danh_sach_rui_ro"]) listed[risky["id"]] = risky["loai_vi_pham"];
    for (const auto& [id, status] : statuses) {
      ++seen[status];
      const auto it = listed.find(id);
      const std::string kind = it == listed.end() ? "" : it->second;
      if (kind == "MST_RUI_RO") continue;  // a seller on the list is flagged whatever the status
      if (status == "Hóa đơn đã bị hủy") {
        EXPECT_EQ(kind, "DA_BI_HUY") << id;
      } else if (status == "Hóa đơn đã bị thay thế") {
        EXPECT_EQ(kind, "BI_THAY_THE") << id;
      } else {
        EXPECT_EQ(kind, "") << id << " " << status;  // new, replacing and adjusting invoices stand
      }
    }
    EXPECT_EQ(scan["so_hd_an_toan"].get<std::size_t>() + listed.size(), statuses.size());
  }
  for (const char* status : {"Hóa đơn thay thế", "Hóa đơn điều chỉnh", "Hóa đơn đã bị thay thế"}) {
    EXPECT_GT(seen[status], 0) << "the month has purchases of status " << status;
  }
}

TEST_F(BookedMonthOversight, ABatchPostingLeavesTheRadarsProfitWhereTheInvoicesPutIt) {
  std::map<std::string, Json> before;
  for (const char* mst : kMonthCompanies) {
    // Before any booking, both figures are the counted invoices' amounts before VAT.
    const InvoiceFigures sales = counted_invoices(mst, "ban_ra");
    const InvoiceFigures purchases = counted_invoices(mst, "mua_vao");
    before[mst] = data("ceo_lay_du_lieu_radar", {{"mstCty", mst}});
    EXPECT_NEAR(before[mst]["doanh_thu_thang_nay"].get<double>(), sales.net, 0.5) << mst;
    EXPECT_NEAR(before[mst]["chi_phi_thang_nay"].get<double>(), purchases.net, 0.5) << mst;
    EXPECT_NEAR(before[mst]["loi_nhuan_thang_nay"].get<double>(), sales.net - purchases.net, 0.5) << mst;
  }
  book(Writer::BatchPosting);
  for (const char* mst : kMonthCompanies) {
    ASSERT_GT(journal(mst, "511").co, 0) << "the batch posted the sales of " << mst;
    ASSERT_EQ(journal(mst, "6").no, 0) << "and the purchases to stock, no cost";
    const Json after = data("ceo_lay_du_lieu_radar", {{"mstCty", mst}});
    EXPECT_EQ(after["doanh_thu_thang_nay"], before[mst]["doanh_thu_thang_nay"]) << mst;
    EXPECT_EQ(after["chi_phi_thang_nay"], before[mst]["chi_phi_thang_nay"]) << mst;
    EXPECT_EQ(after["loi_nhuan_thang_nay"], before[mst]["loi_nhuan_thang_nay"]) << mst;
  }
}

TEST_F(BookedMonthOversight, TheQuestionTheBooksAndTheDashboardGiveOneRevenue) {
  // "Tổng doanh thu" over the month as downloaded: the counted sales (cancelled and replaced ones left out, read from
  // the stored rows apart from the code under test), what the books hold once the month is booked, and the dashboard's
  // quarter (the clock in March 2025) are one figure; the answer names the invoices it left out.
  book(Writer::InvoiceVouchers);
  const FakeClock clock(std::chrono::sys_days(std::chrono::year{2025} / 3 / 31) + std::chrono::hours(12));
  auto dashboard = oversight::ke_toan_service_tax_dashboard(*state->db, clock);
  ASSERT_OK(dashboard);
  int64_t left_out_anywhere = 0;
  for (const char* mst : kMonthCompanies) {
    const InvoiceFigures sales = counted_invoices(mst, "ban_ra");
    ASSERT_GT(sales.count, 0) << mst;
    const int64_t stored = std::stoll(
        value(std::string("SELECT COUNT(*) FROM hoa_don WHERE chieu = 'ban_ra' AND mst_cty = '") + mst + "'"));
    const int64_t left_out = stored - sales.count;
    left_out_anywhere += left_out;

    auto reply = invoices::ai_query_hoa_don(*state->db, invoices::AiQueryParams{mst, "Tổng doanh thu"});
    ASSERT_OK(reply);
    const OrderedJson& answer = reply->data;
    EXPECT_NEAR(answer["total_amount"].get<double>(), sales.total, 0.5) << mst;
    EXPECT_EQ(answer["total_count"].get<int64_t>(), sales.count) << mst;
    const std::string text = answer["answer"].get<std::string>();
    if (left_out > 0) {
      const std::string note = "Bỏ qua " + std::to_string(left_out) + " hóa đơn không còn hiệu lực";
      EXPECT_NE(text.find(note), std::string::npos) << text;
      EXPECT_TRUE(reply->message && reply->message->starts_with(note)) << mst;
    } else {
      EXPECT_EQ(text.find("Bỏ qua"), std::string::npos) << text;
    }

    const Turnover receivable = journal(mst, "131");
    EXPECT_NEAR(receivable.no - receivable.co, sales.total, 0.5) << mst << ": the books";
    bool on_dashboard = false;
    for (const oversight::HanNopToKhai& row : *dashboard) {
      if (row.mst != mst) continue;
      on_dashboard = true;
      EXPECT_NEAR(row.tong_tien_ban, sales.total, 0.5) << mst << ": the dashboard";
      EXPECT_EQ(row.so_hd_ban_ra, sales.count) << mst;
    }
    EXPECT_TRUE(on_dashboard) << mst;
  }
  EXPECT_GT(left_out_anywhere, 0) << "the month has sales that no longer stand";
}

}  // namespace
}  // namespace sokara::testing
