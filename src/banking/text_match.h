// How the banking reports find an invoice in a bank description: plain substrings of lower-cased texts.
#pragma once

#include <string>
#include <string_view>

#include "core/unicode.h"

namespace sokara::banking {

// Whether `needle` occurs in `text` as a plain substring (no word boundary: "12" occurs in "1234"). An empty needle
// never occurs, so a missing invoice number or tax code matches no description.
inline bool occurs_in(std::string_view text, std::string_view needle) {
  return !needle.empty() && text.find(needle) != std::string_view::npos;
}

}  // namespace sokara::banking
