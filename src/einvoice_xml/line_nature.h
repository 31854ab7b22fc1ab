// What a goods line of an e-invoice is by its nature (TChat): goods and services, a trade discount that lowers the
// goods total, or a note that only describes; and the amount each adds to the goods total, signed.
#pragma once

#include <string>

#include "einvoice_xml/parsed_invoice.h"

namespace sokara::einvoice_xml {

enum class LineNature {
  Goods,          // goods and services, promotions included (TChat 1, 2, or none that reads as a number)
  TradeDiscount,  // TChat 3: its amount is taken off the goods total
  Note,           // TChat 4: a line of text, no goods and no amount
};

// The nature of a line by its TChat read as a number ("3", "3.0"), as the portal's goods lines are read.
LineNature line_nature(const InvoiceLine& line);

// The amount as it counts in the goods total, as text: a goods line's as the file writes it, a trade discount's always
// taken off, whether the file writes it unsigned or already negative ("3232000" and "-3232000" both give "-3232000"),
// a note's empty. An empty amount stays empty.
std::string signed_line_amount(const InvoiceLine& line);

}  // namespace sokara::einvoice_xml
