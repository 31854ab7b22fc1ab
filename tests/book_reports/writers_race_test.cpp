// The writers of vouchers racing what decides them, over many trials: a month locked while twenty savers and the
// generated writers write into it, and a closing racing the cost-of-goods voucher. Each writer reads the lock (and the
// closing its turnover) in its own writing transaction, so nothing lands in a month after its lock is committed and a
// closing that answers success has closed everything committed before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "book_reports/commands.h"
#include "books/commands.h"
#include "inventory/inventory_fixture.h"

namespace sokara::testing {
namespace {

constexpr int kTrials = 24;
constexpr int kSavers = 20;

class WritersRace : public InventoryTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override {
    auto all = books::commands();
    for (auto& c : book_reports::commands()) all.push_back(std::move(c));
    for (auto& c : inventory::commands()) all.push_back(std::move(c));
    return all;
  }

  // Runs every call from its own thread, all released at once (the first call `first_waits` later); the replies in
  // call order.
  std::vector<std::string> at_once(const std::vector<std::pair<std::string, Json>>& calls,
                                   std::chrono::microseconds first_waits = {}) {
    std::vector<std::string> replies(calls.size());
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    {
      std::vector<std::jthread> threads;
      for (size_t i = 0; i < calls.size(); ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          if (i == 0) std::this_thread::sleep_for(first_waits);
          replies[i] = call(calls[i].first, calls[i].second);
        });
      }
    }
    return replies;
  }
};

Json saved(const std::string& so_ct, const std::string& ngay_ct) {
  return Json{{"params",
               {{"mst_cty", kMst},
                {"so_ct", so_ct},
                {"ngay_ct", ngay_ct},
                {"loai_ct", "PKT"},
                {"but_toan", Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":100000}])")}}}};
}

