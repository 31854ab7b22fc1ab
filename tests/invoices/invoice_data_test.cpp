// The invoice data generator: the same seed gives the same rows, and the rows hold together as real invoices do.
#include "support/invoice_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "db/db_test_support.h"
#include "goods_lines/goods_lines.h"
#include "invoice_store.h"
#include "invoices/reads.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

// Checks the invoice data generator in two ways. The first tests generate whole databases and
// compare them as text, to show that the seed alone decides the rows and that a bulk load ends in
// the same state as a normal one. The last test reads generated invoices back through the
// application's own functions and checks that parties, dates, amounts and goods lines agree with
// each other.
std::string dump(const std::string& path) {
  std::string out;
  // The left join keeps invoices that have no detail row, and the order by id makes two dumps
  // comparable as plain text.
  for (const std::string& line : rows(path,
                                      "SELECT h.*, d.detail_json FROM hoa_don h "
                                      "LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id ORDER BY h.id")) {
    out += line + "\n";
  }
  return out;
}

// The invoice table's schema (its indexes and triggers included) and what its full-text index finds.
std::string schema_and_search(const std::string& path) {
  std::string out;
  // In sqlite_master an index or trigger carries the name of its table in tbl_name, so this one
  // pattern collects them along with the tables.
  for (const std::string& line :
       rows(path, "SELECT type, name, sql FROM sqlite_master WHERE tbl_name LIKE 'hoa_don%' ORDER BY name")) {
    out += line + "\n";
  }
  for (const std::string& line : rows(path,
                                      "SELECT rowid FROM hoa_don_fts WHERE hoa_don_fts MATCH 'Minh OR C24*' "
                                      "ORDER BY rowid")) {
    out += line + " ";
  }
  return out;
}

// Each call works in its own temporary database, so two results can be alike only through the
// options. The schema text is written out only when the caller passes a place for it.
std::string generated(uint64_t seed, bool bulk = false, std::string* schema = nullptr) {
  TempDir tmp;
  const std::string path = (tmp.path() / "g.db").string();
  make_database(path, db::kLatestSchemaVersion);
  auto conn = db::Connection::open(path);
  InvoiceDataOptions options;
  options.seed = seed;
  options.companies = 2;
  options.invoices_per_company = 300;
  options.undated_share = 0.05;
  options.detail_share = 0.7;
  options.partners = 700;
  options.bulk = bulk;
  auto companies = generate_invoices(*conn, options);
  EXPECT_OK(companies);
  if (schema) *schema = schema_and_search(path);
  return dump(path);
}

TEST(InvoiceData, TheSameSeedGivesTheSameRows) {
  const std::string a = generated(42);
  // One line per invoice: 2 companies with 300 each.
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 600);
  EXPECT_EQ(a, generated(42));
  EXPECT_NE(a, generated(43));
}

TEST(InvoiceData, ABulkLoadWritesTheSameRowsIndexesAndSearch) {
  std::string schema, bulk_schema;
  const std::string rows_written = generated(42, false, &schema);
  EXPECT_EQ(generated(42, true, &bulk_schema), rows_written);
  // Comparing two schemas proves little if both came back empty, so a known index and trigger are
  // looked for first.
  EXPECT_NE(schema.find("idx_hoa_don_mst_ngay_bao_cao"), std::string::npos);
  EXPECT_NE(schema.find("hoa_don_ai"), std::string::npos);
  EXPECT_GT(std::count(schema.begin(), schema.end(), ' '), 50);
  EXPECT_EQ(bulk_schema, schema);
}

// Weighs the first nine digits and compares the tenth with 10 minus the sum modulo 11. For
// 0100109106 the sum is 29 + 17 + 63 + 5 = 114, the remainder 4 and the check digit 6. A remainder
// of 0 would need the digit 10, so such a code is refused. In the 14-character form only the part
// before the dash is computed.
bool valid_tax_code(const std::string& mst) {
  static constexpr int kWeights[] = {31, 29, 23, 19, 17, 13, 7, 5, 3};
  if (mst.size() != 10 && !(mst.size() == 14 && mst[10] == '-')) return false;
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (mst[static_cast<size_t>(i)] - '0') * kWeights[i];
  return mst[9] - '0' == 10 - sum % 11;
}

