// Searches over invoices downloaded from the stand-in portal for two companies: every page answers the rows and the
// total of the whole query the full-text index gives (its matches joined to their rows, filtered and ordered by
// SQLite), for words that match over a thousand invoices of one company, words that match a few, and words that
// match the other company's invoices, in every direction, in wide, narrow and inverted windows, over
// undated invoices and dates stored as numbers, on first, later and past-the-end pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "invoices/commands.h"
#include "invoices/search.h"
#include "invoices/search_scope.h"
#include "support/result_assert.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/portal_fixture.h"
#include "whole_search_query.h"

namespace sokara::testing {
namespace {

constexpr const char* kFirst = "0101234567";
constexpr const char* kSecond = "0100000000";

class SearchDownloaded : public PortalTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return invoices::commands(); }

  // Adds `mst` and downloads `count` invoices of each direction of March 2024 from the stand-in portal.
  void download(const std::string& mst, int count) {
    add_company(mst, "mật khẩu");
    for (const char* chieu : {"ban_ra", "mua_vao"}) {
      tax_portal::DirectionRequest request{mst, chieu, "2024-03-01", "2024-03-31", {}, {}, true};
      auto result =
          tax_portal::gdt_sync_invoices(env(R"({"invoice_count":)" + std::to_string(count) + "}"), *state, request);
      ASSERT_OK(result);
      ASSERT_EQ(result->imported, count) << mst << " " << chieu;
    }
  }

  // Both companies' downloads (`first` and `second` invoices of each direction), then the dates `changes` set, each
  // "ngay_hd = … WHERE …".
  void download_both(int first, int second, const std::vector<std::string>& changes) {
    download(kFirst, first);
    if (HasFatalFailure()) return;
    download(kSecond, second);
    if (HasFatalFailure()) return;
    for (const std::string& change : changes) exec("UPDATE hoa_don SET " + change);
  }
};

TEST_F(SearchDownloaded, EveryPageAnswersWhatTheWholeQueryOrdersAndCounts) {
  // Some invoices without a date, dated before the default window, or dated by a number (outside every window).
  download_both(1200, 300,
                {"ngay_hd = NULL WHERE id % 53 = 0", "ngay_hd = '1999-12-31' WHERE id % 61 = 0",
                 "ngay_hd = 20240305 WHERE id % 67 = 0"});
  if (HasFatalFailure()) return;

  const std::string first_name = value("SELECT ten_nguoi_ban FROM hoa_don WHERE mst_cty = '" + std::string(kFirst) +
                                       "' AND chieu = 'ban_ra' LIMIT 1");
  const std::string partner = value("SELECT mst_nguoi_ban FROM hoa_don WHERE mst_cty = '" + std::string(kFirst) +
                                    "' AND chieu = 'mua_vao' ORDER BY id LIMIT 1");
  const std::string series = value("SELECT ky_hieu_hd FROM hoa_don WHERE mst_cty = '" + std::string(kSecond) +
                                   "' AND chieu = 'ban_ra' LIMIT 1");
  // Over a thousand invoices of one company: its own tax code, its own name, the authority codes' first digits;
  // then a partner's tax code, the other company's own series, and a prefix of both companies' codes.
  const std::vector<std::string> queries = {kFirst, first_name, "00", partner, series, "0101", "Công ty", "zzz"};
  struct Window {
    std::string loai, tu_ngay, den_ngay;
    int64_t page;
    int64_t page_size;
  };
  const std::vector<Window> windows = {
      {"ca_hai", "2000-01-01", "2099-12-31", 1, 50},     {"mua_vao", "2000-01-01", "2099-12-31", 3, 20},
      {"ban_ra", "2024-03-10", "2024-03-12", 1, 10},     {"ca_hai", "2024-03-05", "2024-03-25", 4, 200},
      {"ca_hai", "2024-03-20", "2024-03-10", 1, 10},     {"ban_ra", "1999-01-01", "2024-03-02", 2, 10},
      {"mua_vao", "2000-01-01", "2099-12-31", 1000, 10}, {"", "2000-01-01", "2099-12-31", 1, 10}};
  bool many = false;
  for (const std::string& query : queries) {
    for (const std::string& mst : {std::string(kFirst), std::string(kSecond)}) {
      for (const Window& w : windows) {
        SCOPED_TRACE(query + " / " + mst + " " + w.loai + " " + w.tu_ngay + ".." + w.den_ngay + " page " +
                     std::to_string(w.page));
        const Json page = data("search_hoa_don", {{"params",
                                                   {{"mst", mst},
                                                    {"query", query},
                                                    {"loai", w.loai},
                                                    {"tu_ngay", w.tu_ngay},
                                                    {"den_ngay", w.den_ngay},
                                                    {"page", w.page},
                                                    {"page_size", w.page_size}}}});
        auto conn = state->db->acquire();
        ASSERT_OK(conn);
        const WholeSearchAnswer expected = whole_search_query(**conn, invoices::tao_truy_van_fts_hoa_don(query), mst,
                                                              w.loai, w.tu_ngay, w.den_ngay, w.page, w.page_size);
        std::vector<int64_t> answered;
        for (const Json& item : page["items"]) answered.push_back(item["id"].get<int64_t>());
        EXPECT_EQ(answered, expected.ids);
        EXPECT_EQ(page["total"].get<int64_t>(), expected.total);
        if (expected.total > 1500) many = true;
      }
    }
  }
  EXPECT_TRUE(many) << "some words match over a thousand invoices of one company";
}

