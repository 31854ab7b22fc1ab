// ai_query_hoa_don: keyword tables, the aggregate sentences and the search answer.
#include "invoices/question.h"

#include <gtest/gtest.h>

#include "invoice_store.h"

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

// Sends questions to ai_query_hoa_don against small stores and compares the replies with figures
// worked out by hand. Most tests start from the same five invoices laid down by fill(), so a
// change to one of them shifts expected sums, counts and sentences throughout. The parameterised
// suite covers how keywords choose direction and measure; the single tests cover the exact JSON,
// blank questions, searches, invoices left out and a company without any. Each test builds its own
// store, so no rows carry over between them.
constexpr const char* kMst = "0100109106";
// How an answer over every period ends.
const std::string kEveryPeriod = ", tính trên mọi kỳ (câu hỏi không nêu tháng, quý hay năm).";

// Sales: totals 1,100,000 and 2,234,567.6 (tax 100,000 and 203,142.5); purchases: 550,000 and 1,650,000 (tax 50,000
// and 150,000), one of them undated; one invoice of another company.
void fill(testing::InvoiceStore& store) {
  // Left without a company, an invoice belongs to kMst. std::nullopt as the date makes it undated.
  auto add = [&](const std::string& so_hd, const std::string& chieu, std::optional<std::string> ngay, double tong,
                 double thue, const std::string& mst_cty = kMst) {
    InvoiceRow r;
    r.so_hd = so_hd;
    r.chieu = chieu;
    r.ngay_hd = std::move(ngay);
    r.tong_tien = tong;
    r.tien_thue = thue;
    // The amount before tax is derived so that the three figures agree: 1,100,000 with 100,000 tax
    // gives 1,000,000.
    r.tien_truoc_thue = tong - thue;
    // The seller follows the direction, so a search for "Công ty ABC" finds the purchases of
    // fill() and not its sales.
    r.ten_nguoi_ban = chieu == "ban_ra" ? "Công ty TNHH Minh Phát" : "Công ty Cổ phần ABC Việt Nam";
    r.mst_cty = mst_cty;
    store.insert(r);
  };
  add("1", "ban_ra", "2024-01-05", 1100000, 100000);
  // The fractions test the rounding in the sentences, and the old date shows that a question
  // without a period reaches back to any year.
  add("2", "ban_ra", "1998-01-05", 2234567.6, 203142.5);
  add("3", "mua_vao", "2024-02-05", 550000, 50000);
  add("4", "mua_vao", std::nullopt, 1650000, 150000);
  // Large amounts for another company: if the filter by company failed, the purchase sums would be
  // visibly off.
  add("5", "mua_vao", "2024-02-05", 99000000, 9000000, "0312345675");
}

// total_amount is the unrounded sum, while the answer holds it in whole VND. Even a count question
// has a sum to check.
struct QuestionCase {
  std::string name;
  std::string question;
  std::string chieu, metric, answer;
  double total_amount;
  int64_t total_count;
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class AggregateQuestion : public ::testing::TestWithParam<QuestionCase> {};

// The question must come back exactly as typed, with its capitals and outer blanks, although the
// keywords are matched regardless of them.
TEST_P(AggregateQuestion, PicksDirectionAndMeasureFromTheKeywords) {
  testing::InvoiceStore store;
  fill(store);
  const QuestionCase& c = GetParam();
  Json data = store.call_json("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", c.question}}}})["data"];
  EXPECT_EQ(data["kind"], "aggregate");
  EXPECT_EQ(data["chieu"], c.chieu);
  EXPECT_EQ(data["metric"], c.metric);
  EXPECT_EQ(data["answer"], c.answer);
  EXPECT_DOUBLE_EQ(data["total_amount"].get<double>(), c.total_amount);
  EXPECT_EQ(data["total_count"], c.total_count);
  EXPECT_EQ(data["question"], c.question);
}

