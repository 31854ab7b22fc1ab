// lay_hoa_don_phan_trang: page arithmetic, filters, counting and the keyset cursor over generated data.
#include "invoices/pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "db/rows.h"
#include "invoice_store.h"
#include "support/result_assert.h"

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

constexpr const char* kMst = "0100109106";

Json page_args(Json extra) {
  Json params = {{"mst", kMst}, {"tu_ngay", "2024-01-01"}, {"den_ngay", "2024-12-31"}, {"loai", "ca_hai"}};
  for (auto& [key, value] : extra.items()) params[key] = value;
  return {{"params", params}};
}

// 130 invoices over a few days (many share a date), 3 without a date.
void fill_simple(testing::InvoiceStore& store) {
  for (int i = 1; i <= 133; ++i) {
    InvoiceRow r;
    r.so_hd = std::to_string(i);
    r.chieu = i % 3 ? "mua_vao" : "ban_ra";
    r.ngay_hd = i > 130 ? std::nullopt : std::optional<std::string>(fmt::format("2024-02-{:02}", 1 + i % 5));
    r.mst_cty = kMst;
    store.insert(r);
  }
}

struct ArithmeticCase {
  std::string name;
  Json extra;
  int64_t page, page_size, total;
  size_t rows;
};

void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.name; }

