// Request-address text shared by the two file services of this module.
#pragma once

#include <string>
#include <string_view>

namespace sokara::app_config {

// `uri` up to its first "?" or "#".
std::string_view without_query(std::string_view uri);

// "%XX" sequences turned into their bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace sokara::app_config
