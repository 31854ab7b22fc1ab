// The Markdown form of a ParsedInvoice handed to other parts of the system: a summary with the goods lines as a
// table. (Its JSON form is the record's own, records/record_text.h: keys in ascending byte order at every depth.)
#pragma once

#include <string>

#include "core/json.h"
#include "einvoice_xml/parsed_invoice.h"

namespace sokara::einvoice_xml {

// The header lines, the parties, the payable total and one table row per goods line; every line ends with "\n". A
// line's amount is the one it adds to the goods total (line_nature.h): a trade discount's negative, a note's empty.
// Written as a Vietnamese reader reads them (core/dates.h, core/vn_numbers.h): the date dd/mm/yyyy, amounts grouped
// ("858.000 VND"), in whole đồng for an invoice in VND and with their decimals in another currency, quantities and
// prices grouped with their decimals ("1,5"); a figure that is no number stays as written.
std::string invoice_to_markdown(const ParsedInvoice& invoice);

}  // namespace sokara::einvoice_xml
