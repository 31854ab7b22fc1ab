/*
 * Looks accounts up in two sorted maps, one per regime, which the first lookup fills from one
 * embedded text and nothing changes afterwards. The names handed out are views into that text,
 * which lasts as long as the program, so callers may keep them. The parser and both readers of
 * regime texts compare against regime_value, so they agree on one spelling. posting_account is a
 * fixed table and consults neither map.
 */
#include "books/standard_chart.h"

#include <array>
#include <map>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::books {

// Without extern, a const array at namespace scope would be local to this translation unit and
// could not be defined in another.
extern const char kStandardChartsTsv[];

namespace {

// One chart: account number to name, both pointing into the compiled-in data.
using Chart = std::map<std::string_view, std::string_view, std::less<>>;

struct Charts {
  Chart tt200;
  Chart tt133;
};

// The data file read once: "regime<TAB>number<TAB>name" lines, "#" comment lines and blank lines skipped.
const Charts& charts() {
  // A local static is filled once, on the first call, even when several threads arrive together.
  static const Charts parsed = [] {
    Charts out;
    std::string_view text(kStandardChartsTsv);
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      // The last line may lack a newline: end is then npos, the substr above takes all that is
      // left, and the empty view ends the loop.
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (line.empty() || line.front() == '#') continue;
      const std::size_t first = line.find('\t');
      // A missing first tab makes second npos as well, so one test below drops both kinds of short
      // line.
      const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
      if (second == std::string_view::npos) continue;
      const std::string_view regime = line.substr(0, first);
      Chart& chart = regime_of(regime) == Regime::Tt133 ? out.tt133 : out.tt200;
      // In "tt200<TAB>156<TAB>name" the tabs are at 5 and 9, so the number is the 3 characters
      // from 6. emplace keeps the first name when a number is repeated.
      chart.emplace(line.substr(first + 1, second - first - 1), line.substr(second + 1));
    }
    return out;
  }();
  return parsed;
}

const Chart& chart_of(Regime regime) { return regime == Regime::Tt133 ? charts().tt133 : charts().tt200; }

// Where Circular 133 books what Circular 200 gives an account of its own: leading part, account to use.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTt133Counterparts{{
    {"521", "511"},   // revenue deductions are debited to revenue
    {"641", "6421"},  // selling costs
    {"6423", "6422"},
    {"6424", "6422"},
    {"6425", "6422"},
    {"6426", "6422"},
    {"6427", "6422"},
    {"6428", "6422"},  // the other management costs
    {"212", "2112"},   // finance-leased fixed assets
    {"213", "2113"},   // intangible fixed assets
}};

}  // namespace

// Relies on the order of kRegimeValues: the default at 0, tt133 at 1.
std::string_view regime_value(Regime regime) { return kRegimeValues[regime == Regime::Tt133 ? 1 : 0]; }

Regime regime_of(std::string_view che_do) {
  return che_do == regime_value(Regime::Tt133) ? Regime::Tt133 : Regime::Tt200;
}

std::optional<Regime> known_regime(std::string_view che_do) {
  const std::string lowered = to_lower_full(trim_unicode_space(che_do));
  for (const Regime regime : {Regime::Tt200, Regime::Tt133}) {
    if (lowered == regime_value(regime)) return regime;
  }
  return std::nullopt;
}

std::string_view posting_account(Regime regime, Posting posting) {
  const bool tt133 = regime == Regime::Tt133;
  switch (posting) {
    case Posting::Goods:
      return "156";
    case Posting::Payable:
      return "331";
    case Posting::Receivable:
      return "131";
    case Posting::Revenue:
      return "5111";
    case Posting::RevenueDeductions:
      return "511";
    case Posting::InputVat:
      return "1331";
    case Posting::OutputVat:
      return "33311";
    case Posting::CostOfGoods:
      return "632";
    case Posting::ManagementCost:
      return tt133 ? "6422" : "642";
    case Posting::FixedAsset:
      return "211";
    case Posting::Depreciation:
      return "214";
    case Posting::ClosingResult:
      return "911";
  }
  return "";
}

std::string_view regime_title(Regime regime) {
  return regime == Regime::Tt133 ? "Thông tư 133/2016/TT-BTC" : "Thông tư 200/2014/TT-BTC";
}

std::optional<std::string_view> standard_account_name(Regime regime, std::string_view so_tk) {
  const Chart& chart = chart_of(regime);
  if (auto it = chart.find(so_tk); it != chart.end()) return it->second;
  return std::nullopt;
}

std::string fit_to_regime(Regime regime, std::string_view so_tk) {
  const Chart& chart = chart_of(regime);
  if (chart.contains(so_tk)) return std::string(so_tk);
  if (regime == Regime::Tt133) {
    // No leading part here begins with another, so the order of the table does not matter. The
    // counterpart is returned without being looked up in the chart.
    for (const auto& [leading, counterpart] : kTt133Counterparts) {
      if (so_tk.starts_with(leading)) return std::string(counterpart);
    }
  }
  // The test reads len before lowering it, so the prefixes tried run from one character short down
  // to three: 15611 tries 1561, then 156. A number of three characters or fewer tries none.
  for (std::size_t len = so_tk.size(); len-- > 3;) {
    if (chart.contains(so_tk.substr(0, len))) return std::string(so_tk.substr(0, len));
  }
  return std::string(so_tk);
}

}  // namespace sokara::books
