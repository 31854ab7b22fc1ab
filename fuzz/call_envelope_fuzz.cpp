// A call as a page sends it: the envelope read by both front doors, then its arguments read against argument
// records of several shapes (nested records, lists, optional and defaulted fields, dates, tax codes, numbers).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "banking/records.h"
#include "books/records.h"
#include "front_door/call_envelope.h"
#include "records/fields.h"
#include "records/reader.h"

namespace {

using namespace sokara;

const std::vector<records::TypeShape>& shapes() {
  static const std::vector<records::TypeShape> all = {
      records::text(),
      records::tax_code(),
      records::integer(),
      records::u32(),
      records::number(),
      records::boolean(),
      records::date(),
      records::list_of(records::number()),
      records::json_value(),
      records::type_of<books::ChungTu>(),
      records::type_of<std::vector<books::ButToan>>(),
      records::type_of<banking::ImportSaoKeInput>(),
  };
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  front_door::CallEnvelope call = front_door::read_call_envelope(text);
  if (!call.error.empty()) return 0;
  // The dispatcher reads each declared key's value; here every value meets every shape.
  for (const auto& shape : shapes()) (void)records::read_value(call.args, shape);
  if (call.args.is_object()) {
    size_t members = 0;
    for (const auto& [key, value] : call.args.items()) {
      if (++members > 16) break;
      for (const auto& shape : shapes()) (void)records::read_value(value, shape);
    }
  }
  return 0;
}
