// search_hoa_don: the full-text expression, the search over the index, its defaults and its substring fallback.
#include "invoices/search.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/utf8.h"
#include "db/rows.h"
#include "invoice_store.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"
#include "whole_search_query.h"

namespace sokara::testing {
struct SchemaName {
  std::string name;
  static auto fields() { return std::make_tuple(records::field("name", &SchemaName::name)); }
};
}  // namespace sokara::testing

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

constexpr const char* kMst = "0100109106";

// name becomes the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P, where
// GoogleTest accepts letters, digits and underscores, without repeats.
struct ExpressionCase {
  std::string name;
  std::string query;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpressionCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.name; }

// The leading :: is needed: inside sokara a bare testing names sokara::testing, not GoogleTest.
class FtsExpression : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(FtsExpression, KeepsLettersAndDigitsOfTheFirstEightWords) {
  EXPECT_EQ(tao_truy_van_fts_hoa_don(GetParam().query), GetParam().expected);
}

// Whitespace splits words, the ideographic and no-break spaces included; punctuation is dropped
// without splitting, so "Hóa-đơn" is one term. A lone ASCII letter is dropped, a lone "Đ" is kept.
// The limit of eight counts words before dropping: in "a b c d e f g h match" the ninth is not
// reached and nothing is left. In OperatorsAndQuotes "NEAR(a" becomes neara*, "b)" is the eighth
// word and is dropped, and col:val is past the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtsExpression,
    ::testing::Values(
        ExpressionCase{"Example", "Công ty  ABC, 0101 a", "công* ty* abc* 0101*"}, ExpressionCase{"Empty", "", ""},
        ExpressionCase{"Blank", " \t\u3000 ", ""}, ExpressionCase{"SingleAsciiLetters", "a b", ""},
        ExpressionCase{"Punctuation", "!!! ??", ""}, ExpressionCase{"LoneVietnameseLetter", "Đ", "đ*"},
        ExpressionCase{"HyphenJoins", "Hóa-đơn", "hóađơn*"}, ExpressionCase{"StarDropped", "ABC*", "abc*"},
        ExpressionCase{"OperatorsAndQuotes", "\"x\" AND (y OR NOT z) NEAR(a b) col:val ^st -neg",
                       "and* or* not* neara*"},
        ExpressionCase{"NinthWordIgnored", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", "w1* w2* w3* w4* w5* w6* w7* w8*"},
        ExpressionCase{"DroppedWordsStillCount", "a b c d e f g h match", ""},
        ExpressionCase{"NoBreakSpaceSplits", "CÔNG\u00A0TY", "công* ty*"}),
    [](const auto& info) { return info.param.name; });

// What reaches MATCH is bare terms only: its ASCII characters are lower-case letters, digits, "*" after a term and
// single spaces between terms (so no quote, bracket, column filter or upper-case AND/OR/NOT/NEAR), and every
// expression runs.
TEST(FtsExpression, HostileInputNeverReachesTheIndexQueryUnescaped) {
  testing::InvoiceStore store;
  store.insert(InvoiceRow{});
  testing::InvoiceFaker random(7);
  std::vector<std::string> queries = {
      "\"",      "\"\"\"", "*",      "a*b*c", "NEAR(\"a\" \"b\", 2)",       "{so_hd}: 1", "so_hd:1",
      "- + ^ :", "x AND",  "OR OR",  "(((",   "'); DROP TABLE hoa_don; --", "%_%",        "\\",
      "İ̇İ",      "ǅ ǈ ﬁ",  "٣٤ ¹² Ⅻ"};
  const std::string alphabet = "aZ09 \"*()-+^:{}.,'%_\\\t\u00A0\u3000đĐơƯ\u0301\u200B";
  // Cut by UTF-8 character, not by byte, so that random joins keep letters such as đ whole.
  const std::vector<std::string> pieces = [&] {
    std::vector<std::string> out;
    for (std::string_view c : utf8_chars(alphabet)) out.emplace_back(c);
    return out;
  }();
  for (int i = 0; i < 300; ++i) {
    std::string q;
    for (uint64_t n = random.below(24); n > 0; --n) q += pieces[random.below(pieces.size())];
    queries.push_back(q);
  }
  auto conn = store.pool().acquire();
  for (const std::string& q : queries) {
    const std::string expression = tao_truy_van_fts_hoa_don(q);
    for (std::size_t i = 0; i < expression.size(); ++i) {
      const char c = expression[i];
      // The cast matters where char is signed: the bytes of multi-byte letters would be negative
      // and count as ASCII, failing the check below.
      const bool ascii = static_cast<unsigned char>(c) < 0x80;
      EXPECT_TRUE(!ascii || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  (c == '*' && (i + 1 == expression.size() || expression[i + 1] == ' ')) ||
                  (c == ' ' && expression[i - 1] == '*'))
          << q << " -> " << expression;
    }
    if (expression.empty()) continue;
    auto stmt = (*conn)->prepare("SELECT count(*) FROM hoa_don_fts WHERE hoa_don_fts MATCH ?");
    ASSERT_OK(stmt);
    ASSERT_OK(stmt->bind_all(expression));
    // The expression is a bound value, so prepare cannot see a syntax error in it; the index
    // parses it when the statement is stepped.
    auto ran = stmt->step();
    EXPECT_OK(ran) << q << " -> " << expression << ": " << ran.error();
  }
}

