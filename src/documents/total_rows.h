// The rows of an invoice's goods table that sum goods up rather than being goods: the invoice's totals (the sub-total
// before tax, the VAT, the payable amount, the amount in words), and the sub-totals and carries printed between goods
// lines (a group's or a page's sum, the amount carried to the next page or brought from the one before). None of them
// is a goods line.
#pragma once

#include <string>
#include <vector>

namespace sokara::documents {

enum class SumRow {
  None,      // goods, a header, a caption: anything that names no sum
  Total,     // the invoice's own totals: the goods lines are complete above it
  Subtotal,  // a group's or a page's sum, or an amount carried over a page break: more goods lines may follow
};

// What the row names when its first filled cell is no line number. A total begins with the caption of one ("Cộng tiền
// hàng", "Tổng cộng tiền thanh toán", "Tiền thuế GTGT", "Thuế suất GTGT", "Số tiền viết bằng chữ", ...) or is only
// "Cộng" or "Tổng", in any letter case; a sub-total or carry begins with its own caption ("Cộng nhóm", "Cộng trang",
// "Mang sang", "Chuyển sang trang sau", "Trang trước chuyển sang", ...) or is a total's caption for a group or a page
// ("Cộng tiền hàng trang 1", "Tổng cộng nhóm A"). A goods name that merely begins with such a word ("Tổng đài",
// "Cộng tác") is none.
SumRow sum_row(const std::vector<std::string>& cells);

// Whether the row names a total, a sub-total or a carry.
inline bool names_a_total(const std::vector<std::string>& cells) { return sum_row(cells) != SumRow::None; }

// Whether a cell holds a line number: digits only, possibly with a closing dot ("12", "12.").
bool is_line_number(std::string_view cell);

}  // namespace sokara::documents
