/*
 * Reads one text member of a JSON object, trimmed of Unicode white space; anything else gives an
 * empty string.
 */
#include "reports/json_text.h"

#include "core/utf8.h"

namespace sokara::reports {

std::string doc_chuoi_json(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return {};
  return std::string(trim_unicode_space(it->get_ref<const std::string&>()));
}

}  // namespace sokara::reports
