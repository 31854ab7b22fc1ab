// Reads one signed e-invoice XML file of the tax authority's HDon format into a ParsedInvoice, with every signature
// verified and the business rules checked; a file that is too large, not UTF-8, carries a DTD or entity
// declaration, is not well-formed, or does not hold exactly one HDon/DLHDon with an Id is refused with a
// Vietnamese reason. Blocking; keeps no state between calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"
#include "einvoice_xml/parsed_invoice.h"

namespace sokara::einvoice_xml {

inline constexpr std::size_t kMaxInvoiceXmlBytes = 20 * 1024 * 1024;

// Reads the file (refusing one above 20 MiB before reading it) and returns verify_invoice_xml of its bytes.
Result<ParsedInvoice> parse_invoice_xml(const std::filesystem::path& path);

// The whole reading and checking of one e-invoice held in memory.
Result<ParsedInvoice> verify_invoice_xml(std::string_view bytes);

// The texts met directly inside elements, by element path (local names joined by "/"); a lookup gives the first.
class InvoicePathTable {
 public:
  void add(const std::string& path, std::string_view text);
  // The first text met under `path`, or the empty text.
  const std::string& first(const std::string& path) const;

 private:
  std::unordered_map<std::string, std::string> first_;
};

// The party (name, tax code, address) under `prefix` ("HDon/DLHDon/NDHDon/NBan").
InvoiceParty read_invoice_party(const InvoicePathTable& table, std::string_view prefix);

}  // namespace sokara::einvoice_xml