TEST(InvoiceData, RowsHoldTogether) {
  InvoiceStore store;
  CipherKey key{};
  key[0] = 7;
  InvoiceDataOptions options;
  options.seed = 9;
  options.companies = 2;
  options.invoices_per_company = 400;
  options.from = "2024-01-01";
  options.to = "2024-03-31";
  options.undated_share = 0.1;
  options.company_key = key;
  std::vector<Party> companies;
  {
    // Held only inside this block, so the connection is given back before the reads below take
    // their own from the pool.
    auto conn = store.pool().acquire();
    auto made = generate_invoices(**conn, options);
    ASSERT_OK(made);
    companies = *made;
    auto stored = (*conn)->prepare("SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty ORDER BY id");
    ASSERT_OK(stored);
    ASSERT_TRUE(*stored->step());
    // The stored password must open with the same key that was given to the generator.
    EXPECT_OK(decrypt_string(stored->column_text(0), key));
  }
  ASSERT_EQ(companies.size(), 2u);

  for (const Party& company : companies) {
    EXPECT_TRUE(valid_tax_code(company.mst)) << company.mst;
    invoices::TimKiemHoaDon filter{company.mst, "2024-01-01", "2024-03-31", "ca_hai", std::nullopt};
    auto list = invoices::lay_danh_sach_hoa_don(store.pool(), filter);
    ASSERT_OK(list);
    // The window equals the generator's, and undated invoices pass the filter too, so the full 400
    // are expected.
    ASSERT_EQ(list->size(), 400u);
    int undated = 0;
    for (const invoices::HoaDon& h : *list) {
      SCOPED_TRACE(h.ky_hieu_hd + "/" + h.so_hd);
      EXPECT_TRUE(valid_tax_code(h.mst_nguoi_ban) && valid_tax_code(*h.mst_nguoi_mua));
      // The company is the seller on its sales and the buyer on its purchases.
      EXPECT_EQ(h.chieu == "ban_ra" ? h.mst_nguoi_ban : *h.mst_nguoi_mua, company.mst);
      EXPECT_DOUBLE_EQ(h.tong_tien, h.tien_truoc_thue + h.tien_thue);
      // A symbol starting with C goes with a ma_cqt value and any other symbol with none. The two
      // characters after the first are the year, "24" for these dates.
      EXPECT_EQ(h.ky_hieu_hd[0] == 'C', h.ma_cqt.has_value());
      ASSERT_TRUE(h.ngay_tao.has_value());
      if (h.ngay_hd) {
        EXPECT_EQ(h.ngay_tao->substr(0, 10), *h.ngay_hd);
        EXPECT_EQ(h.ky_hieu_hd.substr(1, 2), "24");
      } else {
        ++undated;
      }
      auto detail = invoices::get_hoa_don_detail_json(store.pool(), *h.id);
      ASSERT_TRUE(detail.ok() && detail->has_value());
      Json portal;
      ASSERT_TRUE(parse_json(**detail, portal));
      double sum = 0;
      // The goods lines must add up to the amount before tax, compared as doubles with gtest's
      // small tolerance.
      for (const Json& line : portal["hdhhdvu"]) sum += line["thtien"].get<double>();
      EXPECT_DOUBLE_EQ(sum, h.tien_truoc_thue);
      // The portal JSON holds the number as an integer and the row holds it as text, so the text
      // is converted first.
      EXPECT_EQ(portal["shdon"].get<int64_t>(), std::stoll(h.so_hd));
    }
    // A share of 0.1 of 400 invoices is about 40, and the wide bounds leave room for the random
    // draw.
    EXPECT_GT(undated, 10);
    EXPECT_LT(undated, 80);
  }
  auto conn = store.pool().acquire();
  // The invoice row's own column holds a bare array of lines, unlike the portal object above, and
  // must add up to the same amount. With no filter the query covers both companies.
  auto legacy = (*conn)->prepare("SELECT detail_json, tien_truoc_thue FROM hoa_don");
  ASSERT_OK(legacy);
  while (*legacy->step()) {
    auto lines = goods_lines::read_goods_line_array(legacy->column_text(0));
    ASSERT_OK(lines);
    double sum = 0;
    for (const Json& l : *lines) sum += l.at("thtien").get<double>();
    EXPECT_DOUBLE_EQ(sum, legacy->column_double(1));
  }
}

}  // namespace
}  // namespace sokara::testing
