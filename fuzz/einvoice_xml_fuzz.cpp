// An e-invoice XML file: the streaming read, the signature and business checks, then both written forms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/invoice_render.h"
#include "records/record_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sokara::einvoice_xml;
  auto invoice = verify_invoice_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!invoice) return 0;
  (void)invoice_to_markdown(*invoice);
  (void)sokara::records::write_record_json(*invoice);
  return 0;
}
