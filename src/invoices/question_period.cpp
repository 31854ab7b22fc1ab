#include "invoices/question_period.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <chrono>

#include "core/dates.h"

namespace sokara::invoices {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

constexpr std::array<std::string_view, 2> kMonthWords{"tháng", "thang"};
constexpr std::array<std::string_view, 2> kQuarterWords{"quý", "quy"};
constexpr std::array<std::string_view, 2> kYearWords{"năm", "nam"};
// Words that make a period relative to today ("tháng này", "quý trước", "năm ngoái").
constexpr std::array<std::string_view, 11> kRelativeWords{"này", "nay", "trước", "truoc", "ngoái", "ngoai",
                                                          "sau", "tới", "toi",   "rồi",   "roi"};
constexpr std::array<std::string_view, 4> kRomanQuarters{"iv", "iii", "ii", "i"};  // longest first

constexpr const char* kHowToAsk = "hãy nêu rõ kỳ, ví dụ \"tháng 11/2026\", \"quý 4/2026\" hoặc \"năm 2026\"";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte of a word: an ASCII letter or digit, or any byte of a character beyond ASCII (the letters of Vietnamese).
bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || is_digit(c) || u >= 0x80;
}

// A scanner over the lowered question.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t size() const { return text_.size(); }
  std::string_view text() const { return text_; }

  // Whether a word starts at `at`: the byte before it is not part of a word.
  bool word_starts(std::size_t at) const { return at == 0 || !is_word_byte(text_[at - 1]); }
  // Whether a word ends at `at`.
  bool word_ends(std::size_t at) const { return at >= text_.size() || !is_word_byte(text_[at]); }

  // The length of the word of `words` that stands whole at `at`, or 0.
  template <std::size_t N>
  std::size_t word_at(std::size_t at, const std::array<std::string_view, N>& words) const {
    if (!word_starts(at)) return 0;
    for (std::string_view w : words) {
      if (text_.substr(at).starts_with(w) && word_ends(at + w.size())) return w.size();
    }
    return 0;
  }

  // `at` moved past blanks (ASCII white space and the no-break space).
  std::size_t skip_blanks(std::size_t at) const {
    for (;;) {
      if (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' || text_[at] == '\r')) {
        ++at;
      } else if (text_.substr(at).starts_with("\u00A0")) {
        at += 2;
      } else {
        return at;
      }
    }
  }

  // The number of digits from `at` (a whole run), 0 when none.
  std::size_t digits_at(std::size_t at) const {
    std::size_t n = 0;
    while (at + n < text_.size() && is_digit(text_[at + n])) ++n;
    return n;
  }

  int number(std::size_t at, std::size_t n) const {
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (text_[at + i] - '0');
    return value;
  }

 private:
  std::string_view text_;
};

