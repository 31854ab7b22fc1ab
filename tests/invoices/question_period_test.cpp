// The period an invoice question names: the words read as one window of dates, the answers' figures recomputed
// from the stored rows of that window, and the periods refused with a text that says how to ask.
#include "invoices/question_period.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "core/utf8.h"
#include "invoice_store.h"
#include "support/invoice_data.h"

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

// Checks how a Vietnamese question turns into a window of dates, first by calling question_period
// directly and then through ai_query_hoa_don. Two parameterised suites pass it lower-cased text:
// one expects a label with a first and last day or no period, the other an exact refusal. The
// PeriodFigures fixture fills a store, rewrites the statuses and then copies one company's rows
// into memory, in that order, so that the copy and the queries see the same statuses. Its
// recompute() sums the copy in plain C++ for comparison with the replies. A last test with its own
// store checks a search at the borders of a month.
struct WordsCase {
  std::string name;
  std::string question;
  std::string label;  // "" when the question names no period
  // First and last day of the window, both inside it, as ISO text compared character by character.
  // They stay empty when the label is empty, and the test returns before looking at them.
  std::string tu_ngay, den_ngay;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure, not the raw bytes of the struct.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class PeriodWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(PeriodWords, ReadAsOneWindowOfDates) {
  const WordsCase& c = GetParam();
  // The text is trimmed and lower-cased before the call, so the capitals in the table test the two
  // steps together: "THÁNG 12/2026" has to come out with the lower-case label "tháng 12/2026".
  auto read = question_period(to_lower_full(trim_unicode_space(c.question)));
  ASSERT_TRUE(read.ok()) << read.error();
  // A question without a period is a success with an empty optional, not an error. The label
  // streamed here is evaluated only when the expectation fails, which is when a period exists, so
  // the dereference is never made on an empty optional.
  if (c.label.empty()) {
    EXPECT_FALSE(read->period.has_value()) << read->period->label;
    return;
  }
  // Fatal, because the three comparisons below dereference the optional.
  ASSERT_TRUE(read->period.has_value());
  EXPECT_EQ(read->period->label, c.label);
  EXPECT_EQ(read->period->tu_ngay, c.tu_ngay);
  EXPECT_EQ(read->period->den_ngay, c.den_ngay);
}

// The last day follows the calendar: February ends on the 29th in 2024 and on the 28th in 2025. A
// month named twice is still one period, and a year standing apart ("tháng 11 của năm 2026") is
// joined to its month. The word "năm" means both "year" and "five", so it names a period only with
// a year's figures after it; "năm triệu" does not. The lambda turns each name into part of the
// test's name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodWords,
    ::testing::Values(
        // Months, as accountants write them.
        WordsCase{"MonthSlash", "Tổng doanh thu tháng 11/2026", "tháng 11/2026", "2026-11-01", "2026-11-30"},
        WordsCase{"MonthInWords", "doanh thu tháng 11 năm 2026", "tháng 11/2026", "2026-11-01", "2026-11-30"},
        WordsCase{"MonthWithoutDiacritics", "tong doanh thu thang 2-2024", "tháng 2/2024", "2024-02-01", "2024-02-29"},
        WordsCase{"MonthCapitals", "THUẾ ĐẦU VÀO THÁNG 12/2026", "tháng 12/2026", "2026-12-01", "2026-12-31"},
        WordsCase{"MonthLeadingZeroAndDot", "chi phí tháng 02.2025", "tháng 2/2025", "2025-02-01", "2025-02-28"},
        WordsCase{"MonthFiguresAlone", "doanh thu 11/2026 bao nhiêu", "tháng 11/2026", "2026-11-01", "2026-11-30"},
        WordsCase{"MonthWithTheYearElsewhere", "doanh thu tháng 11 của năm 2026", "tháng 11/2026", "2026-11-01",
                  "2026-11-30"},
        WordsCase{"SameMonthTwice", "tháng 11/2026: tổng doanh thu tháng 11/2026", "tháng 11/2026", "2026-11-01",
                  "2026-11-30"},
        // Quarters.
        WordsCase{"QuarterSlash", "thuế đầu ra quý 4/2026", "quý 4/2026", "2026-10-01", "2026-12-31"},
        WordsCase{"QuarterRoman", "doanh thu quý IV năm 2026", "quý 4/2026", "2026-10-01", "2026-12-31"},
        WordsCase{"QuarterRomanTwo", "chi phí quý ii/2025", "quý 2/2025", "2025-04-01", "2025-06-30"},
        WordsCase{"QuarterWithoutDiacritics", "tong thue quy 1 2025", "quý 1/2025", "2025-01-01", "2025-03-31"},
        // Years.
        WordsCase{"Year", "tổng doanh thu năm 2026", "năm 2026", "2026-01-01", "2026-12-31"},
        WordsCase{"YearWithoutDiacritics", "dem hoa don nam 2025", "năm 2025", "2025-01-01", "2025-12-31"},
        // No period at all.
        WordsCase{"None", "Tổng doanh thu", "", "", ""}, WordsCase{"FiveIsNoYear", "năm hóa đơn lớn nhất", "", "", ""},
        WordsCase{"AmountIsNoPeriod", "hóa đơn 5.000.000 đồng", "", "", ""},
        WordsCase{"WordsThatOnlyLookLikeOne", "thang máy quý khách năm triệu", "", "", ""}),
    [](const auto& info) { return info.param.name; });