// Sales give 1,100,000 + 2,234,567.6 = 3,334,567.6, printed as 3334568; the tax sum 303,142.5 is
// printed as 303142, so this half goes to the even number. Counting wins over tax as the metric,
// yet the word "thuế" still selects what is summed: 503,142.5 is the tax of all four invoices.
// Sales win when costs are named too. "demo" counts because it contains "dem", the form of "đếm"
// without diacritics.
INSTANTIATE_TEST_SUITE_P(
    Cases, AggregateQuestion,
    ::testing::Values(QuestionCase{"SalesTotal", "Tổng doanh thu", "ban_ra", "amount",
                                   "Tổng tiền là 3334568 VND trên 2 hóa đơn" + kEveryPeriod, 3334567.6, 2},
                      QuestionCase{"CapitalsAndBlanks", " \u00A0TỔNG DOANH THU\n", "ban_ra", "amount",
                                   "Tổng tiền là 3334568 VND trên 2 hóa đơn" + kEveryPeriod, 3334567.6, 2},
                      QuestionCase{"InputTax", "Thuế đầu vào bao nhiêu", "mua_vao", "tax",
                                   "Tổng tiền thuế là 200000 VND trên 2 hóa đơn" + kEveryPeriod, 200000, 2},
                      QuestionCase{"CountPurchases", "Đếm hóa đơn mua vào", "mua_vao", "count",
                                   "Có 2 hóa đơn phù hợp" + kEveryPeriod, 2200000, 2},
                      QuestionCase{"CountBeatsTax", "Số lượng hóa đơn có thuế", "ca_hai", "count",
                                   "Có 4 hóa đơn phù hợp" + kEveryPeriod, 503142.5, 4},
                      QuestionCase{"SalesBeforeCosts", "Doanh thu và chi phí tính sao", "ban_ra", "amount",
                                   "Tổng tiền là 3334568 VND trên 2 hóa đơn" + kEveryPeriod, 3334567.6, 2},
                      QuestionCase{"WithoutDiacritics", "tong thue dau ra", "ban_ra", "tax",
                                   "Tổng tiền thuế là 303142 VND trên 2 hóa đơn" + kEveryPeriod, 303142.5, 2},
                      QuestionCase{"DemoAsksForACount", "demo", "ca_hai", "count",
                                   "Có 4 hóa đơn phù hợp" + kEveryPeriod, 5534567.6, 4},
                      QuestionCase{"HowManyInvoices", "Bao nhiêu hóa đơn", "ca_hai", "count",
                                   "Có 4 hóa đơn phù hợp" + kEveryPeriod, 5534567.6, 4}),
    [](const auto& info) { return info.param.name; });

// Compares the raw text, since parsing would hide the order of keys. Inside data they ascend,
// while the envelope keeps success, data, error, message. The amount is written as 200000.0 and
// the count as a plain integer. kEveryPeriod can be pasted in as it is, because it has no
// character that JSON must escape.
TEST(AiQueryHoaDon, AnswersTheInputTaxWithSortedKeys) {
  testing::InvoiceStore store;
  fill(store);
  Reply reply = store.call("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "Thuế đầu vào bao nhiêu"}}}});
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"answer":"Tổng tiền thuế là 200000 VND trên 2 hóa đơn)" + kEveryPeriod +
                R"(","chieu":"mua_vao",)"
                R"("kind":"aggregate","metric":"tax","question":"Thuế đầu vào bao nhiêu","total_amount":200000.0,)"
                R"("total_count":2},"error":null,"message":null})");
}

TEST(AiQueryHoaDon, ABlankQuestionAnswersTheFailureEnvelope) {
  testing::InvoiceStore store;
  // The ideographic space U+3000 and the tab show that blank covers more than ASCII spaces.
  for (const char* question : {"", "   ", "\u3000\t"}) {
    Reply reply = store.call("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", question}}}});
    EXPECT_EQ(reply.text,
              R"({"success":false,"data":null,"error":"Vui lòng nhập nội dung cần truy vấn","message":null})");
  }
}