class SearchHoaDon : public ::testing::Test {
 protected:
  // Invoices 101, 102, 104 and 105 share the seller code 0101234567. 104 has no date, 105 is dated
  // before the default window starts, and the row of another company carries the same code, so a
  // search for it tests the company and date filters together.
  void SetUp() override {
    auto add = [&](const std::string& so_hd, const std::string& chieu, std::optional<std::string> ngay,
                   const std::string& ban_mst, const std::string& ban_ten, const std::string& mua_ten) {
      InvoiceRow r;
      r.so_hd = so_hd;
      r.chieu = chieu;
      r.ngay_hd = std::move(ngay);
      r.mst_nguoi_ban = ban_mst;
      r.ten_nguoi_ban = ban_ten;
      r.mst_nguoi_mua = "0312345675";
      r.ten_nguoi_mua = mua_ten;
      r.mst_cty = kMst;
      r.raw_json = R"({"ntao":"2024-03-05T09:12:33"})";
      store.insert(r);
    };
    add("101", "mua_vao", "2024-03-01", "0101234567", "Công ty TNHH Minh Phát", "Công ty Cổ phần Đại Việt");
    add("102", "mua_vao", "2024-03-02", "0101234567", "Công ty TNHH Minh Phát", "Công ty Cổ phần Đại Việt");
    add("103", "ban_ra", "2024-03-03", "0309876543", "Công ty TNHH Hoàng Long", "Hộ kinh doanh Trần Thị Mai");
    add("104", "ban_ra", std::nullopt, "0101234567", "Công ty TNHH Minh Phát", "Hộ kinh doanh Trần Thị Mai");
    add("105", "ban_ra", "1999-12-31", "0101234567", "Doanh nghiệp tư nhân Ánh Dương", "Ánh Dương");
    InvoiceRow other;
    other.mst_cty = "0312345675";
    other.mst_nguoi_ban = "0101234567";
    store.insert(other);
  }

  Json search(Json params) {
    params["mst"] = kMst;
    return store.call_json("search_hoa_don", {{"params", params}})["data"];
  }