// The error is the whole text, compared exactly, so a change of wording in the refusals has to be
// repeated in this table.
struct RefusedCase {
  std::string name;
  std::string question;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPeriod : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPeriod, SaysHowToAsk) {
  const RefusedCase& c = GetParam();
  // Lower-cased but not trimmed, as no question in this table has blanks at its ends. The refusals
  // quote the words in this lower-case form.
  auto read = question_period(to_lower_full(c.question));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(read.error(), c.error);
}

// Shared ending of several refusals. It starts in lower case because it follows a colon or a
// comma. As a plain pointer it cannot be added to a literal, hence the std::string around the text
// before it in the table.
constexpr const char* kHow = "hãy nêu rõ kỳ, ví dụ \"tháng 11/2026\", \"quý 4/2026\" hoặc \"năm 2026\".";

// A month and a year are joined only when they belong together: "tháng 11/2026 so với năm 2025"
// names two windows and is refused, with both labels listed in the order of the question. A full
// day is refused as a day, although "15/11/2026" also contains "11/2026", which alone would be
// read as a month. Figures out of range get a text giving the range and not the general advice.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPeriod,
    ::testing::Values(
        RefusedCase{"TwoMonths", "doanh thu tháng 11/2026 và tháng 12/2026",
                    "Câu hỏi nêu nhiều kỳ (tháng 11/2026, tháng 12/2026): hãy hỏi từng kỳ một."},
        RefusedCase{"MonthAndYear", "doanh thu tháng 11/2026 so với năm 2025",
                    "Câu hỏi nêu nhiều kỳ (tháng 11/2026, năm 2025): hãy hỏi từng kỳ một."},
        RefusedCase{"MonthWithoutYear", "doanh thu tháng 11",
                    std::string("Câu hỏi nêu \"tháng 11\" nhưng không nêu năm: ") + kHow},
        RefusedCase{"ThisMonth", "doanh thu tháng này",
                    std::string("Chưa hiểu kỳ \"tháng này\" trong câu hỏi: ") + kHow},
        RefusedCase{"LastYear", "thuế đầu vào năm ngoái",
                    std::string("Chưa hiểu kỳ \"năm ngoái\" trong câu hỏi: ") + kHow},
        RefusedCase{"ADay", "doanh thu ngày 15/11/2026",
                    std::string("Câu hỏi nêu ngày \"15/11/2026\": chỉ hỏi được theo tháng, quý hoặc năm, ") + kHow},
        RefusedCase{"AnIsoDay", "doanh thu 2026-11-15",
                    std::string("Câu hỏi nêu ngày \"2026-11-15\": chỉ hỏi được theo tháng, quý hoặc năm, ") + kHow},
        RefusedCase{"MonthThirteen", "doanh thu tháng 13/2026",
                    "Không có tháng 13 (\"tháng 13/2026\"): tháng từ 1 đến 12."},
        RefusedCase{"QuarterFive", "doanh thu quý 5/2026", "Không có quý 5 (\"quý 5/2026\"): quý từ 1 đến 4."},
        RefusedCase{"YearOutOfRange", "doanh thu năm 3000", "Năm 3000 trong câu hỏi nằm ngoài khoảng 1900–2099."}),
    [](const auto& info) { return info.param.name; });

