// The period an invoice question names, read from its words: a month ("tháng 11/2026", "tháng 11 năm 2026",
// "thang 11-2026", "11/2026"), a quarter ("quý 4/2026", "quý IV năm 2026", "quy 4 2026") or a year ("năm 2026",
// "nam 2026"), with or without diacritics. A question that names none counts every period. A period the question
// names but that cannot be answered as one window of invoice dates is refused with a Vietnamese text that says how
// to ask: several different periods, a month or quarter without its year, a relative one ("tháng này", "năm
// ngoái"), a single day, a month outside 1..12, a quarter outside 1..4, a year outside 1900..2099.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace sokara::invoices {

struct QuestionPeriod {
  std::string tu_ngay;   // the first day, "YYYY-MM-DD"
  std::string den_ngay;  // the last day, "YYYY-MM-DD"
  std::string label;     // as the answer names it: "tháng 11/2026", "quý 4/2026", "năm 2026"
};

// What a question says of its period: the period (none when it names none) and the byte ranges [begin, end) of the
// words that named it, so that a search can leave them out of its words.
struct PeriodInQuestion {
  std::optional<QuestionPeriod> period;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
};

// The period of `question`, already trimmed and lower-cased; the error (invalid_input) says why it cannot be
// answered as one period.
Result<PeriodInQuestion> question_period(std::string_view question);

// `text` without the byte ranges `spans` (ascending, not overlapping), each replaced by one blank.
std::string without_spans(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans);

}  // namespace sokara::invoices
