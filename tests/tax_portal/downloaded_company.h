// A company whose invoices come from the stand-in portal as an accountant gets them: a full download of a window
// (sales and purchases), then the background fetch of every invoice's detail, with the commands of the books, the
// book reports, stock and oversight over the store, so they run on what the download stored.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_reports/commands.h"
#include "books/commands.h"
#include "inventory/commands.h"
#include "oversight/commands.h"
#include "support/result_assert.h"
#include "tax_portal/portal_fixture.h"
#include "tax_portal/sync_runs.h"

namespace sokara::testing {

class DownloadedCompanyTest : public PortalTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override {
    std::vector<CommandEntry> all = books::commands();
    using List = std::vector<CommandEntry> (*)();
    for (List list : {&book_reports::commands, &inventory::commands, &oversight::commands}) {
      for (CommandEntry& entry : list()) all.push_back(std::move(entry));
    }
    return all;
  }

  // Adds `mst` and downloads `count` invoices of each direction dated over the 20 days from `from()` to `to()`, a
  // fixed window (the portal's clock fixed a few days after it, so the detail backfill fetches every invoice's
  // detail), with their detail; a failure fails the test.
  void download(const std::string& mst, int count) {
    add_company(mst, "mật khẩu");
    tax_portal::PortalEnv portal = env(R"({"invoice_count":)" + std::to_string(count) + "}");
    portal.clock = [] {
      using namespace std::chrono;
      return LocalTime(local_days{year{2025} / April / day{10}} + hours{9});
    };
    auto run = tax_portal::dong_bo_gdt_day_du(portal, state, mst, from(), to());
    ASSERT_OK(run);
    ASSERT_TRUE(backfill_ended());
    ASSERT_EQ(value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '" + mst + "' AND detail_json LIKE '{%hdhhdvu%'"),
              std::to_string(2 * count))
        << "every downloaded invoice has its portal detail";
  }

  std::string from() { return "2025-03-12"; }
  std::string to() { return "2025-03-31"; }

  // How many of `mst`'s invoices of direction `chieu` count (neither cancelled nor replaced), read from the rows.
  int counted(const std::string& mst, const std::string& chieu) {
    return std::stoi(value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '" + mst + "' AND chieu = '" + chieu +
                           "' AND trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế')"));
  }
};

}  // namespace sokara::testing
