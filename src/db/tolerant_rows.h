// Tolerant row mapping: a typed record read from each row of a query by column name, where a stored value of the
// wrong kind never fails the read but leaves its field as a default-constructed record has it.
//
// Reports that must answer even when some stored value is odd (a number kept as text, a text kept as a number) read
// their rows this way; the fallback of each field is the member's own initialiser, so a record says it once:
//
//   struct Row {
//     std::string trang_thai = "chua_khop";  // a value that is not text reads as "chua_khop"
//     std::optional<std::string> ngay;      // NULL and values that are not text read as none
//     double so_tien = 0;                    // INTEGER and REAL are read; anything else is 0
//     ...fields() as for records/fields.h...
//   };
//   auto rows = db::query_all_tolerant<Row>(conn, "SELECT ... FROM ... WHERE mst_cty = ?", mst);
//
// What is read: a text needs a TEXT value, a number an INTEGER or REAL value, an integer or bool an INTEGER value;
// an optional member is none for NULL. Only the statement itself can fail (SQL, binding, stepping), or a column
// named by a field that the query does not select (a fault of the caller's SQL).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"
#include "records/fields.h"

namespace sokara::db {

namespace detail {

// The value of column `index` into `out` when its storage kind fits the member's type; otherwise `out` is unchanged.
template <class M>
void read_tolerant_column(const Statement& stmt, int index, M& out) {
  const ColumnType kind = stmt.column_type(index);
  if constexpr (records::is_optional<M>::value) {
    if (kind == ColumnType::null) {
      out.reset();
      return;
    }
    typename M::value_type inner{};
    bool read = false;
    if constexpr (std::is_same_v<typename M::value_type, std::string>) {
      read = kind == ColumnType::text;
      if (read) inner = stmt.column_text(index);
    } else if constexpr (std::is_same_v<typename M::value_type, double>) {
      read = kind == ColumnType::integer || kind == ColumnType::real;
      if (read) inner = stmt.column_double(index);
    } else if constexpr (std::is_integral_v<typename M::value_type>) {
      read = kind == ColumnType::integer;
      if (read) inner = static_cast<typename M::value_type>(stmt.column_int64(index));
    } else {
      static_assert(sizeof(M) == 0, "no tolerant reading for this member type");
    }
    if (read) out = std::move(inner);
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (kind == ColumnType::text) out = stmt.column_text(index);
  } else if constexpr (std::is_same_v<M, double>) {
    if (kind == ColumnType::integer || kind == ColumnType::real) out = stmt.column_double(index);
  } else if constexpr (std::is_same_v<M, bool>) {
    if (kind == ColumnType::integer) out = stmt.column_int64(index) != 0;
  } else if constexpr (std::is_integral_v<M>) {
    if (kind == ColumnType::integer) out = static_cast<M>(stmt.column_int64(index));
  } else {
    static_assert(sizeof(M) == 0, "no tolerant reading for this member type");
  }
}

}  // namespace detail

// Runs `sql` with `params` bound to ?1, ?2, ... and reads every row as T, tolerantly (above).
template <records::TypedRecord T, class... Params>
Result<std::vector<T>> query_all_tolerant(Connection& conn, std::string_view sql, const Params&... params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_all(params...); !bound) return bound.err();

  const auto fields = T::fields();
  constexpr size_t kCount = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
  std::array<int, kCount> columns{};
  Status found;
  std::apply(
      [&](const auto&... f) {
        size_t i = 0;
        auto locate = [&](const char* key) {
          if (!found) return;
          auto index = stmt->column_index(key);
          if (!index) {
            found = index.err();
            return;
          }
          columns[i++] = *index;
        };
        (locate(f.key), ...);
      },
      fields);
  if (!found) return found.err();

  std::vector<T> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return more.err();
    if (!*more) break;
    T row{};
    std::apply(
        [&](const auto&... f) {
          size_t i = 0;
          (detail::read_tolerant_column(*stmt, columns[i++], row.*(f.member)), ...);
        },
        fields);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace sokara::db
