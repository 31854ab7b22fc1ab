/*
 * Copies the trimmed text into a new string, so the result can outlive the JSON value.
 */
#include "core/json_text.h"

#include "core/utf8.h"

namespace sokara {

std::string doc_chuoi_json(const Json& value, std::string_view key) {
  const std::string* text = json_text_member(value, key);
  return text ? std::string(trim_unicode_space(*text)) : std::string();
}

}  // namespace sokara