TEST(AiQueryHoaDon, AQuestionWithoutMeasureSearchesAndListsUpToTenInvoices) {
  testing::InvoiceStore store;
  fill(store);
  // Fifteen more invoices of the same seller, numbered 10 to 24. With the two ABC purchases of
  // fill() that makes 17 matches, more than the ten that are listed; the other company's ABC
  // invoice stays out.
  for (int i = 10; i < 25; ++i) {
    InvoiceRow r;
    r.so_hd = std::to_string(i);
    r.ngay_hd = "2024-03-01";
    r.ten_nguoi_ban = "Công ty Cổ phần ABC Việt Nam";
    r.mst_cty = kMst;
    store.insert(r);
  }
  Reply reply = store.call("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "Công ty ABC"}}}});
  // Fatal, so that a failed call shows its text here and the checks below do not run on an error
  // envelope.
  ASSERT_TRUE(reply.resolved) << reply.text;
  Json data;
  ASSERT_TRUE(parse_json(reply.text, data));
  data = data["data"];
  EXPECT_EQ(data["kind"], "search");
  EXPECT_EQ(data["total"], 17);
  EXPECT_EQ(data["answer"], "Tìm thấy 17 hóa đơn phù hợp.");
  ASSERT_EQ(data["items"].size(), 10u);
  // Each invoice is a free value: its keys come out in ascending byte order.
  EXPECT_NE(reply.text.find(R"({"chieu":"mua_vao","created_at":)"), std::string::npos);

  // Finding nothing is still a success: the list is an empty array, not null, and the total is 0.
  Json none = store.call_json("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "Hoàng Long"}}}});
  EXPECT_EQ(
      none["data"],
      Json({{"answer", "Tìm thấy 0 hóa đơn phù hợp."}, {"items", Json::array()}, {"kind", "search"}, {"total", 0}}));
}

TEST(AiQueryHoaDon, CountsWhatCountsAndSaysWhatItLeftOut) {
  // A cancelled sale (in its older stored form too) and a replaced one do not count, as in the books; the answer
  // and the envelope's message name them. A question over purchases leaves none out and says nothing.
  testing::InvoiceStore store;
  // The sums of fill() have to stay as they were after the three invoices below are added.
  fill(store);
  const struct {
    const char* so_hd;
    const char* trang_thai;
  } gone[] = {{"6", "Hóa đơn đã bị hủy"}, {"7", "Bị hủy"}, {"8", "Hóa đơn đã bị thay thế"}};
  for (const auto& g : gone) {
    InvoiceRow r;
    r.so_hd = g.so_hd;
    r.chieu = "ban_ra";
    // Large enough to show: a single one counted by mistake would lift the total from 3,334,567.6
    // to 8,334,567.6.
    r.tong_tien = 5000000;
    r.tien_thue = 500000;
    r.trang_thai = g.trang_thai;
    r.mst_cty = kMst;
    store.insert(r);
  }
  Json reply = store.call_json("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "Tổng doanh thu"}}}});
  // The note follows the sentence and adds both wordings of a cancelled invoice together: 2
  // cancelled and 1 replaced make 3. The envelope's message has the same text without the final
  // full stop.
  EXPECT_EQ(reply["data"]["answer"],
            "Tổng tiền là 3334568 VND trên 2 hóa đơn" + kEveryPeriod +
                " Bỏ qua 3 hóa đơn không còn hiệu lực: 2 hóa đơn đã bị hủy, 1 hóa đơn đã bị thay thế.");
  EXPECT_EQ(reply["data"]["total_amount"], 3334567.6);
  EXPECT_EQ(reply["data"]["total_count"], 2);
  EXPECT_EQ(reply["message"], "Bỏ qua 3 hóa đơn không còn hiệu lực: 2 hóa đơn đã bị hủy, 1 hóa đơn đã bị thay thế");
  // Over both directions the count stays at 4, the two sales and two purchases of kMst.
  Json count = store.call_json("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "đếm hóa đơn"}}}});
  EXPECT_EQ(count["data"]["total_count"], 4);
  // The three invoices left out are all sales, so a question over purchases has no note, and the
  // message is null, not an empty string.
  Json purchases = store.call_json("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "tổng mua vào"}}}});
  EXPECT_EQ(purchases["data"]["answer"], "Tổng tiền là 2200000 VND trên 2 hóa đơn" + kEveryPeriod);
  EXPECT_EQ(purchases["message"], nullptr);
}

// The word "tổng" alone is enough for an aggregate. With no rows the sum must come out as 0.0, not
// null, and the reply is an ordinary answer and not an error.
TEST(AiQueryHoaDon, ACompanyWithoutInvoicesSumsToZero) {
  testing::InvoiceStore store;
  Json data = store.call_json("ai_query_hoa_don", {{"params", {{"mst", kMst}, {"question", "tổng"}}}})["data"];
  EXPECT_EQ(data["answer"], "Tổng tiền là 0 VND trên 0 hóa đơn" + kEveryPeriod);
  EXPECT_EQ(data["total_amount"], 0.0);
  EXPECT_EQ(data["total_count"], 0);
}

}  // namespace
}  // namespace sokara::invoices
