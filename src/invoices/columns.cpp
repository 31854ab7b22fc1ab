/*
 * Builds the SQL text of invoice SELECT lists, one projection at a time.
 */
#include "invoices/columns.h"

#include <fmt/format.h>

namespace sokara::invoices::detail {

void append_projection(std::string& out, std::string_view key, std::string_view sql, std::string_view prefix) {
  if (!out.empty()) out += ", ";
  if (sql.empty()) {
    out += prefix;
    out += key;
    if (prefix.empty()) return;
  } else {
    out += fmt::format(fmt::runtime(sql), prefix);
  }
  out += " AS ";
  out += key;
}

// Doubled braces survive this format: tong_tien gives typeof({0}tong_tien), and append_projection
// later fills {0} with the alias, such as "h.".
std::string total_of_numbers(std::string_view column) {
  return fmt::format("TOTAL(CASE WHEN typeof({{0}}{0}) IN ('integer', 'real') THEN {{0}}{0} END)", column);
}

}  // namespace sokara::invoices::detail