// One mention of a period in the question.
struct Mention {
  enum class Kind { Month, Quarter, Year, Relative, Day, MissingYear } kind = Kind::Month;
  bool quarter = false;  // a MissingYear mention of a quarter (else of a month)
  int year = 0;
  int part = 0;  // the month or the quarter
  std::string words{};
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The year after a month or quarter at `at`: blanks, an optional "/", "-", "." or "năm", blanks, four digits that
// end a number. Gives the year and the position after it.
std::optional<std::pair<int, std::size_t>> year_after(const Scanner& s, std::size_t at) {
  std::size_t p = s.skip_blanks(at);
  if (p < s.size() && (s.text()[p] == '/' || s.text()[p] == '-' || s.text()[p] == '.')) {
    p = s.skip_blanks(p + 1);
  } else if (std::size_t n = s.word_at(p, kYearWords)) {
    p = s.skip_blanks(p + n);
  }
  if (s.digits_at(p) != 4) return std::nullopt;
  return std::make_pair(s.number(p, 4), p + 4);
}

Mention with_year(Mention m, const Scanner& s, std::size_t after_part) {
  auto year = year_after(s, after_part);
  if (!year) {
    m.quarter = m.kind == Mention::Kind::Quarter;
    m.kind = Mention::Kind::MissingYear;
    m.end = after_part;
    return m;
  }
  m.year = year->first;
  m.end = year->second;
  return m;
}

Mention relative(std::size_t begin, std::size_t end) {
  return Mention{.kind = Mention::Kind::Relative, .begin = begin, .end = end};
}

// The mention that starts at `at`, if one does.
std::optional<Mention> mention_at(const Scanner& s, std::size_t at) {
  const std::string_view text = s.text();
  if (std::size_t n = s.word_at(at, kMonthWords)) {
    const std::size_t p = s.skip_blanks(at + n);
    if (std::size_t r = s.word_at(p, kRelativeWords)) return relative(at, p + r);
    const std::size_t d = s.digits_at(p);
    if (d == 0 || d > 2) return std::nullopt;
    Mention m{.kind = Mention::Kind::Month, .part = s.number(p, d), .begin = at};
    m = with_year(std::move(m), s, p + d);
    m.words = std::string(text.substr(at, m.end - at));
    return m;
  }
  if (std::size_t n = s.word_at(at, kQuarterWords)) {
    const std::size_t p = s.skip_blanks(at + n);
    if (std::size_t r = s.word_at(p, kRelativeWords)) return relative(at, p + r);
    std::size_t d = s.digits_at(p);
    if (d > 2) return std::nullopt;
    int quarter = d > 0 ? s.number(p, d) : 0;
    if (d == 0) {
      for (std::size_t i = 0; i < kRomanQuarters.size(); ++i) {
        const std::string_view r = kRomanQuarters[i];
        if (text.substr(p).starts_with(r) && s.word_ends(p + r.size())) {
          quarter = static_cast<int>(kRomanQuarters.size() - i);
          d = r.size();
          break;
        }
      }
    }
    if (d == 0) return std::nullopt;
    Mention m{.kind = Mention::Kind::Quarter, .part = quarter, .begin = at};
    m = with_year(std::move(m), s, p + d);
    m.words = std::string(text.substr(at, m.end - at));
    return m;
  }
  if (std::size_t n = s.word_at(at, kYearWords)) {
    const std::size_t p = s.skip_blanks(at + n);
    // "năm" alone is also the number five ("năm triệu"): only a year of four digits, or a relative word, is a period.
    if (std::size_t r = s.word_at(p, kRelativeWords)) return relative(at, p + r);
    if (s.digits_at(p) != 4) return std::nullopt;
    const int year = s.number(p, 4);
    return Mention{.kind = Mention::Kind::Year,
                   .year = year,
                   .words = std::string(text.substr(at, p + 4 - at)),
                   .begin = at,
                   .end = p + 4};
  }
  if (is_digit(text[at]) && (at == 0 || !is_digit(text[at - 1]))) {
    // Figures alone: "11/2026" is a month; "15/11/2026" and "2026-11-15" are days.
    const std::size_t d = s.digits_at(at);
    if (d == 4 && at + 6 <= text.size() && text[at + 4] == '-' && s.digits_at(at + 5) >= 1) {
      const std::size_t m = s.digits_at(at + 5);
      if (m <= 2 && at + 5 + m < text.size() && text[at + 5 + m] == '-' && s.digits_at(at + 6 + m) >= 1) {
        return Mention{.kind = Mention::Kind::Day, .begin = at, .end = at + 6 + m + s.digits_at(at + 6 + m)};
      }
    }
    if (d < 1 || d > 2 || at + d >= text.size() || text[at + d] != '/') return std::nullopt;
    const std::size_t second = s.digits_at(at + d + 1);
    if (second == 4) {
      if (at > 0 && text[at - 1] == '/') return std::nullopt;  // the tail of a day written in full
      Mention m{.kind = Mention::Kind::Month, .year = s.number(at + d + 1, 4), .part = s.number(at, d), .begin = at};
      m.end = at + d + 1 + 4;
      m.words = std::string(text.substr(at, m.end - at));
      return m;
    }
    if (second >= 1 && second <= 2 && at + d + 1 + second < text.size() && text[at + d + 1 + second] == '/' &&
        s.digits_at(at + d + 2 + second) == 4) {
      return Mention{.kind = Mention::Kind::Day, .begin = at, .end = at + d + 2 + second + 4};
    }
  }
  return std::nullopt;
}

std::string iso(int year, unsigned month, unsigned day) { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

std::string last_day(int year, unsigned month) {
  const std::chrono::year_month_day_last last{std::chrono::year{year} / std::chrono::month{month} / std::chrono::last};
  return iso(year, month, static_cast<unsigned>(last.day()));
}

// The period of a mention that names one, or why it names none that can be answered.
Result<QuestionPeriod> period_of(const Mention& m) {
  const std::string quoted = "\"" + m.words + "\"";
  if (m.year < kFirstYear || m.year > kLastYear) {
    return Err::invalid_input(
        fmt::format("Năm {} trong câu hỏi nằm ngoài khoảng {}–{}.", m.year, kFirstYear, kLastYear));
  }
  switch (m.kind) {
    case Mention::Kind::Month:
      if (m.part < 1 || m.part > 12) {
        return Err::invalid_input(fmt::format("Không có tháng {} ({}): tháng từ 1 đến 12.", m.part, quoted));
      }
      return QuestionPeriod{iso(m.year, unsigned(m.part), 1), last_day(m.year, unsigned(m.part)),
                            fmt::format("tháng {}/{}", m.part, m.year)};
    case Mention::Kind::Quarter: {
      if (m.part < 1 || m.part > 4) {
        return Err::invalid_input(fmt::format("Không có quý {} ({}): quý từ 1 đến 4.", m.part, quoted));
      }
      const unsigned first = unsigned(m.part) * 3 - 2;
      return QuestionPeriod{iso(m.year, first, 1), last_day(m.year, first + 2),
                            fmt::format("quý {}/{}", m.part, m.year)};
    }
    case Mention::Kind::Year:
      return QuestionPeriod{iso(m.year, 1, 1), iso(m.year, 12, 31), fmt::format("năm {}", m.year)};
    default:
      break;
  }
  return Err::failed("");
}

}  // namespace

Result<PeriodInQuestion> question_period(std::string_view question) {
  const Scanner s(question);
  std::vector<Mention> mentions;
  for (std::size_t at = 0; at < s.size();) {
    auto m = mention_at(s, at);
    if (!m) {
      ++at;
      continue;
    }
    at = std::max(m->end, at + 1);
    mentions.push_back(std::move(*m));
  }

  // A month or quarter without its year takes the one year the question names elsewhere ("tháng 11 của năm 2026").
  std::optional<int> named_year;
  bool one_year = true;
  for (const Mention& m : mentions) {
    if (m.kind != Mention::Kind::Year) continue;
    if (named_year && *named_year != m.year) one_year = false;
    named_year = m.year;
  }
  bool completed = false;
  if (named_year && one_year) {
    for (Mention& m : mentions) {
      if (m.kind != Mention::Kind::MissingYear) continue;
      m.kind = m.quarter ? Mention::Kind::Quarter : Mention::Kind::Month;
      m.year = *named_year;
      completed = true;
    }
  }

  PeriodInQuestion out;
  std::vector<std::string> labels;
  for (const Mention& m : mentions) {
    // The year that completed a month or quarter is part of it, not a period of its own.
    if (completed && m.kind == Mention::Kind::Year) {
      out.spans.emplace_back(m.begin, m.end);
      continue;
    }
    const std::string shown(question.substr(m.begin, m.end - m.begin));
    switch (m.kind) {
      case Mention::Kind::Relative:
        return Err::invalid_input(fmt::format("Chưa hiểu kỳ \"{}\" trong câu hỏi: {}.", shown, kHowToAsk));
      case Mention::Kind::Day:
        return Err::invalid_input(
            fmt::format("Câu hỏi nêu ngày \"{}\": chỉ hỏi được theo tháng, quý hoặc năm, {}.", shown, kHowToAsk));
      case Mention::Kind::MissingYear:
        return Err::invalid_input(fmt::format("Câu hỏi nêu \"{}\" nhưng không nêu năm: {}.", shown, kHowToAsk));
      default:
        break;
    }
    auto period = period_of(m);
    if (!period) return period.err();
    out.spans.emplace_back(m.begin, m.end);
    if (!out.period) {
      out.period = std::move(*period);
      labels.push_back(out.period->label);
    } else if (period->label != out.period->label) {
      labels.push_back(period->label);
    }
  }
  if (labels.size() > 1) {
    return Err::invalid_input(fmt::format("Câu hỏi nêu nhiều kỳ ({}): hãy hỏi từng kỳ một.", fmt::join(labels, ", ")));
  }
  return out;
}

std::string without_spans(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::string out;
  std::size_t at = 0;
  for (const auto& [begin, end] : spans) {
    if (begin < at || end > text.size()) continue;
    out.append(text.substr(at, begin - at));
    out += ' ';
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace sokara::invoices
