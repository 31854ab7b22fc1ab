// The two forms of a ParsedInvoice handed to other parts of the system: a JSON object (keys in ascending byte order
// at every depth) and a Markdown summary with the goods lines as a table.
#pragma once

#include <string>

#include "core/json.h"
#include "einvoice_xml/parsed_invoice.h"

namespace sokara::einvoice_xml {

// Every member of the record under its own name; texts as strings, flags as booleans, lists as arrays.
Json parsed_invoice_to_json(ParsedInvoice invoice);

// The header lines, the parties, the payable total and one table row per goods line; every line ends with "\n".
std::string invoice_to_markdown(const ParsedInvoice& invoice);

}  // namespace sokara::einvoice_xml
