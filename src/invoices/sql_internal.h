// The SQL shared by the invoice reads: the invoice column list of every list and page, and the company, direction
// and date filter they have in common. Private to the invoice register.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "db/rows.h"
#include "db/sqlite.h"
#include "invoices/records.h"

namespace sokara::invoices::detail {

// The thirty columns of a `HoaDon`, taken from `hoa_don` under the alias `alias` (empty: no alias); `raw_json` is the
// stored text when `with_raw_json`, else NULL (lists never carry it). `ngay_tao` is the creation time the portal gave
// the invoice, `ntao` of the stored raw JSON; a raw text that is not valid JSON gives NULL there, so one damaged row
// cannot fail every list that holds it. With CreationTime::absent `ngay_tao` is NULL, for readers that show no
// creation time and need not read every row's raw JSON for it.
enum class CreationTime { read, absent };
std::string invoice_columns(std::string_view alias, bool with_raw_json, CreationTime ngay_tao = CreationTime::read);

// A WHERE clause built from fixed SQL conditions, with the values for their parameters in order.
struct Filter {
  std::string sql;
  std::vector<db::SqlValue> values;

  // Adds "AND (condition)"; `condition_values` fill its parameters, in order.
  template <class... V>
  void add(std::string_view condition, V&&... condition_values) {
    add_condition(condition);
    (values.emplace_back(std::forward<V>(condition_values)), ...);
  }

 private:
  void add_condition(std::string_view condition);
};

// The company and the direction ("ca_hai" selects both; any other value must equal `chieu`, so an empty one matches
// nothing), on the columns of `alias`.
void add_company_and_direction(Filter& filter, std::string_view alias, const std::string& mst, const std::string& loai);

// Invoices of the window [tu_ngay, den_ngay] (dates compare as text) and invoices without a date.
void add_window_or_undated(Filter& filter, std::string_view alias, const std::string& tu_ngay,
                           const std::string& den_ngay);

// OFFSET of page `page` (1 or more) of `page_size` rows; past the largest integer it stays there.
int64_t page_offset(int64_t page, int64_t page_size);

// Runs a COUNT(*) query whose one column is named `n`.
Result<int64_t> count_rows(db::Connection& conn, const std::string& sql, const std::vector<db::SqlValue>& values);

// Runs a query with a run-time list of values and reads its rows as T.
template <class T>
Result<std::vector<T>> query_rows(db::Connection& conn, const std::string& sql,
                                  const std::vector<db::SqlValue>& values) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_list(values); !bound) return bound.err();
  return db::read_all<T>(*stmt);
}

// Runs a query over the invoice column list and reads its rows.
Result<std::vector<HoaDon>> invoice_rows(db::Connection& conn, const std::string& sql,
                                         const std::vector<db::SqlValue>& values);

// The order of every list and page: newest date first, then the latest stored; undated rows last.
inline constexpr std::string_view kNewestFirst = " ORDER BY ngay_hd DESC, id DESC";

}  // namespace sokara::invoices::detail
