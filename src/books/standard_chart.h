// The standard charts of accounts of the two regimes a company keeps its books under, every level, as the project
// ships them (resources/standard_charts.tsv, compiled in): Circular 200/2014/TT-BTC ("tt200", the default) and
// Circular 133/2016/TT-BTC ("tt133"). They name the accounts a company's own chart lacks and say which accounts a
// voucher may post to without being in that chart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sokara::books {

enum class Regime { Tt200, Tt133 };

// The regime a `che_do_ke_toan` (or an account's `che_do`) text names: "tt133" is Circular 133/2016, any other
// text, the empty one included, Circular 200/2014 (the store's default).
Regime regime_of(std::string_view che_do);

// The circular of a regime as texts name it: "Thông tư 200/2014/TT-BTC", "Thông tư 133/2016/TT-BTC".
std::string_view regime_title(Regime regime);

// The name of the account `so_tk` (compared whole, byte for byte) in the standard chart of `regime`; none when that
// chart has no such account.
std::optional<std::string_view> standard_account_name(Regime regime, std::string_view so_tk);

// The account of the standard chart of `regime` that does the work of `so_tk`, for an account the system itself
// proposes: `so_tk` when the chart has it; else its counterpart where the two circulars book the same thing
// elsewhere (a company under Circular 133 books revenue deductions on 511, selling costs on 6421 and the other
// management costs on 6422); else the longest leading part of it that the chart has (1561 books on 156); else
// `so_tk` unchanged.
std::string fit_to_regime(Regime regime, std::string_view so_tk);

}  // namespace sokara::books
