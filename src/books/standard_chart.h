// The standard charts of accounts of the two regimes a company keeps its books under, every level, as the project
// ships them (resources/standard_charts.tsv, compiled in): Circular 200/2014/TT-BTC ("tt200", the default) and
// Circular 133/2016/TT-BTC ("tt133"). They name the accounts a company's own chart lacks, say which accounts a
// voucher may post to without being in that chart, and give the one account each writer of the system posts an
// amount of a kind to under a regime.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sokara::books {

enum class Regime { Tt200, Tt133 };

// The texts the store keeps a regime as (a company's `che_do_ke_toan`, an account's `che_do`), the default first:
// the only values the system writes there.
inline constexpr std::array<std::string_view, 2> kRegimeValues{"tt200", "tt133"};

// The text of `regime` in the store: one of kRegimeValues.
std::string_view regime_value(Regime regime);

// The regime a `che_do_ke_toan` (or an account's `che_do`) text names: "tt133" is Circular 133/2016, any other
// text, the empty one included, Circular 200/2014 (the store's default).
Regime regime_of(std::string_view che_do);

// The regime a person or a page named: one of kRegimeValues in any letter case, white space around it left out;
// none for any other text.
std::optional<Regime> known_regime(std::string_view che_do);

// The circular of a regime as texts name it: "Thông tư 200/2014/TT-BTC", "Thông tư 133/2016/TT-BTC".
std::string_view regime_title(Regime regime);

// The name of the account `so_tk` (compared whole, byte for byte) in the standard chart of `regime`; none when that
// chart has no such account.
std::optional<std::string_view> standard_account_name(Regime regime, std::string_view so_tk);

// What an amount that a writer of the system posts is: the account it goes to is the same for every writer.
enum class Posting {
  Goods,              // goods bought into stock: 156
  Payable,            // owed to a seller: 331
  Receivable,         // owed by a buyer: 131
  Revenue,            // the revenue of a sale, whichever writer books it: 5111, a leaf of both charts
  RevenueDeductions,  // where the closing carries the revenue deductions (521…): 511, the parent of the revenue
                      // accounts; no writer books a sale there
  InputVat,           // deductible VAT of goods and services bought: 1331
  OutputVat,          // VAT on sales: 33311
  CostOfGoods,        // cost of goods sold: 632
  ManagementCost,     // management costs: 642 under Circular 200, 6422 under Circular 133
  FixedAsset,         // tangible fixed assets: 211
  Depreciation,       // accumulated depreciation: 214
  ClosingResult,      // where revenue and costs are closed: 911
};

// The account of `regime`'s standard chart that an amount of kind `posting` goes to. VAT and revenue go to leaves
// (1331, 33311, 5111), which both charts have, whichever writer posts them, so the books hold one revenue account.
std::string_view posting_account(Regime regime, Posting posting);

// The account of the standard chart of `regime` that does the work of `so_tk`, for an account the system itself
// proposes: `so_tk` when the chart has it; else its counterpart where the two circulars book the same thing
// elsewhere (a company under Circular 133 books revenue deductions on 511, selling costs on 6421 and the other
// management costs on 6422); else the longest leading part of it that the chart has (1561 books on 156); else
// `so_tk` unchanged.
std::string fit_to_regime(Regime regime, std::string_view so_tk);

}  // namespace sokara::books
