// Readable, stable names for parameterised test cases built from a case's own text: letters and digits are kept and
// "@" reads "at", every other run of characters becomes one "_", so CTest lists the same names on every build.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace sokara::testing {

inline std::string case_name(std::string_view text) {
  std::string out;
  bool gap = false;
  for (unsigned char c : text) {
    if (c == '@') {
      out += out.empty() ? "at" : "_at";
      gap = true;
    } else if (std::isalnum(c)) {
      if (gap && !out.empty()) out += '_';
      out += static_cast<char>(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return out.empty() ? "Empty" : out;
}

}  // namespace sokara::testing
