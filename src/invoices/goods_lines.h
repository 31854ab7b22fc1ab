// The goods lines of an invoice's older detail column: a JSON array of line records with exact keys, as the stock
// features read them.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "invoices/records.h"

namespace sokara::invoices {

// The lines of `text`: a JSON array of line objects (keys matched exactly; other keys ignored) or of six-element
// arrays in declaration order. White space may surround the array; anything else fails, as does a value of the
// wrong type (`stt` is a JSON string, the amounts JSON numbers), with the reader's text. The text is read within
// the size and depth bounds of parse_json.
Result<std::vector<VatTuHangHoaXmlRow>> parse_vat_tu_rows_json(std::string_view text);

}  // namespace sokara::invoices
