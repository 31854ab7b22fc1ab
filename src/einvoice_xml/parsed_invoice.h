// The records of one e-invoice read from its XML file: header, parties, goods lines, tax-rate summaries, totals,
// every signature found and the outcome of the checks. Every value is the text the file holds (empty when absent).
#pragma once

#include <string>
#include <vector>

namespace sokara::einvoice_xml {

struct InvoiceParty {
  std::string name;
  std::string tax_code;
  std::string address;
};

struct InvoiceLine {
  std::string nature;
  std::string line_no;
  std::string code;
  std::string name;
  std::string unit;
  std::string quantity;
  std::string unit_price;
  std::string discount_rate;
  std::string discount_amount;
  std::string amount;
  std::string tax_rate;
};

struct InvoiceTaxSummary {
  std::string tax_rate;
  std::string taxable_amount;
  std::string tax_amount;
};

struct InvoiceSignature {
  std::string role = "unknown";  // "seller", "tax_authority", "buyer" or "unknown"
  std::string subject;
  std::string signing_time;
  std::string signature_algorithm;
  std::vector<std::string> digest_algorithms;
  std::vector<std::string> reference_uris;
  bool certificate_present = false;
  std::string mathematical_status = "not_verified";
  std::string trust_status = "not_verified";
  std::vector<std::string> warnings;
};

struct InvoiceValidation {
  bool structurally_valid = true;
  bool business_valid = false;
  std::string schema_status = "not_checked";
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

struct ParsedInvoice {
  std::string parser_version = "1";
  std::string sha256;
  std::string document_id;
  std::string version;
  std::string invoice_type;
  std::string template_code;
  std::string serial;
  std::string invoice_no;
  std::string issue_date;
  std::string currency;
  std::string exchange_rate;
  std::string payment_method;
  std::string provider_tax_code;
  std::string tax_authority_code;
  InvoiceParty seller;
  InvoiceParty buyer;
  std::vector<InvoiceLine> items;
  std::vector<InvoiceTaxSummary> tax_summaries;
  std::string subtotal;
  std::string tax_total;
  std::string discount_total;
  std::string grand_total;
  std::string amount_in_words;
  std::vector<InvoiceSignature> signatures;
  InvoiceValidation validation;
};

}  // namespace sokara::einvoice_xml