// One store for every case, removed with its folder when the cases are done.
class PageArithmetic : public ::testing::TestWithParam<ArithmeticCase> {
 protected:
  static void SetUpTestSuite() {
    store_ = new testing::InvoiceStore();
    fill_simple(*store_);
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  static testing::InvoiceStore* store_;
};

testing::InvoiceStore* PageArithmetic::store_ = nullptr;

TEST_P(PageArithmetic, ClampsAndCountsOnlyTheFirstPageWithoutCursor) {
  const ArithmeticCase& c = GetParam();
  Json data = store_->call_json("lay_hoa_don_phan_trang", page_args(c.extra))["data"];
  EXPECT_EQ(data["page"], c.page);
  EXPECT_EQ(data["page_size"], c.page_size);
  EXPECT_EQ(data["total"], c.total);
  EXPECT_EQ(data["items"].size(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageArithmetic,
    ::testing::Values(
        ArithmeticCase{"Defaults", Json::object(), 1, 100, 133, 100},
        ArithmeticCase{"SizeRaisedTo10", {{"page_size", 5}}, 1, 10, 133, 10},
        ArithmeticCase{"SizeLoweredTo500", {{"page_size", 1000}}, 1, 500, 133, 133},
        ArithmeticCase{"PageZeroIsFirst", {{"page", 0}}, 1, 100, 133, 100},
        ArithmeticCase{"NegativePageIsFirst", {{"page", -3}, {"page_size", 10}}, 1, 10, 133, 10},
        ArithmeticCase{"SecondPageNotCounted", {{"page", 2}}, 2, 100, -1, 33},
        ArithmeticCase{"ThirdPageNotCounted", {{"page", 3}, {"page_size", 10}}, 3, 10, -1, 10},
        ArithmeticCase{"FarPageEmpty", {{"page", 9223372036854775807}}, 9223372036854775807, 100, -1, 0},
        ArithmeticCase{"CursorIdAloneReadsByOffset", {{"cursor_id", 5}}, 1, 100, -1, 100},
        ArithmeticCase{"PurchasesOnly", {{"loai", "mua_vao"}, {"page_size", 500}}, 1, 500, 89, 89},
        ArithmeticCase{"EmptyDirectionMatchesNothing", {{"loai", ""}}, 1, 100, 0, 0},
        ArithmeticCase{"WindowKeepsUndated", {{"tu_ngay", "2024-02-02"}, {"den_ngay", "2024-02-02"}}, 1, 100, 29, 29}),
    [](const auto& info) { return info.param.name; });

TEST(PageCursor, LastRowGivesTheCursorAndAnEmptyPageNone) {
  testing::InvoiceStore store;
  fill_simple(store);
  // The last page by offset ends on an undated invoice.
  Json tail = store.call_json("lay_hoa_don_phan_trang", page_args({{"page", 14}, {"page_size", 10}}))["data"];
  ASSERT_EQ(tail["items"].size(), 3u);
  EXPECT_TRUE(tail["next_cursor_ngay"].is_null());
  EXPECT_EQ(tail["next_cursor_id"], tail["items"][2]["id"]);
  Json empty = store.call_json("lay_hoa_don_phan_trang", page_args({{"page", 15}, {"page_size", 10}}))["data"];
  EXPECT_TRUE(empty["items"].empty());
  EXPECT_TRUE(empty["next_cursor_ngay"].is_null());
  EXPECT_TRUE(empty["next_cursor_id"].is_null());
  Json first = store.call_json("lay_hoa_don_phan_trang", page_args({{"page_size", 10}}))["data"];
  EXPECT_EQ(first["next_cursor_ngay"], first["items"][9]["ngay_hd"]);
  EXPECT_EQ(first["next_cursor_id"], first["items"][9]["id"]);
}

TEST(PageFilters, StatusLabelsAlsoMatchTheirStoredShortForms) {
  testing::InvoiceStore store;
  int n = 0;
  for (const char* status :
       {"Hóa đơn mới", "Hợp lệ", "hóa đơn mới", "Hóa đơn đã bị hủy", "Bị hủy", "Hóa đơn thay thế"}) {
    InvoiceRow r;
    r.so_hd = std::to_string(++n);
    r.trang_thai = status;
    r.loai_hd = n % 2 ? "Hóa đơn giá trị gia tăng" : "Hóa đơn bán hàng";
    r.ket_qua_kiem_tra = n <= 3 ? std::optional<std::string>("Đã cấp mã hóa đơn") : std::nullopt;
    r.mst_cty = kMst;
    store.insert(r);
  }
  auto count = [&](Json extra) {
    return store.call_json("lay_hoa_don_phan_trang", page_args(std::move(extra)))["data"]["total"].get<int64_t>();
  };
  EXPECT_EQ(count({{"trang_thai", "Hóa đơn mới"}}), 2);
  EXPECT_EQ(count({{"trang_thai", "hóa đơn mới"}}), 1);
  EXPECT_EQ(count({{"trang_thai", "Hóa đơn đã bị hủy"}}), 2);
  EXPECT_EQ(count({{"trang_thai", "Bị hủy"}}), 1);
  EXPECT_EQ(count({{"trang_thai", ""}}), 6);
  EXPECT_EQ(count({{"loai_hd", "Hóa đơn bán hàng"}}), 3);
  EXPECT_EQ(count({{"ket_qua_kiem_tra", "Đã cấp mã hóa đơn"}, {"trang_thai", "Hóa đơn mới"}}), 2);
  EXPECT_EQ(count({{"ket_qua_kiem_tra", ""}, {"loai_hd", ""}}), 6);
}

TEST(PageCursor, ACursorOutsideTheWindowOrNotADateStillReadsAsTheListSays) {
  testing::InvoiceStore store;
  fill_simple(store);
  auto ids = [&](Json extra) {
    std::vector<int64_t> out;
    const Json reply = store.call_json("lay_hoa_don_phan_trang", page_args(std::move(extra)));
    for (const Json& h : reply["data"]["items"]) out.push_back(h["id"].get<int64_t>());
    return out;
  };
  // A cursor after the window's end continues nothing: the page starts at the window's newest invoice.
  std::vector<int64_t> first_dated = ids({{"page_size", 10}});
  EXPECT_EQ(ids({{"page_size", 10}, {"cursor_ngay", "2025-01-01"}, {"cursor_id", 1}}), first_dated);
  EXPECT_EQ(ids({{"page_size", 10}, {"cursor_ngay", "2024-02-05"}, {"cursor_id", 1000}}), first_dated);
  // The window's end still holds beside a cursor that is not a date (and that SQLite may read as a number): the dated
  // rows before it, then the 3 undated ones; a cursor before every date leaves only those.
  EXPECT_EQ(ids({{"den_ngay", "2024-02-03"}, {"cursor_ngay", "2024-12"}, {"cursor_id", 1000}}).size(), 81u);
  EXPECT_EQ(ids({{"cursor_ngay", "2024"}, {"cursor_id", 1000}}), (std::vector<int64_t>{133, 132, 131}));
}

// A full walk as the list's "Sau" makes it, by the keyset cursor while the last row has a date and by the page number
// after an undated one, visits every invoice the first page counted exactly once, the undated ones last, in the order
// the plainly written query gives.
struct WalkCase {
  std::string name;
  Json filter;
  std::string expected_sql;  // the filter as the plain SQL of the list writes it, after "mst_cty = ?1 AND"
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CursorWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  static void SetUpTestSuite() {
    store_ = new testing::InvoiceStore();
    auto conn = store_->pool().acquire();
    testing::InvoiceDataOptions options;
    options.seed = 20240305;
    options.invoices_per_company = 1500;
    options.from = "2024-01-01";
    options.to = "2024-02-29";
    options.undated_share = 0.02;
    options.detail_share = 0;
    options.partners = 30;
    auto companies = testing::generate_invoices(**conn, options);
    ASSERT_OK(companies);
    mst_ = companies->front().mst;
  }
  static void TearDownTestSuite() { delete store_; }
  static testing::InvoiceStore* store_;
  static std::string mst_;
};

testing::InvoiceStore* CursorWalk::store_ = nullptr;
std::string CursorWalk::mst_;

struct Id {
  int64_t id = 0;
  static constexpr const char* kRecordName = "Id";
  static auto fields() { return std::make_tuple(records::field("id", &Id::id)); }
};

TEST_P(CursorWalk, VisitsEveryCountedRowOnceInOrder) {
  const WalkCase& c = GetParam();
  Json params = {
      {"mst", mst_}, {"tu_ngay", "2024-01-10"}, {"den_ngay", "2024-02-20"}, {"loai", "ca_hai"}, {"page_size", 10}};
  for (auto& [key, value] : c.filter.items()) params[key] = value;

  std::vector<int64_t> walked;
  std::vector<int64_t> walked_dated;
  Json page = store_->call_json("lay_hoa_don_phan_trang", {{"params", params}})["data"];
  const int64_t total = page["total"].get<int64_t>();
  for (int64_t number = 1; number < 1000 && !page["items"].empty(); ++number) {
    for (const Json& h : page["items"]) {
      walked.push_back(h["id"].get<int64_t>());
      if (!h["ngay_hd"].is_null()) walked_dated.push_back(h["id"].get<int64_t>());
    }
    if (page["next_cursor_ngay"].is_null()) {
      // After an undated row the next page is asked for by its number.
      params.erase("cursor_ngay");
      params.erase("cursor_id");
    } else {
      params["cursor_ngay"] = page["next_cursor_ngay"];
      params["cursor_id"] = page["next_cursor_id"];
    }
    params["page"] = number + 1;  // ignored beside a cursor
    page = store_->call_json("lay_hoa_don_phan_trang", {{"params", params}})["data"];
    EXPECT_EQ(page["total"], -1);
  }

  // The list's own conditions, written plainly.
  const std::string where = "WHERE mst_cty = ?1 AND (chieu = ?2 OR ?2 = 'ca_hai') AND " + c.expected_sql +
                            " AND (ngay_hd IS NULL OR (ngay_hd >= '2024-01-10' AND ngay_hd <= '2024-02-20'))";
  const std::string loai = c.filter.value("loai", std::string("ca_hai"));
  auto conn = store_->pool().acquire();
  auto ordered =
      db::query_all<Id>(**conn, "SELECT id FROM hoa_don " + where + " ORDER BY ngay_hd DESC, id DESC", mst_, loai);
  ASSERT_OK(ordered);
  std::vector<int64_t> expected_all;
  for (const Id& row : *ordered) expected_all.push_back(row.id);
  ASSERT_GT(expected_all.size(), 100u);
  EXPECT_GT(expected_all.size(), walked_dated.size()) << "the filter holds undated invoices";
  EXPECT_EQ(walked, expected_all);
  EXPECT_EQ(total, static_cast<int64_t>(expected_all.size()));

  // Paging by offset alone visits the same rows in the same order.
  std::vector<int64_t> paged;
  params.erase("cursor_ngay");
  params.erase("cursor_id");
  params["page_size"] = 30;
  for (int64_t number = 1; number < 1000; ++number) {
    params["page"] = number;
    const Json reply = store_->call_json("lay_hoa_don_phan_trang", {{"params", params}});
    if (reply["data"]["items"].empty()) break;
    for (const Json& h : reply["data"]["items"]) paged.push_back(h["id"].get<int64_t>());
  }
  EXPECT_EQ(paged, expected_all);
}

INSTANTIATE_TEST_SUITE_P(Walks, CursorWalk,
                         ::testing::Values(WalkCase{"BothDirections", Json::object(), "1"},
                                           WalkCase{"Sales", {{"loai", "ban_ra"}}, "1"},
                                           WalkCase{"PurchasesNewOrValid",
                                                    {{"loai", "mua_vao"}, {"trang_thai", "Hóa đơn mới"}},
                                                    "trang_thai IN ('Hóa đơn mới', 'Hợp lệ')"},
                                           WalkCase{"VatInvoiceType",
                                                    {{"loai_hd", "Hóa đơn giá trị gia tăng"}},
                                                    "loai_hd = 'Hóa đơn giá trị gia tăng'"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::invoices