  static std::vector<std::string> numbers(const Json& page) {
    std::vector<std::string> out;
    for (const Json& h : page["items"]) out.push_back(h["so_hd"].get<std::string>());
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so one test may drop the index or add
  // rows without touching another's store.
  testing::InvoiceStore store;
};

TEST_F(SearchHoaDon, FindsByPrefixesOfCodesAndNamesWithinTheDefaults) {
  // Dated matches come newest first and the undated 104 last; 105 is left out by its date and the
  // other company's invoice by mst, so the total is 3, not 5.
  Json page = search({{"query", "0101"}});
  EXPECT_EQ(numbers(page), (std::vector<std::string>{"102", "101", "104"}));
  EXPECT_EQ(page["total"], 3);
  EXPECT_EQ(page["page"], 1);
  EXPECT_EQ(page["page_size"], 50);
  EXPECT_TRUE(page["next_cursor_ngay"].is_null());
  EXPECT_TRUE(page["next_cursor_id"].is_null());
  EXPECT_TRUE(page["items"][0]["raw_json"].is_null());
  EXPECT_EQ(page["items"][0]["ngay_tao"], "2024-03-05T09:12:33");

  // The index folds case and diacritics, so "MINH phát" and "minh phat" find the same rows. The
  // words are separate terms that must both occur, not a phrase: "trần mai" finds "Trần Thị Mai".
  EXPECT_EQ(numbers(search({{"query", "MINH phát"}})), (std::vector<std::string>{"102", "101", "104"}));
  EXPECT_EQ(numbers(search({{"query", "minh phat"}})), (std::vector<std::string>{"102", "101", "104"}));
  EXPECT_EQ(numbers(search({{"query", "trần mai"}, {"loai", "ban_ra"}})), (std::vector<std::string>{"103", "104"}));
  // tu_ngay is inclusive: 102 is dated on that very day, and 101, a day earlier, drops out.
  EXPECT_EQ(numbers(search({{"query", "Minh"}, {"loai", "mua_vao"}, {"tu_ngay", "2024-03-02"}})),
            (std::vector<std::string>{"102"}));
  EXPECT_EQ(numbers(search({{"query", "ánh dương"}, {"tu_ngay", "1999-01-01"}})), (std::vector<std::string>{"105"}));
  EXPECT_EQ(numbers(search({{"query", "ánh dương"}})), (std::vector<std::string>{}));
  EXPECT_EQ(numbers(search({{"query", "103"}})), (std::vector<std::string>{"103"}));
  // An empty loai matches neither direction, while a loai left out means both.
  EXPECT_EQ(numbers(search({{"query", "Minh Phát"}, {"loai", ""}})), (std::vector<std::string>{}));
}

TEST_F(SearchHoaDon, AQueryWithoutUsableWordsAnswersAnEmptyPage) {
  for (const char* query : {"", "   ", "a b", "!!! ??"}) {
    // The fixture's rows are stored, so the emptiness comes from the query, and it is a success,
    // not a rejection.
    Reply reply = store.call("search_hoa_don", {{"params", {{"mst", kMst}, {"query", query}}}});
    EXPECT_EQ(reply.text,
              R"({"success":true,"data":{"items":[],"total":0,"page":1,"page_size":50,"next_cursor_ngay":null,)"
              R"("next_cursor_id":null},"error":null,"message":null})")
        << query;
  }
}

TEST_F(SearchHoaDon, ClampsPageSizeAndPagesByOffset) {
  for (int i = 0; i < 45; ++i) {
    InvoiceRow r;
    r.so_hd = "9" + std::to_string(i);
    r.ngay_hd = fmt::format("2024-05-{:02}", 1 + i % 28);
    r.ten_nguoi_ban = "Công ty Sao Mai";
    r.mst_cty = kMst;
    store.insert(r);
  }
  // Page sizes are held between 10 and 200, and the answer reports the size used, not the one
  // asked for.
  EXPECT_EQ(search({{"query", "sao"}, {"page_size", 5}})["page_size"], 10);
  EXPECT_EQ(search({{"query", "sao"}, {"page_size", 500}})["page_size"], 200);
  // Page 3 of 20 skips 40 of the 45 matches and leaves 5. Page 9 of 10 starts at 80, past the end,
  // and still reports the total of 45.
  Json third = search({{"query", "sao"}, {"page", 3}, {"page_size", 20}});
  EXPECT_EQ(third["items"].size(), 5u);
  EXPECT_EQ(third["total"], 45);
  Json past = search({{"query", "sao"}, {"page", 9}, {"page_size", 10}});
  EXPECT_TRUE(past["items"].empty());
  EXPECT_EQ(past["total"], 45);
  Json all = search({{"query", "sao"}, {"page_size", 200}});
  // Row 40 of one large page has to open page 3 of 20. Dates repeat after 28 rows (i = 0 and i =
  // 28 are both 2024-05-01), so ties need the same order whatever the page size.
  EXPECT_EQ(third["items"][0]["id"], all["items"][40]["id"]);
}

TEST_F(SearchHoaDon, AnUnusableIndexFallsBackToSubstrings) {
  store.exec("DROP TABLE hoa_don_fts");
  Json page = search({{"query", "0101"}});
  EXPECT_EQ(numbers(page), (std::vector<std::string>{"102", "101", "104"}));
  EXPECT_EQ(page["total"], 3);
  // The raw query is the pattern: its wildcards apply, and case folds for ASCII letters only.
  EXPECT_EQ(search({{"query", " MINH%Phát "}})["total"], 3);
  // To the substring match the "á" of the stored "Phát" and the "Á" here are different letters,
  // and "phat" without its accent differs too; the index would find both.
  EXPECT_EQ(search({{"query", "minh PHÁT"}})["total"], 0);
  EXPECT_EQ(search({{"query", "minh phat"}})["total"], 0);
  // The underscore stands for one character, so 101 to 104 match; 105 does too but is outside the
  // default window.
  EXPECT_EQ(search({{"query", "10_"}})["total"], 4);
}

// On generated invoices of two companies, every page answers the rows and total of the whole query the index gives
// (the matches joined to their rows, ordered by SQLite): for prefixes that begin one word, a few (each looked up) or
// very many, with diacritics folded as the index folds them, in both directions, narrow windows and later pages.
TEST(SearchHoaDonGenerated, AnswersWhatTheWholeQueryOrdersAndCounts) {
  testing::InvoiceStore store;
  testing::InvoiceDataOptions options;
  options.seed = 11;
  // The second company's invoices share the index, so a missing company filter would show in the
  // ids and totals.
  options.companies = 2;
  options.invoices_per_company = 1500;
  options.partners = 40;
  options.undated_share = 0.05;
  std::vector<testing::Party> companies;
  {
    auto conn = store.pool().acquire();
    auto made = testing::generate_invoices(**conn, options);
    ASSERT_TRUE(made.ok()) << made.error();
    companies = *made;
    // Two invoices dated on the same day keep their order by id; one dated by a number sorts as SQLite sorts it.
    ASSERT_TRUE((*conn)
                    ->exec_script("UPDATE hoa_don SET ngay_hd = '2024-05-05' WHERE id IN (7, 9, 11);"
                                  "UPDATE hoa_don SET ngay_hd = 20240505 WHERE id = 13")
                    .ok());
  }
  const std::string mst = companies.front().mst;
  // On a mua_vao invoice the seller is the partner, so this is a name that the data holds. The
  // fallback keeps a usable query if the lookup gives nothing.
  const std::string partner_name = [&] {
    auto conn = store.pool().acquire();
    auto rows = db::query_all<testing::SchemaName>(**conn,
                                                   "SELECT ten_nguoi_ban AS name FROM hoa_don WHERE mst_cty = ? AND "
                                                   "chieu = 'mua_vao' ORDER BY id LIMIT 1",
                                                   mst);
    return rows && !rows->empty() ? rows->front().name : std::string("Công ty");
  }();
  const std::vector<std::string> queries = {
      mst.substr(0, 3), mst,  "c24",        "C23T", "1", "12", "công ty", "đại", "dai",
      partner_name,     "Hà", "thương mại", "00",   "0"};
  struct Window {
    std::string loai, tu_ngay, den_ngay;
    int64_t page;
  };
  const std::vector<Window> windows = {{"ca_hai", "2000-01-01", "2099-12-31", 1},
                                       {"mua_vao", "2000-01-01", "2099-12-31", 2},
                                       {"ban_ra", "2024-03-01", "2024-06-30", 1},
                                       {"ca_hai", "2023-01-01", "2023-12-31", 3}};
  for (const std::string& query : queries) {
    for (const Window& w : windows) {
      SCOPED_TRACE(query + " / " + w.loai + " " + w.tu_ngay + ".." + w.den_ngay + " page " + std::to_string(w.page));
      Json page = store.call_json("search_hoa_don", {{"params",
                                                      {{"mst", mst},
                                                       {"query", query},
                                                       {"loai", w.loai},
                                                       {"tu_ngay", w.tu_ngay},
                                                       {"den_ngay", w.den_ngay},
                                                       {"page", w.page},
                                                       {"page_size", 10}}}})["data"];
      // The same expression drives the reference query, so a difference points to filtering,
      // ordering or counting, not to how the words were read.
      const std::string expression = tao_truy_van_fts_hoa_don(query);
      if (expression.empty()) {
        EXPECT_TRUE(page["items"].empty());
        EXPECT_EQ(page["total"], 0);
        continue;
      }
      auto conn = store.pool().acquire();
      ASSERT_OK(conn);
      const testing::WholeSearchAnswer expected =
          testing::whole_search_query(**conn, expression, mst, w.loai, w.tu_ngay, w.den_ngay, w.page, 10);
      std::vector<int64_t> answered;
      for (const Json& item : page["items"]) answered.push_back(item["id"].get<int64_t>());
      // Compared in order, so two invoices of one date swapped by a different tie rule would fail.
      EXPECT_EQ(answered, expected.ids);
      EXPECT_EQ(page["total"], expected.total);
    }
  }
}

}  // namespace
}  // namespace sokara::invoices
