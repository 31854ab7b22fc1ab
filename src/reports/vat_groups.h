// VAT rate groups of goods lines (KCT, 0%, 5%, 8%, 10%, or unclassified) read from a rate as written, and the texts
// the VAT listing sheets print for a period and a date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sokara::reports {

// Group codes, in the order the listings present them.
inline constexpr int kGroupKct = 0;
inline constexpr int kGroupZero = 1;
inline constexpr int kGroupFive = 2;
inline constexpr int kGroupEight = 3;
inline constexpr int kGroupTen = 4;
inline constexpr int kGroupUnclassified = 5;
inline constexpr int kClassifiedGroups = 5;

// The group of a rate text: KCT, "không chịu"/"khong chiu" or "KKKNT" give 0; a number near 0, 5, 8 or 10 (within
// 0.01, "%" and blanks ignored, a comma read as a decimal point) gives 1 to 4; "0.x", "5.x", "8.x" and "10.x" give
// 1, 2, 3 and 4; anything else, and the empty text, gives 5. Pure.
int vat_rate_group(std::string_view rate_text);

// The VAT rate of a rate text in percent: 0 for the KCT group (KCT, KKKNT, "không chịu thuế") and for 0%; 10 for
// "10%", "10" and "0.1" (a number above 1 is a percentage, a comma a decimal point); none for a text that names no
// rate ("", "KHAC", ...). A rate within a billionth of a whole percent is that whole percent. Pure.
std::optional<double> vat_rate_percent(std::string_view rate_text);

// The label of a classified group ("KCT", "0%", "5%", "8%", "10%") and its section heading in the listings of forms
// 01-1 and 01-2 ("1. Hàng hoá, dịch vụ không chịu thuế GTGT:" ...).
std::string_view vat_group_label(int group);
std::string_view vat_group_heading(int group);

// The tax period of [tu_ngay, den_ngay] ("YYYY-MM-DD"): "Quý {q} năm {yyyy}" for a calendar quarter of one year,
// "Tháng {mm} năm {yyyy}" for one month, else "Từ DD/MM/YYYY đến DD/MM/YYYY" (a text shorter than 10 characters
// shown as it is). Pure.
std::string tax_period_text(std::string_view tu_ngay, std::string_view den_ngay);

// An invoice date "YYYY-MM-DD" as "DD/MM/YYYY"; "" when absent.
std::string day_month_year(const std::optional<std::string>& ngay_hd);

}  // namespace sokara::reports
