// Row mapping: a typed record (records/fields.h) read from the current row of a statement by column name, and whole
// queries read into lists of such records, so no module writes its own column loop.
#pragma once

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

// The DATETIME column `name` of the current row as record date-time text (YYYY-MM-DDTHH:MM:SS, a fraction only when
// not zero): stored text "YYYY-MM-DD HH:MM[:SS[.fraction]]" (a "T" in place of the blank and a final "Z" accepted)
// or an INTEGER of Unix seconds; none for NULL when `allow_null`. Other values fail the read with a text naming the
// column.
Result<std::optional<std::string>> read_datetime_column(const Statement& stmt, std::string_view name, bool allow_null);

// The DATE column `name` of the current row: a TEXT calendar date "YYYY-MM-DD", kept as it is; none for NULL when
// `allow_null`. Other values fail the read with a text naming the column.
Result<std::optional<std::string>> read_date_column(const Statement& stmt, std::string_view name, bool allow_null);

// The failure of a read that needs a row and found none.
inline constexpr const char* kRowNotFoundText = "Không tìm thấy bản ghi phù hợp trong dữ liệu";

namespace detail {

// A field declared with the type word date or datetime: read and checked by its column reader.
template <class M>
Status read_time_field(const Statement& stmt, std::string_view name, records::Kind kind, M& out) {
  static_assert(std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>,
                "a date or datetime field is a text member");
  auto v = kind == records::Kind::Date ? read_date_column(stmt, name, records::is_optional<M>::value)
                                       : read_datetime_column(stmt, name, records::is_optional<M>::value);
  if (!v) return v.err();
  if constexpr (records::is_optional<M>::value) {
    out = std::move(*v);
  } else {
    out = std::move(**v);
  }
  return {};
}

// One column by name into `out`, by the member's type: text needs TEXT, integers INTEGER, double INTEGER or REAL,
// bool an INTEGER (not 0 is true); NULL only for optional members.
template <class M>
Status read_column(const Statement& stmt, std::string_view name, M& out) {
  if constexpr (records::is_optional<M>::value) {
    using V = typename M::value_type;
    if constexpr (std::is_same_v<V, std::string>) {
      auto v = stmt.get_optional_text(name);
      if (!v) return v.err();
      out = std::move(*v);
    } else if constexpr (std::is_same_v<V, double>) {
      auto v = stmt.get_optional_double(name);
      if (!v) return v.err();
      out = *v;
    } else if constexpr (std::is_same_v<V, bool> || std::is_integral_v<V>) {
      auto v = stmt.get_optional_int64(name);
      if (!v) return v.err();
      if (*v) {
        out = static_cast<V>(std::is_same_v<V, bool> ? (**v != 0) : **v);
      } else {
        out.reset();
      }
    } else {
      static_assert(sizeof(V) == 0, "no column reading for this member type");
    }
  } else if constexpr (std::is_same_v<M, std::string>) {
    auto v = stmt.get_text(name);
    if (!v) return v.err();
    out = std::move(*v);
  } else if constexpr (std::is_same_v<M, double>) {
    auto v = stmt.get_double(name);
    if (!v) return v.err();
    out = *v;
  } else if constexpr (std::is_same_v<M, bool>) {
    auto v = stmt.get_int64(name);
    if (!v) return v.err();
    out = *v != 0;
  } else if constexpr (std::is_integral_v<M>) {
    auto v = stmt.get_int64(name);
    if (!v) return v.err();
    out = static_cast<M>(*v);
  } else {
    static_assert(sizeof(M) == 0, "no column reading for this member type");
  }
  return {};
}

// One field of a record: dates and date-times through their decoders, everything else by its member type.
template <class F, class M>
Status read_field(const Statement& stmt, const F& f, M& out) {
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>) {
    if (f.type.kind == records::Kind::DateTime || f.type.kind == records::Kind::Date) {
      return read_time_field(stmt, f.key, f.type.kind, out);
    }
  }
  return read_column(stmt, f.key, out);
}

}  // namespace detail

// The current row as the record T: each field from the column named like its key (fields declared date() checked
// as calendar dates, fields declared datetime() normalised to record date-time text). The first column that is missing,
// holds another storage type or does not decode fails the row with the database layer's text.
template <records::TypedRecord T>
Result<T> read_row(const Statement& stmt) {
  T out{};
  Status status;
  std::apply(
      [&](const auto&... f) { ((status = status ? detail::read_field(stmt, f, out.*(f.member)) : status), ...); },
      records::fields_of<T>());
  if (!status) return status.err();
  return out;
}

// Steps a prepared, bound statement to its end and reads every row as T.
template <records::TypedRecord T>
Result<std::vector<T>> read_all(Statement& stmt) {
  std::vector<T> rows;
  for (;;) {
    auto more = stmt.step();
    if (!more) return more.err();
    if (!*more) break;
    auto row = read_row<T>(stmt);
    if (!row) return row.err();
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Runs `sql` with `params` bound to ?1, ?2, ... and reads every row as T.
template <records::TypedRecord T, class... Params>
Result<std::vector<T>> query_all(Connection& conn, std::string_view sql, const Params&... params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_all(params...); !bound) return bound.err();
  return read_all<T>(*stmt);
}

// The same through the connection's kept statement for `sql` (Connection::prepare_cached): for a read that runs again
// and again on one connection, compiled once and reset once read.
template <records::TypedRecord T, class... Params>
Result<std::vector<T>> query_all_cached(Connection& conn, std::string_view sql, const Params&... params) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return stmt.err();
  auto rows = [&]() -> Result<std::vector<T>> {
    if (auto bound = (*stmt)->bind_all(params...); !bound) return bound.err();
    return read_all<T>(**stmt);
  }();
  (*stmt)->reset();
  return rows;
}

// Runs `sql` and reads its first row as T; none when there is no row.
template <records::TypedRecord T, class... Params>
Result<std::optional<T>> query_one(Connection& conn, std::string_view sql, const Params&... params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto bound = stmt->bind_all(params...); !bound) return bound.err();
  auto more = stmt->step();
  if (!more) return more.err();
  if (!*more) return std::optional<T>{};
  auto row = read_row<T>(*stmt);
  if (!row) return row.err();
  return std::optional<T>(std::move(*row));
}

// Runs `sql` and reads its first row as T; no row is the failure kRowNotFoundText.
template <records::TypedRecord T, class... Params>
Result<T> query_exactly_one(Connection& conn, std::string_view sql, const Params&... params) {
  auto row = query_one<T>(conn, sql, params...);
  if (!row) return row.err();
  if (!*row) return Err::not_found(kRowNotFoundText);
  return std::move(**row);
}

}  // namespace sokara::db