// The savers, a change of a voucher into the month, deletes from it, the month's depreciation and its closing all race
// the lock of March 2030. A trigger of the test notes every voucher written, changed or deleted in a transaction that
// already sees the lock: there must be none. Every call answers, written or refused as locked.
TEST_F(WritersRace, NothingLandsInAMonthAfterItsLockIsCommitted) {
  exec(
      "CREATE TABLE after_lock (what TEXT);"
      "CREATE TRIGGER written_after_lock AFTER INSERT ON chung_tu WHEN EXISTS (SELECT 1 FROM ky_khoa_so"
      " WHERE mst_cty = NEW.mst_cty AND khoa = 1 AND ky = substr(NEW.ngay_ct, 1, 7))"
      " BEGIN INSERT INTO after_lock VALUES ('ghi ' || NEW.so_ct); END;"
      "CREATE TRIGGER changed_after_lock AFTER UPDATE ON chung_tu WHEN EXISTS (SELECT 1 FROM ky_khoa_so"
      " WHERE mst_cty = NEW.mst_cty AND khoa = 1 AND ky IN (substr(NEW.ngay_ct, 1, 7), substr(OLD.ngay_ct, 1, 7)))"
      " BEGIN INSERT INTO after_lock VALUES ('sửa ' || NEW.so_ct); END;"
      "CREATE TRIGGER deleted_after_lock AFTER DELETE ON chung_tu WHEN EXISTS (SELECT 1 FROM ky_khoa_so"
      " WHERE mst_cty = OLD.mst_cty AND khoa = 1 AND ky = substr(OLD.ngay_ct, 1, 7))"
      " BEGIN INSERT INTO after_lock VALUES ('xóa ' || OLD.so_ct); END;");
  const std::vector<std::string> answers{
      R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể ghi chứng từ","message":null})",
      R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể xóa chứng từ","message":null})",
      R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa sổ, không thể tính khấu hao","message":null})",
      R"({"success":false,"data":null,"error":"Kỳ đã khóa","message":null})"};
  int refused = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    exec("DELETE FROM ky_khoa_so; DELETE FROM chung_tu; DELETE FROM tai_san_co_dinh; DELETE FROM after_lock;");
    ok("ke_toan_upsert_tscd",
       Json{{"params",
             {{"mst_cty", kMst}, {"ma_ts", "XE"}, {"ten", "Xe"}, {"nguyen_gia", 120000000}, {"so_thang_kh", 60}}}});
    std::vector<int64_t> to_delete;
    for (int i = 0; i < 3; ++i) {
      to_delete.push_back(data("ke_toan_save_chung_tu", saved("CU" + std::to_string(i), "2030-03-05"))["id"]);
    }
    const int64_t to_move = data("ke_toan_save_chung_tu", saved("CHUYEN", "2030-04-02"))["id"];

    std::vector<std::pair<std::string, Json>> calls;
    for (int i = 0; i < kSavers; ++i) {
      calls.emplace_back("ke_toan_save_chung_tu",
                         saved("PKT" + std::to_string(i), "2030-03-1" + std::to_string(i % 10)));
      if (i == kSavers / 2)
        calls.emplace_back("ke_toan_khoa_so", Json{{"mst", kMst}, {"ky", "2030-03"}, {"khoa", true}});
    }
    for (const int64_t id : to_delete) calls.emplace_back("ke_toan_delete_chung_tu", Json{{"mst", kMst}, {"id", id}});
    Json moved = saved("CHUYEN", "2030-03-20");
    moved["params"]["id"] = to_move;
    calls.emplace_back("ke_toan_save_chung_tu", moved);
    calls.emplace_back("ke_toan_tinh_khau_hao", Json{{"mst", kMst}, {"ky", "2030-03"}});
    calls.emplace_back("ke_toan_ket_chuyen", Json{{"mst", kMst}, {"tuNgay", "2030-03-01"}, {"denNgay", "2030-03-31"}});

    for (const std::string& reply : at_once(calls)) {
      if (reply.starts_with(R"({"success":true,)")) continue;
      EXPECT_THAT(answers, ::testing::Contains(reply));
      ++refused;
    }
    EXPECT_EQ(rows("SELECT what FROM after_lock"), std::vector<std::string>{});
  }
  // The lock came in the middle of the run often enough for the race to be tried.
  EXPECT_GT(refused, 0);
}