// The figures of a named period against a recomputation from the stored rows: a generated company's invoices over
// two years and a bit, some undated, some cancelled or replaced on the portal.
class PeriodFigures : public ::testing::Test {
 protected:
  // Runs anew for each test of the fixture. A fatal failure in here makes GoogleTest skip the
  // test's body, so the tests can rely on mst and rows being filled.
  void SetUp() override {
    auto conn = store.pool().acquire();
    testing::InvoiceDataOptions options;
    options.seed = 84;
    options.invoices_per_company = 900;
    // The years from here to the end date must match the loop over 2025, 2026 and 2027 in the test
    // without a period. A wider range would leave invoices out of that recomputation.
    options.from = "2025-01-01";
    options.to = "2027-01-31";
    options.undated_share = 0.05;
    options.detail_share = 0.0;
    auto companies = testing::generate_invoices(**conn, options);
    ASSERT_TRUE(companies.ok()) << companies.error();
    mst = companies->front().mst;
    // Statuses as the portal words them, spread over the rows.
    store.exec(
        "UPDATE hoa_don SET trang_thai = CASE WHEN id % 13 = 0 THEN 'Hóa đơn đã bị hủy' WHEN id % 17 = 0 THEN 'Bị "
        "hủy' WHEN id % 19 = 0 THEN 'Hóa đơn đã bị thay thế' WHEN id % 23 = 0 THEN 'Hóa đơn điều chỉnh' ELSE "
        "trang_thai END");
    // Reads every status, the cancelled ones too, because one test counts what was left out. The
    // order of the columns must follow the order of Row's members, which are filled by position
    // below.
    auto stmt =
        (*conn)->prepare("SELECT chieu, ngay_hd, tong_tien, tien_thue, trang_thai FROM hoa_don WHERE mst_cty = ?");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->bind(1, mst).ok());
    for (;;) {
      auto row = stmt->step();
      ASSERT_TRUE(row.ok());
      if (!*row) break;
      // A NULL date is stored as an empty string, and the tests recognise undated invoices by
      // that. Columns are numbered from 0, while the bind above counts from 1.
      rows.push_back({stmt->column_text(0), stmt->is_null(1) ? std::string() : stmt->column_text(1),
                      stmt->column_double(2), stmt->column_double(3), stmt->column_text(4)});
    }
    // Guards against a thin data set, on which the comparisons would prove little.
    ASSERT_GT(rows.size(), 800u);
  }

  // Filled by position from the SELECT in SetUp, so members and columns have to be reordered
  // together.
  struct Row {
    std::string chieu, ngay_hd;
    double tong_tien, tien_thue;
    std::string trang_thai;
  };

  // The amount is the sum of either the tax or the total, depending on the flag given to
  // recompute().
  struct Expected {
    int64_t count = 0;
    double amount = 0;
  };

  // The invoices that stand, in the direction, dated in the months [first, last] of `year` (all months: 1..12).
  Expected recompute(const std::string& chieu, int year, int first, int last, bool tax) const {
    Expected out;
    for (const Row& r : rows) {
      // Both stored wordings of a cancelled invoice are skipped, and the replaced ones. The test
      // without a period repeats this list for undated rows, so a new status has to be added in
      // both places.
      if (r.trang_thai == "Hóa đơn đã bị hủy" || r.trang_thai == "Bị hủy" || r.trang_thai == "Hóa đơn đã bị thay thế")
        continue;
      if (chieu != "ca_hai" && r.chieu != chieu) continue;
      // Undated rows hold an empty string and belong to no month. Without this check std::stoi
      // would throw on the empty text.
      if (r.ngay_hd.size() < 7) continue;
      // From "2026-11-15" this takes "2026" and, from position 5, "11". std::stoi reads base 10 by
      // default, so "08" gives 8.
      const int y = std::stoi(r.ngay_hd.substr(0, 4));
      const int m = std::stoi(r.ngay_hd.substr(5, 2));
      if (y != year || m < first || m > last) continue;
      ++out.count;
      // A count question also goes this way with tax false, since its reply carries the sum of the
      // totals beside the number of invoices.
      out.amount += tax ? r.tien_thue : r.tong_tien;
    }
    return out;
  }

  testing::InvoiceStore store;
  std::string mst;
  std::vector<Row> rows;
};

