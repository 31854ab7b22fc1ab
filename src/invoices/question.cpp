#include "invoices/question.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "core/rounding.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "db/tolerant_rows.h"
#include "invoices/counting.h"
#include "invoices/question_period.h"
#include "invoices/reads.h"
#include "invoices/search.h"

namespace sokara::invoices {

namespace {

// The keyword tables, in precomposed form, in the order they are tested.
constexpr std::array<std::string_view, 5> kSales = {"bán ra", "ban ra", "doanh thu", "đầu ra", "dau ra"};
constexpr std::array<std::string_view, 6> kPurchases = {"mua vào", "mua vao", "chi phí",
                                                        "chi phi", "đầu vào", "dau vao"};
constexpr std::array<std::string_view, 6> kSum = {"tổng", "tong", "bao nhiêu", "bao nhieu", "tính", "tinh"};
constexpr std::array<std::string_view, 2> kTax = {"thuế", "thue"};
constexpr std::array<std::string_view, 6> kCount = {"số lượng",          "so luong", "bao nhiêu hóa đơn",
                                                    "bao nhieu hoa don", "đếm",      "dem"};

template <std::size_t N>
bool mentions(std::string_view text, const std::array<std::string_view, N>& keywords) {
  for (std::string_view k : keywords) {
    if (text.find(k) != std::string_view::npos) return true;
  }
  return false;
}

// A whole number of VND for the sentence: rounded, no decimals, no separators; a sum that overflowed is named so.
std::string whole_amount(double amount) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount > 0 ? "inf" : "-inf";
  return whole_amount_text(amount);
}

struct Totals {
  int64_t count = 0;
  double amount = 0;
  static constexpr const char* kRecordName = "Totals";
  static auto fields() {
    return std::make_tuple(records::field("total_count", &Totals::count),
                           records::field("total_amount", &Totals::amount));
  }
};

// COUNT(*) and the sum of `column` over the counted invoices of the company in the direction (counting.h: as the
// books, the listings and the dashboard count them), within the period when one is given (invoice dates compared as
// text, both ends included; an undated invoice is in no period); a value that cannot be read counts as 0.
Result<Totals> aggregate(db::Pool& pool, const std::string& mst, const std::string& chieu, bool tax,
                         const std::optional<QuestionPeriod>& period) {
  const std::string sql = fmt::format(
      "SELECT COUNT(*) AS total_count, COALESCE(SUM({}), 0) AS total_amount FROM hoa_don "
      "WHERE mst_cty = ? AND (chieu = ? OR ? = 'ca_hai') AND (? IS NULL OR ngay_hd >= ?) AND (? IS NULL OR ngay_hd "
      "<= ?) AND {}",
      tax ? "tien_thue" : "tong_tien", counted_condition());
  std::optional<std::string> from, to;
  if (period) {
    from = period->tu_ngay;
    to = period->den_ngay;
  }
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto rows = db::query_all_tolerant<Totals>(**conn, sql, mst, chieu, chieu, from, from, to, to);
  if (!rows) return rows.err();
  return rows->empty() ? Totals{} : rows->front();
}

// What the answer says of the period it counted, before its closing full stop: " trong tháng 11/2026", or, when
// the question named none, that every period was counted.
std::string period_words(const std::optional<QuestionPeriod>& period) {
  if (period) return " trong " + period->label;
  return ", tính trên mọi kỳ (câu hỏi không nêu tháng, quý hay năm)";
}

}  // namespace

Result<records::ApiReply<InvoiceQueryAnswer>> ai_query_hoa_don(db::Pool& pool, const AiQueryParams& params) {
  using Reply = records::ApiReply<InvoiceQueryAnswer>;
  const std::string question = to_lower_full(trim_unicode_space(params.question));
  if (question.empty()) return Reply::failure(Err::invalid_input(kEmptyQuestionText));

  std::string chieu = "ca_hai";
  if (mentions(question, kSales)) {
    chieu = "ban_ra";
  } else if (mentions(question, kPurchases)) {
    chieu = "mua_vao";
  }
  const bool sum = mentions(question, kSum);
  const bool tax = mentions(question, kTax);
  const bool count = mentions(question, kCount);
  auto named = question_period(question);
  if (!named) return Reply::failure(named.err());
  const std::optional<QuestionPeriod>& period = named->period;

  if (!sum && !tax && !count) {
    SearchHoaDonParams search;
    search.mst = params.mst;
    // The words that named the period are a window of dates, not words to find.
    search.query = period ? without_spans(question, named->spans) : params.question;
    search.loai = chieu;
    if (period) {
      search.tu_ngay = period->tu_ngay;
      search.den_ngay = period->den_ngay;
    }
    search.page = 1;
    search.page_size = 10;
    auto page = tim_kiem_hoa_don(pool, search);
    if (!page) return page.err();
    InvoiceQueryAnswer answer;
    answer.answer = period ? fmt::format("Tìm thấy {} hóa đơn phù hợp trong {}.", page->total, period->label)
                           : fmt::format("Tìm thấy {} hóa đơn phù hợp.", page->total);
    answer.items.emplace();
    for (const HoaDon& h : page->items) answer.items->push_back(hoa_don_to_value(h));
    answer.kind = "search";
    answer.total = page->total;
    return Reply::ok(answer);
  }

  auto totals = aggregate(pool, params.mst, chieu, tax, period);
  if (!totals) return totals.err();
  InvoiceScope scope;
  if (chieu != "ca_hai") scope.chieu = chieu;
  if (period) {
    scope.tu_ngay = period->tu_ngay;
    scope.den_ngay = period->den_ngay;
  }
  auto left_out = count_uncounted(pool, params.mst, scope);
  if (!left_out) return left_out.err();
  InvoiceQueryAnswer answer;
  // The answer names the period it counted, so that a figure is never read as another period's.
  const std::string counted = period_words(period);
  if (count) {
    answer.answer = fmt::format("Có {} hóa đơn phù hợp{}.", totals->count, counted);
  } else if (tax) {
    answer.answer = fmt::format("Tổng tiền thuế là {} VND trên {} hóa đơn{}.", whole_amount(totals->amount),
                                totals->count, counted);
  } else {
    answer.answer =
        fmt::format("Tổng tiền là {} VND trên {} hóa đơn{}.", whole_amount(totals->amount), totals->count, counted);
  }
  // The answer itself says which invoices it left out, since it is all the question bar shows.
  const std::string note = left_out_text(*left_out);
  if (!note.empty()) answer.answer += fmt::format(" {}.", note);
  answer.chieu = chieu;
  answer.kind = "aggregate";
  answer.metric = count ? "count" : tax ? "tax" : "amount";
  answer.question = params.question;
  answer.total_amount = totals->amount;
  answer.total_count = totals->count;
  return Reply::ok(answer, with_left_out(std::nullopt, *left_out));
}

}  // namespace sokara::invoices
