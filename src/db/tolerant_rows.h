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

// The value of column `index` into `out` when its storage kind fits the member's type; otherwise `out` becomes
// `fallback`, the member's value in a default-constructed record. Text is assigned in place, so a member that is
// read again and again keeps its storage.
template <class M>
void read_tolerant_column(const Statement& stmt, int index, M& out, const M& fallback) {
  const ColumnType kind = stmt.column_type(index);
  if constexpr (records::is_optional<M>::value) {
    using V = typename M::value_type;
    if constexpr (std::is_same_v<V, std::string>) {
      if (kind == ColumnType::text) {
        if (!out) out.emplace();
        out->assign(stmt.column_text_view(index));
        return;
      }
    } else if constexpr (std::is_same_v<V, double>) {
      if (kind == ColumnType::integer || kind == ColumnType::real) {
        out = stmt.column_double(index);
        return;
      }
    } else if constexpr (std::is_integral_v<V>) {
      if (kind == ColumnType::integer) {
        out = static_cast<V>(stmt.column_int64(index));
        return;
      }
    } else {
      static_assert(sizeof(M) == 0, "no tolerant reading for this member type");
    }
    if (kind == ColumnType::null) {
      out.reset();
      return;
    }
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (kind == ColumnType::text) {
      out.assign(stmt.column_text_view(index));
      return;
    }
  } else if constexpr (std::is_same_v<M, double>) {
    if (kind == ColumnType::integer || kind == ColumnType::real) {
      out = stmt.column_double(index);
      return;
    }
  } else if constexpr (std::is_same_v<M, bool>) {
    if (kind == ColumnType::integer) {
      out = stmt.column_int64(index) != 0;
      return;
    }
  } else if constexpr (std::is_integral_v<M>) {
    if (kind == ColumnType::integer) {
      out = static_cast<M>(stmt.column_int64(index));
      return;
    }
  } else {
    static_assert(sizeof(M) == 0, "no tolerant reading for this member type");
  }
  out = fallback;
}

}  // namespace detail

// Runs `sql` with `params` bound to ?1, ?2, ... and hands every row, read as T tolerantly (above), to `visit`, in
// order. The record handed over is one and the same, overwritten row by row, so a long read allocates nothing per
// row: `visit` copies what it keeps.
template <records::TypedRecord T, class Visit, class... Params>
Status for_each_tolerant(Connection& conn, std::string_view sql, Visit&& visit, const Params&... params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_all(params...); !bound) return bound.err();

  const auto& fields = records::fields_of<T>();
  constexpr size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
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

  const T defaults{};
  T row{};
  for (;;) {
    auto more = stmt->step();
    if (!more) return more.err();
    if (!*more) return {};
    std::apply(
        [&](const auto&... f) {
          size_t i = 0;
          (detail::read_tolerant_column(*stmt, columns[i++], row.*(f.member), defaults.*(f.member)), ...);
        },
        fields);
    visit(static_cast<const T&>(row));
  }
}

// Runs `sql` with `params` bound to ?1, ?2, ... and reads every row as T, tolerantly (above).
template <records::TypedRecord T, class... Params>
Result<std::vector<T>> query_all_tolerant(Connection& conn, std::string_view sql, const Params&... params) {
  std::vector<T> rows;
  if (auto st = for_each_tolerant<T>(
          conn, sql, [&](const T& row) { rows.push_back(row); }, params...);
      !st) {
    return st.err();
  }
  return rows;
}

}  // namespace sokara::db