// Each way the walk along a company's date index answers (the matches dated outside the window counted, then the page
// walked to; the whole window walked) gives the whole query's page and total, and a walk held to no entries gives
// way to the look-ups instead of answering short.
TEST_F(SearchDownloaded, EachWalkAnswersWhatTheWholeQueryOrdersAndCounts) {
  download_both(300, 100,
                {"ngay_hd = NULL WHERE id % 29 = 0", "ngay_hd = '2099-12-31T08' WHERE id % 31 = 0",
                 "ngay_hd = 20240305 WHERE id % 37 = 0"});
  if (HasFatalFailure()) return;
  struct Limits {
    const char* name;
    invoices::detail::WalkLimits limits;
    bool answers;  // whether every search is answered by the walk
  };
  const std::vector<Limits> cases = {{"outside, then the page", {1, 1000, 1000}, true},
                                     {"the whole window", {1, 0, 1000}, true},
                                     {"no entry to walk", {1, 1000, 0}, false}};
  const std::vector<std::string> queries = {kFirst, "00", "C24T", "0101"};
  struct Window {
    std::string loai, tu_ngay, den_ngay;
    int64_t page;
  };
  const std::vector<Window> windows = {{"ca_hai", "2000-01-01", "2099-12-31", 1},
                                       {"mua_vao", "2024-03-03", "2024-03-28", 2},
                                       {"ban_ra", "2024-03-10", "2024-03-12", 1},
                                       {"ca_hai", "2024-03-20", "2024-03-10", 1},
                                       {"ca_hai", "2000-01-01", "2099-12-31", 40}};
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  for (const Limits& c : cases) {
    for (const std::string& query : queries) {
      for (const std::string& mst : {std::string(kFirst), std::string(kSecond)}) {
        for (const Window& w : windows) {
          SCOPED_TRACE(std::string(c.name) + ": " + query + " / " + mst + " " + w.loai + " " + w.tu_ngay + ".." +
                       w.den_ngay + " page " + std::to_string(w.page));
          const std::string expression = invoices::tao_truy_van_fts_hoa_don(query);
          auto walked = invoices::detail::walk_scoped_matches(
              **conn, invoices::detail::scoped_expression(expression, mst, w.loai, true), mst, w.loai, w.tu_ngay,
              w.den_ngay, 10, (w.page - 1) * 10, c.limits);
          const WholeSearchAnswer expected =
              whole_search_query(**conn, expression, mst, w.loai, w.tu_ngay, w.den_ngay, w.page, 10);
          if (!walked) {
            EXPECT_FALSE(c.answers && expected.total != 0);
            continue;
          }
          EXPECT_EQ(walked->ids, expected.ids);
          EXPECT_EQ(walked->total, expected.total);
        }
      }
    }
  }
}

// The full-text index that the schema keeps follows every write: a downloaded invoice moved to the other direction
// or company, or deleted, is found where it now is and nowhere else.
TEST_F(SearchDownloaded, TheIndexFollowsAnInvoiceMovedOrDeleted) {
  download(kFirst, 40);
  if (HasFatalFailure()) return;
  const std::string id = value("SELECT MIN(id) FROM hoa_don WHERE chieu = 'ban_ra'");
  const std::string code = value("SELECT ma_cqt FROM hoa_don WHERE id = " + id);
  auto found = [&](const std::string& mst, const std::string& loai) {
    const Json page = data("search_hoa_don", {{"params", {{"mst", mst}, {"query", code}, {"loai", loai}}}});
    std::vector<int64_t> ids;
    for (const Json& item : page["items"]) ids.push_back(item["id"].get<int64_t>());
    return ids;
  };
  const std::vector<int64_t> it = {std::stoll(id)};
  EXPECT_EQ(found(kFirst, "ban_ra"), it);
  exec("UPDATE hoa_don SET chieu = 'mua_vao' WHERE id = " + id);
  EXPECT_EQ(found(kFirst, "ban_ra"), std::vector<int64_t>{});
  EXPECT_EQ(found(kFirst, "mua_vao"), it);
  exec("UPDATE hoa_don SET mst_cty = '" + std::string(kSecond) + "' WHERE id = " + id);
  EXPECT_EQ(found(kFirst, "ca_hai"), std::vector<int64_t>{});
  EXPECT_EQ(found(kSecond, "mua_vao"), it);
  exec("DELETE FROM hoa_don WHERE id = " + id);
  EXPECT_EQ(found(kSecond, "ca_hai"), std::vector<int64_t>{});
  exec("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('integrity-check')");
}

}  // namespace
}  // namespace sokara::testing
