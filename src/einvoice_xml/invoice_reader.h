// Reads one signed e-invoice XML file of the tax authority's HDon format into a ParsedInvoice, with every signature
// verified and the business rules checked; a file that is too large, not UTF-8, carries a DTD or entity
// declaration, is not well-formed, or does not hold exactly one HDon/DLHDon with an Id is refused with a
// Vietnamese reason. Blocking; keeps no state between calls.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "einvoice_xml/parsed_invoice.h"

namespace sokara::einvoice_xml {

inline constexpr std::size_t kMaxInvoiceXmlBytes = 20 * 1024 * 1024;

// Reads the file (refusing one above 20 MiB before reading it) and returns verify_invoice_xml of its bytes.
Result<ParsedInvoice> parse_invoice_xml(const std::filesystem::path& path);

// The whole reading and checking of one e-invoice held in memory.
Result<ParsedInvoice> verify_invoice_xml(std::string_view bytes);

}  // namespace sokara::einvoice_xml
