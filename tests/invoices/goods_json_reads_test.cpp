// The invoices of a direction with the goods JSON of their own row: each bound of the window given or not, both orders.
#include "invoices/goods_json_reads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "invoice_store.h"
#include "support/result_assert.h"

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

// Checks which rows the goods JSON read returns and in what order, using seven invoices of which
// four can match. The other three each miss one condition: goods JSON, direction or company. The
// row helper builds them, and a table of windows is then read over one connection.
InvoiceRow row(const std::string& so_hd, const std::string& chieu, std::optional<std::string> ngay_hd,
               std::optional<std::string> legacy_detail_json = "[]", const std::string& mst_cty = "0100109106") {
  InvoiceRow r;
  r.so_hd = so_hd;
  r.chieu = chieu;
  r.ngay_hd = std::move(ngay_hd);
  r.mst_cty = mst_cty;
  r.legacy_detail_json = std::move(legacy_detail_json);
  return r;
}

TEST(InvoicesWithGoodsJson, KeepsTheGivenBoundsOnlyAndOrdersByDateThenId) {
  testing::InvoiceStore store;
  store.insert(row("1", "ban_ra", "2024-03-01"));
  store.insert(row("2", "ban_ra", "2024-03-05"));
  store.insert(row("3", "ban_ra", std::nullopt));
  store.insert(row("4", "ban_ra", "2024-03-03", std::nullopt));  // no goods JSON of its own
  // This row and the next are dated inside the windows, so only the direction and the company keep
  // them out.
  store.insert(row("5", "mua_vao", "2024-03-02"));
  store.insert(row("6", "ban_ra", "2024-03-02", "[]", "0312345675"));
  store.insert(row("7", "ban_ra", "2024-03-05"));

  struct Case {
    const char* name;
    std::optional<std::string> tu_ngay;
    std::optional<std::string> den_ngay;
    DateOrder order;
    std::vector<std::string> so_hd;
  };
  // Both bounds are inclusive, as rows 1 and 7 show in the last case. An undated invoice appears
  // only when neither bound is given, and then first, since SQLite sorts NULL lowest. Rows 2 and 7
  // share a date: the id breaks the tie, and newest first reverses it too, giving 7 before 2.
  const Case cases[] = {
      {"no bounds: the undated too", std::nullopt, std::nullopt, DateOrder::OldestFirst, {"3", "1", "2", "7"}},
      {"from only", "2024-03-02", std::nullopt, DateOrder::OldestFirst, {"2", "7"}},
      {"to only", std::nullopt, "2024-03-04", DateOrder::OldestFirst, {"1"}},
      {"both, newest first", "2024-03-01", "2024-03-05", DateOrder::NewestFirst, {"7", "2", "1"}},
  };
  auto conn = store.pool().acquire();
  ASSERT_OK(conn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = invoices_with_goods_json(**conn, "0100109106", "ban_ra", c.tu_ngay, c.den_ngay, c.order);
    ASSERT_OK(rows);
    std::vector<std::string> so_hd;
    for (const InvoiceGoodsJson& r : *rows) so_hd.push_back(r.so_hd);
    EXPECT_EQ(so_hd, c.so_hd);
  }
}

}  // namespace
}  // namespace sokara::invoices
