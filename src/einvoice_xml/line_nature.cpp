#include "einvoice_xml/line_nature.h"

#include "core/decimal_text.h"

namespace sokara::einvoice_xml {

LineNature line_nature(const InvoiceLine& line) {
  double nature = 0;
  if (!read_decimal_text(line.nature, nature)) return LineNature::Goods;
  if (nature == 3) return LineNature::TradeDiscount;
  if (nature == 4) return LineNature::Note;
  return LineNature::Goods;
}

std::string signed_line_amount(const InvoiceLine& line) {
  switch (line_nature(line)) {
    case LineNature::Note:
      return {};
    case LineNature::TradeDiscount:
      // A discount lowers the total whichever sign the seller wrote it with: "100000" and "-100000" are both a
      // discount of 100000.
      if (line.amount.empty()) return {};
      if (line.amount.starts_with('-') || line.amount.starts_with('+')) return "-" + line.amount.substr(1);
      return "-" + line.amount;
    case LineNature::Goods:
      break;
  }
  return line.amount;
}

}  // namespace sokara::einvoice_xml