// The closing and the cost-of-goods voucher of March 2030 at once: whichever commits first, a closing that answers
// success leaves every account it closes at zero over what was committed up to it (the vouchers before its own, in the
// order the store wrote them), so 632 is never left open behind a successful closing. A cost voucher that commits
// after the closing says the closing must run again, and run again it closes 632 too: 911 is the month's result.
TEST_F(WritersRace, AClosingThatSucceedsHasClosedTheCostVoucherCommittedBeforeIt) {
  invoice("P1", "2030-02-01", line_rows({{.ten = "Giấy A4", .sluong = 100, .dgia = 12345, .dvtinh = "Ram"}}));
  sync();
  invoice("S1", "2030-03-20", line_rows({{.ten = "Giấy A4", .sluong = 7}}), "ban_ra");
  int closed_after_cost = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    exec("DELETE FROM chung_tu WHERE nguon IN ('ket_chuyen', 'tinh_gia_von')");
    const std::vector<std::pair<std::string, Json>> pair{
        {"ke_toan_ket_chuyen", Json{{"mst", kMst}, {"tuNgay", "2030-03-01"}, {"denNgay", "2030-03-31"}}},
        {"ke_toan_tinh_gia_xuat_kho_binh_quan",
         Json{{"mst", kMst}, {"tuNgay", "2030-03-01"}, {"denNgay", "2030-03-31"}, {"tuDongSinhChungTu", true}}}};
    // Every third trial runs the two one after the other, in each order in turn, so that both orders are met however
    // a loaded machine schedules the races; in the others the closing starts a little later from trial to trial, so
    // the cost voucher wins some races and loses others.
    std::vector<std::string> replies;
    if (trial % 3 == 0) {
      const bool cost_goes_first = trial % 2 == 0;
      const auto& [first, second] = cost_goes_first ? std::pair{pair[1], pair[0]} : std::pair{pair[0], pair[1]};
      const std::string first_reply = call(first.first, first.second);
      const std::string second_reply = call(second.first, second.second);
      replies = cost_goes_first ? std::vector{second_reply, first_reply} : std::vector{first_reply, second_reply};
    } else {
      replies = at_once(pair, std::chrono::microseconds(250 * (trial % 12)));
    }
    ASSERT_THAT(replies[0], ::testing::StartsWith(R"({"success":true,)"));
    ASSERT_THAT(replies[1], ::testing::StartsWith(R"({"success":true,)"));
    const std::string closing = value("SELECT id FROM chung_tu WHERE nguon = 'ket_chuyen'");
    const std::string cost = value("SELECT id FROM chung_tu WHERE nguon = 'tinh_gia_von'");
    const bool cost_first = std::stoll(cost) < std::stoll(closing);
    if (cost_first) ++closed_after_cost;
    EXPECT_EQ(replies[1].find("cần chạy lại kết chuyển") == std::string::npos, cost_first) << replies[1];
    // Every closed account's balance over the vouchers up to the closing's own, straight from the journal.
    EXPECT_EQ(
        rows("SELECT tk, TOTAL(no) - TOTAL(co) FROM ("
             " SELECT b.tk_no AS tk, b.so_tien AS no, 0 AS co FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
             " WHERE c.id <= " +
             closing +
             " AND c.ngay_ct BETWEEN '2030-03-01' AND '2030-03-31'"
             " UNION ALL SELECT b.tk_co, 0, b.so_tien FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
             " WHERE c.id <= " +
             closing +
             " AND c.ngay_ct BETWEEN '2030-03-01' AND '2030-03-31')"
             " WHERE substr(tk, 1, 3) IN ('511', '515', '521', '632', '635', '641', '642', '711', '811', '821')"
             " GROUP BY tk HAVING abs(TOTAL(no) - TOTAL(co)) > 0.001"),
        std::vector<std::string>{});

    // Run again, the closing leaves nothing open, whichever came first; 911 holds the month's result.
    const std::string again =
        call("ke_toan_ket_chuyen", Json{{"mst", kMst}, {"tuNgay", "2030-03-01"}, {"denNgay", "2030-03-31"}});
    EXPECT_THAT(again, cost_first ? ::testing::HasSubstr(R"("error":"Đã kết chuyển cho kỳ này")")
                                  : ::testing::HasSubstr(R"("created":0,"so_but_toan":1)"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan WHERE (tk_no = '632' OR tk_co = '632') AND chung_tu_id IN"
                    " (SELECT id FROM chung_tu WHERE nguon = 'tinh_gia_von')"),
              "1");
    EXPECT_EQ(value("SELECT TOTAL(CASE WHEN tk_no = '632' THEN so_tien ELSE -so_tien END) FROM but_toan"
                    " WHERE tk_no = '632' OR tk_co = '632'"),
              "0.0");
    const Json statement = data("ke_toan_bao_cao_ket_qua_kinh_doanh",
                                Json{{"mst", kMst}, {"tuNgay", "2030-03-01"}, {"denNgay", "2030-03-31"}});
    double line_60 = 0;
    for (const Json& line : statement) {
      if (line["ma_so"] == "60") line_60 = line["so_tien"];
    }
    EXPECT_NE(line_60, 0.0);
    EXPECT_DOUBLE_EQ(
        std::stod(value("SELECT TOTAL(CASE WHEN tk_co = '911' THEN so_tien ELSE -so_tien END) FROM but_toan"
                        " WHERE tk_no = '911' OR tk_co = '911'")),
        line_60);
  }
  // Both orders were met.
  EXPECT_GT(closed_after_cost, 0);
  EXPECT_LT(closed_after_cost, kTrials);
}

}  // namespace
}  // namespace sokara::testing
