/*
 * Parses in two steps: malformed JSON fails with a Vietnamese message plus the parser's text, then
 * records::read_typed turns the value into rows.
 */
#include "invoices/goods_lines.h"

#include "core/json.h"
#include "records/fields.h"

namespace sokara::invoices {

Result<std::vector<VatTuHangHoaXmlRow>> parse_vat_tu_rows_json(std::string_view text) {
  Json value;
  std::string error;
  if (!parse_json(text, value, &error)) return Err::invalid_input("Dữ liệu dòng hàng hóa không đọc được: " + error);
  return records::read_typed<std::vector<VatTuHangHoaXmlRow>>(value);
}

}  // namespace sokara::invoices