// first_month and last_month are both included: quarter 4 is 10 to 12, a single month has the same
// figure twice, and a year is 1 to 12.
struct FiguresCase {
  std::string name;
  std::string question;
  std::string chieu;
  int year, first_month, last_month;
  std::string metric;  // "amount", "tax" or "count"
  std::string label;
};

// A loop over a table and not a parameterised suite, so the fixture's data is generated once for
// all the cases. The trace adds the case's name to failures.
TEST_F(PeriodFigures, AreThoseOfTheStandingInvoicesOfThatPeriod) {
  const FiguresCase cases[] = {
      {"SalesOfAMonth", "tổng doanh thu tháng 11/2026", "ban_ra", 2026, 11, 11, "amount", "tháng 11/2026"},
      {"InputTaxOfAMonth", "thuế đầu vào tháng 12/2026 bao nhiêu", "mua_vao", 2026, 12, 12, "tax", "tháng 12/2026"},
      {"FebruaryWithoutDiacritics", "tong chi phi thang 2/2025", "mua_vao", 2025, 2, 2, "amount", "tháng 2/2025"},
      {"OutputTaxOfAQuarter", "thuế đầu ra quý 4/2026", "ban_ra", 2026, 10, 12, "tax", "quý 4/2026"},
      {"CountOfAQuarter", "đếm hóa đơn mua vào quý III năm 2025", "mua_vao", 2025, 7, 9, "count", "quý 3/2025"},
      {"SalesOfAYear", "tổng doanh thu năm 2026", "ban_ra", 2026, 1, 12, "amount", "năm 2026"},
      {"BothDirectionsOfAYear", "bao nhiêu hóa đơn năm 2025", "ca_hai", 2025, 1, 12, "count", "năm 2025"},
  };
  for (const FiguresCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply = store.call_json("ai_query_hoa_don", {{"params", {{"mst", mst}, {"question", c.question}}}});
    const Json& data = reply["data"];
    const Expected want = recompute(c.chieu, c.year, c.first_month, c.last_month, c.metric == "tax");
    // An empty window would let zero match zero and prove nothing. Being fatal, this also ends the
    // loop for the cases that follow.
    ASSERT_GT(want.count, 0);
    EXPECT_EQ(data["chieu"], c.chieu);
    EXPECT_EQ(data["metric"], c.metric);
    EXPECT_EQ(data["total_count"], want.count);
    // The tolerance absorbs floating-point differences from adding the same values in another
    // order.
    EXPECT_NEAR(data["total_amount"].get<double>(), want.amount, 0.5);
    const std::string answer = data["answer"];
    const std::string whole = std::to_string(std::llround(want.amount));
    // The count sentence has no amount; the other two differ only in their opening words. Each
    // ends with the period's label and a full stop.
    const std::string sentence =
        c.metric == "count" ? "Có " + std::to_string(want.count) + " hóa đơn phù hợp trong " + c.label + "."
                            : (c.metric == "tax" ? "Tổng tiền thuế là " : "Tổng tiền là ") + whole + " VND trên " +
                                  std::to_string(want.count) + " hóa đơn trong " + c.label + ".";
    // Only the beginning is compared, because a note on the invoices left out may follow the
    // sentence.
    EXPECT_TRUE(answer.starts_with(sentence)) << answer;
  }
}

TEST_F(PeriodFigures, AQuestionWithoutAPeriodSaysItCountedEveryPeriod) {
  Json data = store.call_json("ai_query_hoa_don", {{"params", {{"mst", mst}, {"question", "tổng doanh thu"}}}})["data"];
  Expected all;
  // Adds up the dated sales year by year. recompute() skips undated rows, so they are added
  // separately below.
  for (int year : {2025, 2026, 2027}) {
    const Expected y = recompute("ban_ra", year, 1, 12, false);
    all.count += y.count;
    all.amount += y.amount;
  }
  // Undated invoices are in no period but in every one.
  for (const Row& r : rows) {
    // Direction and status are checked again here because these rows do not pass through
    // recompute(). They count in the answer, as a question without a period sets no window of
    // dates.
    if (r.ngay_hd.empty() && r.chieu == "ban_ra" && r.trang_thai != "Hóa đơn đã bị hủy" && r.trang_thai != "Bị hủy" &&
        r.trang_thai != "Hóa đơn đã bị thay thế") {
      ++all.count;
      all.amount += r.tong_tien;
    }
  }
  EXPECT_EQ(data["total_count"], all.count);
  EXPECT_NEAR(data["total_amount"].get<double>(), all.amount, 0.5);
  EXPECT_TRUE(data["answer"].get<std::string>().starts_with(
      "Tổng tiền là " + std::to_string(std::llround(all.amount)) + " VND trên " + std::to_string(all.count) +
      " hóa đơn, tính trên mọi kỳ (câu hỏi không nêu tháng, quý hay năm)."))
      << data["answer"];
}

