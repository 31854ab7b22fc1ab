// Result columns that read a stored value leniently, for the reports whose rows turn an unreadable value into a
// fixed fallback instead of failing: each function gives the SQL of one result column "expr AS name".
#pragma once

#include <string>
#include <string_view>

namespace sokara::book_reports {

// The value when it is stored as text, else the empty text.
inline std::string text_or_empty(std::string_view expr, std::string_view name) {
  return "CASE WHEN typeof(" + std::string(expr) + ") = 'text' THEN " + std::string(expr) + " ELSE '' END AS " +
         std::string(name);
}

// The value when it is stored as text, else NULL.
inline std::string text_or_null(std::string_view expr, std::string_view name) {
  return "CASE WHEN typeof(" + std::string(expr) + ") = 'text' THEN " + std::string(expr) + " END AS " +
         std::string(name);
}

// The value when it is stored as text, else the SQL literal `fallback` (such as "'214'").
inline std::string text_or(std::string_view expr, std::string_view fallback, std::string_view name) {
  return "CASE WHEN typeof(" + std::string(expr) + ") = 'text' THEN " + std::string(expr) + " ELSE " +
         std::string(fallback) + " END AS " + std::string(name);
}

// The value when it is stored as a number (integer or real), else 0.
inline std::string number_or_zero(std::string_view expr, std::string_view name) {
  return "CASE WHEN typeof(" + std::string(expr) + ") IN ('integer', 'real') THEN " + std::string(expr) +
         " ELSE 0 END AS " + std::string(name);
}

// The value when it is stored as an integer, else the integer `fallback`.
inline std::string integer_or(std::string_view expr, long long fallback, std::string_view name) {
  return "CASE WHEN typeof(" + std::string(expr) + ") = 'integer' THEN " + std::string(expr) + " ELSE " +
         std::to_string(fallback) + " END AS " + std::string(name);
}

}  // namespace sokara::book_reports
