// Fields of a record declaration built by hand, for tests that hold a reader or a check to shapes of their own
// rather than to a C++ record's (records/fields.h builds those from the record itself).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "records/schema.h"

namespace sokara::testing {

// A field that must be there.
inline records::FieldShape required(std::string key, records::TypeShape type) {
  return records::FieldShape{std::move(key), std::move(type), records::Presence::Required, {}, {}, false, false};
}

// A field that may be missing or null.
inline records::FieldShape optional(std::string key, records::TypeShape type) {
  return records::FieldShape{std::move(key), std::move(type), records::Presence::Optional, {}, {}, false, false};
}

// A field that takes `value` when it is missing.
inline records::FieldShape with_default(std::string key, records::TypeShape type, Json value) {
  return records::FieldShape{std::move(key), std::move(type), records::Presence::Default, std::move(value), {}, false,
                             false};
}

// The same field, also found under the further key names `keys` in the object form.
inline records::FieldShape also(records::FieldShape field, std::vector<std::string> keys) {
  field.other_keys = std::move(keys);
  return field;
}

}  // namespace sokara::testing
