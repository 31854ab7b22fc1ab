// The checks run on a freshly read invoice: the cryptographic verification of its signatures (and whether the
// seller's covers the invoice data), the offline business rules of the format, and the schema status.
#pragma once

#include <string_view>

#include "einvoice_xml/parsed_invoice.h"
#include "einvoice_xml/xml_dom.h"

namespace sokara::einvoice_xml {

// Verifies every captured signature against one document tree of `text` (the file's text after its byte-order
// marks), when `shape` (what the streaming pass counted) allows a tree, and sets its statuses and warnings; a failing
// reference is named with what it covers. The tree is `built` (the streaming pass's own, from the same text) when
// there is one, else libxml2 parses `text`. Never fails: each fault is a status and a warning.
void verify_invoice_signatures(std::string_view text, const TreeShape& shape, xmlDoc* built, ParsedInvoice& invoice);

// Required fields, the seller's tax-code form, the parties' certificates, the arithmetic of the totals; sets `errors`
// and `business_valid` (signature outcomes do not enter them). A signature in the seller's or the buyer's block whose
// certificate (the one that verified it, else its X509SubjectName) lacks that party's tax code is warned of; one in
// the seller's, the buyer's or the tax authority's block whose certificate holds the other party's tax code instead
// takes that party's role, with a warning that says where it stood. The goods total counts a trade discount negative
// and a note not at all (line_nature.h).
void check_business_rules(ParsedInvoice& invoice);

// The schema status and its warning; no XML schema is validated.
void set_schema_status(ParsedInvoice& invoice);

// The shortest decimal that reads back to `value`, without exponent ("1000000", "1000.5").
std::string format_invoice_number(double value);

}  // namespace sokara::einvoice_xml
