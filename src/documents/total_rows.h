// Whether a row of an invoice's goods table names a total (the sub-total, the VAT, the payable amount or the amount
// in words) rather than goods: such a row ends the goods lines and is never part of one.
#pragma once

#include <string>
#include <vector>

namespace sokara::documents {

// True when the row's first filled cell is no line number and begins with the caption of a total ("Cộng tiền hàng",
// "Tổng cộng tiền thanh toán", "Tiền thuế GTGT", "Thuế suất GTGT", "Số tiền viết bằng chữ", ...) or is only "Cộng"
// or "Tổng", in any letter case; a goods name that merely begins with such a word ("Tổng đài", "Cộng tác") is none.
bool names_a_total(const std::vector<std::string>& cells);

}  // namespace sokara::documents
