#include "invoices/goods_lines.h"

#include "core/json.h"
#include "records/reader.h"

namespace sokara::invoices {

Result<std::vector<VatTuHangHoaXmlRow>> parse_vat_tu_rows_json(std::string_view text) {
  Json value;
  std::string error;
  if (!parse_json(text, value, &error)) return Err{"Dữ liệu dòng hàng hóa không đọc được: " + error};
  const records::TypeShape type = records::type_of<std::vector<VatTuHangHoaXmlRow>>();
  auto checked = records::read_value(value, type);
  if (!checked) return checked.err();
  std::vector<VatTuHangHoaXmlRow> lines;
  records::from_checked(*checked, lines);
  return lines;
}

}  // namespace sokara::invoices
