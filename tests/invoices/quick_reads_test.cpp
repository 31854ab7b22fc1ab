// An invoice list that proved quick on the caller's own thread, then asked for a whole year: the caller's thread is
// handed back and the year is answered whole from the read pool, on the store's own reading connections.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/app_handle.h"
#include "db/app_state.h"
#include "db/db_test_support.h"
#include "dispatch/dispatcher.h"
#include "invoices/commands.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"
#include "support/stepping_clock.h"

namespace sokara::invoices {
namespace {

using namespace std::chrono_literals;

struct Answer {
  Reply reply;
  std::thread::id thread;
};

Answer answer(Dispatcher& d, const Json& args) {
  std::promise<Answer> done;
  d.invoke("lay_hoa_don", {args, false}, [&](const Reply& r) { done.set_value({r, std::this_thread::get_id()}); });
  auto f = done.get_future();
  if (f.wait_for(30s) != std::future_status::ready) return {Reply::reject("<no answer>"), {}};
  return f.get();
}

Json window(const std::string& mst, const std::string& from, const std::string& to) {
  return {{"params", {{"mst", mst}, {"tu_ngay", from}, {"den_ngay", to}, {"loai", "ca_hai"}}}};
}

TEST(QuickReads, AWideWindowAfterNarrowOnesIsAnsweredWholeOffTheCallersThread) {
  testing::StartHarness harness;
  auto state = harness.start();
  ASSERT_OK(state);
  std::string mst;
  {
    auto conn = (*state)->db->acquire();
    ASSERT_OK(conn);
    testing::InvoiceDataOptions data;
    data.invoices_per_company = 5000;
    data.from = "2024-01-01";
    data.to = "2024-12-31";
    data.bulk = true;
    auto parties = testing::generate_invoices(**conn, data);
    ASSERT_OK(parties);
    mst = parties->front().mst;
  }
  Runtime runtime{2, 2, 2};
  EventBus events;
  AppHandle app{harness.data_dir(), {}, {}, runtime, events, {}};
  app.states.set(*state, read_view(*state));
  // The product's mark of a quick read and its budget, judged on the test's clock: it stands still for the day's
  // lists, so they count as quick whatever the machine's load, and runs a millisecond at every reading for the year's,
  // so its 5,000 rows spend the budget after the store's first few looks.
  testing::SteppingClock clock;
  Dispatcher dispatcher(commands(), app, {.clock = &clock});

  const auto caller = std::this_thread::get_id();
  const Json day = window(mst, "2024-06-01", "2024-06-01");
  answer(dispatcher, day);  // its first call, on the read pool
  for (int i = 0; i < 3; ++i) ASSERT_EQ(answer(dispatcher, day).thread, caller) << "a quick read runs in place";

  const Json year = window(mst, "2024-01-01", "2024-12-31");
  clock.step_each_reading(1ms);
  Answer wide = answer(dispatcher, year);
  EXPECT_NE(wide.thread, caller) << "the year's read was handed to the read pool";
  ASSERT_TRUE(wide.reply.resolved) << wide.reply.text;
  EXPECT_EQ(wide.reply.text, dispatcher.run(*dispatcher.find("lay_hoa_don"), {year, false}).text)
      << "answered whole, as a read run to its end answers";
  EXPECT_GT(Json::parse(wide.reply.text)["data"].size(), 4000u);
}

}  // namespace
}  // namespace sokara::invoices