TEST_F(PeriodFigures, WhatWasLeftOutIsThatOfThePeriod) {
  int64_t cancelled = 0, replaced = 0;
  for (const Row& r : rows) {
    // The prefix picks the month from the ISO text, and an undated row's empty string never
    // matches it.
    if (r.chieu != "ban_ra" || !r.ngay_hd.starts_with("2026-11")) continue;
    // Each comparison adds 0 or 1. The two wordings of a cancelled invoice go into one figure.
    cancelled += r.trang_thai == "Hóa đơn đã bị hủy" || r.trang_thai == "Bị hủy";
    replaced += r.trang_thai == "Hóa đơn đã bị thay thế";
  }
  // Something must have been left out in this month, or there would be no note to check.
  ASSERT_GT(cancelled + replaced, 0);
  Json reply =
      store.call_json("ai_query_hoa_don", {{"params", {{"mst", mst}, {"question", "tổng doanh thu tháng 11/2026"}}}});
  ASSERT_TRUE(reply["message"].is_string()) << reply.dump();
  const std::string message = reply["message"];
  // Checks the overall number only; the breakdown by status comes after this beginning.
  EXPECT_TRUE(message.starts_with("Bỏ qua " + std::to_string(cancelled + replaced) + " hóa đơn không còn hiệu lực"))
      << message;
}

TEST_F(PeriodFigures, ARefusedPeriodAnswersTheFailureEnvelope) {
  // The year of "tháng 12/2026" is not lent to "tháng 11" before it. The missing year is reported,
  // not the two periods, unlike the TwoMonths case, where both months carry a year.
  Reply reply =
      store.call("ai_query_hoa_don", {{"params", {{"mst", mst}, {"question", "doanh thu tháng 11 và tháng 12/2026"}}}});
  Json parsed;
  ASSERT_TRUE(parse_json(reply.text, parsed)) << reply.text;
  EXPECT_EQ(parsed["success"], false);
  EXPECT_EQ(parsed["data"], nullptr);
  EXPECT_EQ(parsed["error"],
            "Câu hỏi nêu \"tháng 11\" nhưng không nêu năm: hãy nêu rõ kỳ, ví dụ \"tháng 11/2026\", "
            "\"quý 4/2026\" hoặc \"năm 2026\".");
}

// Both ends of the window count: of the five dates, 1, 15 and 30 November are found, while 31
// October and 1 December fall just outside, which gives 3. The words of the period must not be
// demanded of the partner's name, which does not contain them.
TEST(PeriodSearch, FindsThePartnersInvoicesOfThePeriodOnly) {
  testing::InvoiceStore store;
  const char* mst = "0100109106";
  for (const char* ngay : {"2026-10-31", "2026-11-01", "2026-11-15", "2026-11-30", "2026-12-01"}) {
    InvoiceRow r;
    r.ngay_hd = ngay;
    // The date doubles as the invoice number, so each row has a number of its own.
    r.so_hd = ngay;
    r.ten_nguoi_ban = "Công ty Cổ phần ABC Việt Nam";
    r.mst_cty = mst;
    store.insert(r);
  }
  Json data = store.call_json("ai_query_hoa_don",
                              {{"params", {{"mst", mst}, {"question", "Công ty ABC tháng 11/2026"}}}})["data"];
  EXPECT_EQ(data["kind"], "search");
  EXPECT_EQ(data["total"], 3);
  EXPECT_EQ(data["answer"], "Tìm thấy 3 hóa đơn phù hợp trong tháng 11/2026.");
}

}  // namespace
}  // namespace sokara::invoices
