// The records of one e-invoice read from its XML file: header, parties, goods lines, tax-rate summaries, totals,
// every signature found and the outcome of the checks. Every value is the text the file holds (empty when absent).
// Each record writes its keys in ascending byte order.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "records/fields.h"

namespace sokara::einvoice_xml {

// Plain value records that hold one invoice: ParsedInvoice is the root and owns the parties, goods
// lines, tax summaries, signatures and validation outcome by value. Amounts, dates and rates stay
// as text, so code that needs a number converts it where it is used, as line_nature and
// invoice_to_markdown do. Each record's fields() pairs a written key with a member pointer, and
// the root's tuple names the nested records, which have a fields() of their own. Members are
// declared in reading order while the tuples follow key order, so a new member needs its own entry
// at its sorted place.
struct InvoiceParty {
  std::string name;
  std::string tax_code;
  std::string address;
  static constexpr const char* kRecordName = "InvoiceParty";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = InvoiceParty;
    // Key and member are matched by hand. All three members are strings, so a swapped pair would
    // still compile and put a value under the wrong key.
    return std::make_tuple(field("address", &R::address), field("name", &R::name), field("tax_code", &R::tax_code));
  }
};

struct InvoiceLine {
  // Kept as text and read as a number by line_nature: 3 makes the line a trade discount, 4 a note,
  // and anything else, empty or unreadable text included, goods.
  std::string nature;
  std::string line_no;
  std::string code;
  std::string name;
  std::string unit;
  std::string quantity;
  std::string unit_price;
  std::string discount_rate;
  std::string discount_amount;
  // Unsigned or signed as the file has it, so totals go through signed_line_amount. With goods of
  // "1000000" and a trade discount of "100000", adding the raw texts gives 1100000, while the
  // signed amounts give 900000.
  std::string amount;
  std::string tax_rate;
  static constexpr const char* kRecordName = "InvoiceLine";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = InvoiceLine;
    return std::make_tuple(field("amount", &R::amount), field("code", &R::code),
                           field("discount_amount", &R::discount_amount), field("discount_rate", &R::discount_rate),
                           field("line_no", &R::line_no), field("name", &R::name), field("nature", &R::nature),
                           field("quantity", &R::quantity), field("tax_rate", &R::tax_rate), field("unit", &R::unit),
                           field("unit_price", &R::unit_price));
  }
};

struct InvoiceTaxSummary {
  std::string tax_rate;
  std::string taxable_amount;
  std::string tax_amount;
  static constexpr const char* kRecordName = "InvoiceTaxSummary";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = InvoiceTaxSummary;
    // Underscore sorts before letters in byte order, so "tax_rate" comes before "taxable_amount".
    return std::make_tuple(field("tax_amount", &R::tax_amount), field("tax_rate", &R::tax_rate),
                           field("taxable_amount", &R::taxable_amount));
  }
};

struct InvoiceSignature {
  std::string role = "unknown";  // "seller", "tax_authority", "buyer" or "unknown"
  std::string subject;
  std::string signing_time;
  std::string signature_algorithm;
  std::vector<std::string> digest_algorithms;
  std::vector<std::string> reference_uris;
  bool certificate_present = false;
  // Both statuses start as "not_verified", so a signature that no check has reached does not read
  // as verified.
  std::string mathematical_status = "not_verified";
  std::string trust_status = "not_verified";
  std::vector<std::string> warnings;
  // Not written out: the subject of the certificate that the verification used (xml_signature.h), when it read one;
  // the party checks go by it rather than by the unsigned `subject` text.
  std::string certificate_subject;
  static constexpr const char* kRecordName = "InvoiceSignature";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = InvoiceSignature;
    // certificate_subject is left out of this tuple on purpose; adding it would change the written
    // record.
    return std::make_tuple(
        field("certificate_present", &R::certificate_present), field("digest_algorithms", &R::digest_algorithms),
        field("mathematical_status", &R::mathematical_status), field("reference_uris", &R::reference_uris),
        field("role", &R::role), field("signature_algorithm", &R::signature_algorithm),
        field("signing_time", &R::signing_time), field("subject", &R::subject), field("trust_status", &R::trust_status),
        field("warnings", &R::warnings));
  }
};

struct InvoiceValidation {
  // The two flags start opposite: structure counts as valid until something clears it, while
  // business validity has to be set explicitly.
  bool structurally_valid = true;
  bool business_valid = false;
  std::string schema_status = "not_checked";
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  static constexpr const char* kRecordName = "InvoiceValidation";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = InvoiceValidation;
    return std::make_tuple(field("business_valid", &R::business_valid), field("errors", &R::errors),
                           field("schema_status", &R::schema_status),
                           field("structurally_valid", &R::structurally_valid), field("warnings", &R::warnings));
  }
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
  // invoice_to_markdown takes empty, "VND" or "vnd" as đồng and shows whole amounts; any other
  // text, even "Vnd", keeps the decimals.
  std::string currency;
  std::string exchange_rate;
  std::string payment_method;
  std::string provider_tax_code;
  std::string tax_authority_code;
  InvoiceParty seller;
  InvoiceParty buyer;
  // Order matters: invoice_to_markdown writes one table row per element in this sequence and does
  // not sort by line_no.
  std::vector<InvoiceLine> items;
  std::vector<InvoiceTaxSummary> tax_summaries;
  std::string subtotal;
  std::string tax_total;
  std::string discount_total;
  std::string grand_total;
  std::string amount_in_words;
  std::vector<InvoiceSignature> signatures;
  InvoiceValidation validation;
  static constexpr const char* kRecordName = "ParsedInvoice";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using R = ParsedInvoice;
    // Keys that share a prefix are ordered by the first differing byte: "serial" precedes
    // "sha256", and "validation" precedes "version".
    return std::make_tuple(
        field("amount_in_words", &R::amount_in_words), field("buyer", &R::buyer), field("currency", &R::currency),
        field("discount_total", &R::discount_total), field("document_id", &R::document_id),
        field("exchange_rate", &R::exchange_rate), field("grand_total", &R::grand_total),
        field("invoice_no", &R::invoice_no), field("invoice_type", &R::invoice_type),
        field("issue_date", &R::issue_date), field("items", &R::items), field("parser_version", &R::parser_version),
        field("payment_method", &R::payment_method), field("provider_tax_code", &R::provider_tax_code),
        field("seller", &R::seller), field("serial", &R::serial), field("sha256", &R::sha256),
        field("signatures", &R::signatures), field("subtotal", &R::subtotal),
        field("tax_authority_code", &R::tax_authority_code), field("tax_summaries", &R::tax_summaries),
        field("tax_total", &R::tax_total), field("template_code", &R::template_code),
        field("validation", &R::validation), field("version", &R::version));
  }
};

}  // namespace sokara::einvoice_xml
