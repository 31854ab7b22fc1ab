// Vouchers from invoices called many times at once, as several windows or users of one store do, on invoices
// downloaded from the stand-in portal: every call succeeds, and every invoice gets exactly one voucher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tax_portal/downloaded_company.h"

namespace sokara::testing {
namespace {

constexpr const char* kMst = "0101234567";

class ConcurrentVouchers : public DownloadedCompanyTest {};

TEST_F(ConcurrentVouchers, SixteenCallsAtOnceAllSucceedAndPostEachInvoiceOnce) {
  download(kMst, 40);
  const std::string tu = from(), den = to();
  // More callers than the pool has connections, both directions.
  constexpr int kCalls = 16;
  std::vector<std::string> replies(kCalls);
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < kCalls; ++i) {
      callers.emplace_back([&, i] {
        replies[i] =
            call("ke_toan_sinh_but_toan_tu_hoa_don",
                 {{"mst", kMst}, {"chieu", i % 2 == 0 ? "mua_vao" : "ban_ra"}, {"tuNgay", tu}, {"denNgay", den}});
      });
    }
  }
  int64_t created = 0;
  for (const std::string& reply : replies) {
    ASSERT_THAT(reply, ::testing::StartsWith(R"({"success":true,)")) << reply;
    created += Json::parse(reply)["data"]["created"].get<int64_t>();
  }
  const int counting = counted(kMst, "ban_ra") + counted(kMst, "mua_vao");
  ASSERT_LT(counting, 80) << "the window holds cancelled or replaced invoices";
  EXPECT_EQ(created, counting) << "each invoice that counts posted by exactly one of the calls";
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE mst_cty = '" + std::string(kMst) + "' AND nguon = 'hoa_don'"),
            std::to_string(counting));
  EXPECT_EQ(value("SELECT COUNT(DISTINCT hoa_don_id) FROM chung_tu WHERE nguon = 'hoa_don'"), std::to_string(counting));
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don h WHERE NOT EXISTS"
                  " (SELECT 1 FROM chung_tu ct WHERE ct.hoa_don_id = h.id)"),
            std::to_string(80 - counting))
      << "only the invoices that do not count stay out";
}

// A locked period stays unposted however many calls run at once: each reads the lock in its writing transaction.
TEST_F(ConcurrentVouchers, ALockedPeriodStaysUnpostedUnderConcurrentCalls) {
  download(kMst, 10);
  const std::string tu = from(), den = to();
  for (const std::string& year : {tu.substr(0, 4), den.substr(0, 4)}) {
    exec("INSERT OR IGNORE INTO ky_khoa_so (mst_cty, ky, loai_ky, khoa) VALUES ('" + std::string(kMst) + "', '" + year +
         "', 'nam', 1)");
  }
  std::vector<std::string> replies(8);
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < 8; ++i) {
      callers.emplace_back([&, i] {
        replies[i] =
            call("ke_toan_sinh_but_toan_tu_hoa_don",
                 {{"mst", kMst}, {"chieu", i % 2 == 0 ? "mua_vao" : "ban_ra"}, {"tuNgay", tu}, {"denNgay", den}});
      });
    }
  }
  for (int i = 0; i < 8; ++i) {
    const Json reply = Json::parse(replies[i]);
    EXPECT_EQ(reply["success"], true) << replies[i];
    EXPECT_EQ(reply["data"], (Json{{"created", 0}, {"scanned", counted(kMst, i % 2 == 0 ? "mua_vao" : "ban_ra")}}));
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "0");
}

}  // namespace
}  // namespace sokara::testing
