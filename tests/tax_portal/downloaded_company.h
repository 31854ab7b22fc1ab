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

  // Adds `mst` and downloads `count` invoices of each direction dated over the last 20 days (the window `from()` to
  // `to()`; the detail is fetched for recent invoices), with their detail; a failure fails the test.
  void download(const std::string& mst, int count) {
    add_company(mst, "mật khẩu");
    auto run = tax_portal::dong_bo_gdt_day_du(env(R"({"invoice_count":)" + std::to_string(count) + "}"), state, mst,
                                              from(), to());
    ASSERT_OK(run);
    ASSERT_TRUE(backfill_ended());
    ASSERT_EQ(value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '" + mst + "' AND detail_json LIKE '{%hdhhdvu%'"),
              std::to_string(2 * count))
        << "every downloaded invoice has its portal detail";
  }

  std::string from() { return value("SELECT date('now', 'localtime', '-20 days')"); }
  std::string to() { return value("SELECT date('now', 'localtime')"); }
};

}  // namespace sokara::testing
