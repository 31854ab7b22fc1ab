// The JSON text of a typed value written straight from the value: exactly the bytes of
// write_json(to_record_json(value)), without building the tree and tearing it down again (a ledger of tens of
// thousands of rows would otherwise make a few heap blocks per row just to be written once).
//
// Texts and numbers are written by the compact writer's own pieces (core/json.h), plain records field by field in
// declaration order (omitted_when_none honoured), optionals and lists as they stand. The rare shapes are built as the
// tree to_record_json builds for them and that tree is written in place: free JSON values, sorted-key records
// (with or without other keys) and fields marked written_sorted. A value nested deeper than kMaxJsonWriteDepth is
// written as null, whole, and logged, as the compact writer does.
//
// One rule for replies: a success envelope that is only written out (what a command body returns to the glue) is
// made with api_ok_written, whose data goes as this text; one whose payload is read again (a test, a caller that
// looks into `data`) is made with api_ok_record, which keeps the tree.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/allocator.h"
#include "core/json.h"
#include "core/thread.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::records {

// A list of at least twice this many elements is written by a few threads side by side (one per this many, at most
// kMostListPieces), in units of at least kListUnitElements (at most kMostListUnits) that the threads take in turn,
// each unit by the same writer into a text of its own, then joined: the bytes are those written in one go.
inline constexpr std::size_t kListPieceElements = 8192;
inline constexpr std::size_t kMostListPieces = 4;
inline constexpr std::size_t kListUnitElements = 2048;
inline constexpr std::size_t kMostListUnits = 16;

namespace detail {

template <class T>
bool append_record_at(std::string& out, const T& value, std::size_t depth);

// `"key":` of each field of T, written once by the compact writer's text rule.
template <TypedRecord T>
const auto& written_keys_of() {
  static const auto keys = std::apply(
      [](const auto&... f) {
        return std::array<std::string, sizeof...(f)>{[&f] {
          std::string key;
          append_json_text(key, f.key);
          key += ':';
          return key;
        }()...};
      },
      fields_of<T>());
  return keys;
}

// The elements [first, last) of `list` at `depth`, each after a comma but the list's first; false when too deep.
template <class T>
bool append_elements_at(std::string& out, const std::vector<T>& list, std::size_t first, std::size_t last,
                        std::size_t depth) {
  for (std::size_t i = first; i < last; ++i) {
    if (i > 0) out += ',';
    if (!append_record_at(out, list[i], depth)) return false;
  }
  return true;
}

// The elements of `list` at `depth`, a long list in pieces side by side; false when too deep.
template <class T>
bool append_list_elements_at(std::string& out, const std::vector<T>& list, std::size_t depth) {
  const std::size_t pieces = std::min(kMostListPieces, list.size() / kListPieceElements);
  if (pieces < 2) return append_elements_at(out, list, 0, list.size(), depth);
  const std::size_t units = std::clamp(list.size() / kListUnitElements, pieces, kMostListUnits);
  std::vector<std::string> texts(units - 1);
  std::vector<char> written(units - 1, 0);
  bool ok = true;
  run_in_units("sokara-json", list.size(), pieces, units, [&](std::size_t k, std::size_t first, std::size_t last) {
    if (k == 0) {
      ok = append_elements_at(out, list, first, last, depth);
    } else {
      written[k - 1] = append_elements_at(texts[k - 1], list, first, last, depth);
    }
  });
  if (!ok) return false;
  std::size_t size = out.size();
  for (std::size_t k = 0; k + 1 < units; ++k) {
    if (!written[k]) return false;
    size += texts[k].size();
  }
  reserve_large(out, size + 1);
  for (const std::string& text : texts) out += text;
  return true;
}

// One field of a plain record at `depth` after the members before it (`first`: none yet); false when too deep.
template <class F, class M>
bool append_field_at(std::string& out, const F& f, const std::string& key, const M& member, std::size_t depth,
                     bool& first) {
  if (f.omit_none && holds_none(member)) return true;
  if (!first) out += ',';
  first = false;
  out += key;
  if (f.sorted_within) return append_json_at(out, member_json(f, member), depth + 1);
  return append_record_at(out, member, depth + 1);
}

// The plain record `value` at `depth`, its fields in declaration order; false when too deep.
template <TypedRecord T, std::size_t... I>
bool append_fields_at(std::string& out, const T& value, std::size_t depth, std::index_sequence<I...>) {
  [[maybe_unused]] const auto& fields = fields_of<T>();
  [[maybe_unused]] const auto& keys = written_keys_of<T>();
  [[maybe_unused]] bool first = true;
  out += '{';
  if (!(append_field_at(out, std::get<I>(fields), keys[I], value.*(std::get<I>(fields).member), depth, first) && ...)) {
    return false;
  }
  out += '}';
  return true;
}

// `value` as the member of an enclosing value at `depth` levels; false when a level would lie deeper than
// kMaxJsonWriteDepth (what was appended is then incomplete).
template <class T>
bool append_record_at(std::string& out, const T& value, std::size_t depth) {
  if constexpr (is_optional<T>::value) {
    if (!value) {
      out += "null";
      return true;
    }
    return append_record_at(out, *value, depth);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out += "null";
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    append_json_number(out, value);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    append_json_text(out, value);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
    return true;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    append_json_integer(out, static_cast<std::int64_t>(value));
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    append_json_integer(out, static_cast<std::uint64_t>(value));
    return true;
  } else if constexpr (std::is_same_v<T, OrderedJson>) {
    return append_json_at(out, value, depth);
  } else if constexpr (std::is_same_v<T, Json>) {
    // Json's objects already iterate in key order; only a value too deep to re-order takes sorted_json's null.
    if (json_deeper_than(value, kMaxJsonWriteDepth)) return append_json_at(out, sorted_json(value), depth);
    return append_json_at(out, value, depth);
  } else if constexpr (is_vector<T>::value) {
    if (depth >= kMaxJsonWriteDepth) return false;
    out += '[';
    if (!append_list_elements_at(out, value, depth + 1)) return false;
    out += ']';
    return true;
  } else if constexpr (TypedRecord<T> && !sorted_keys_of<T>()) {
    if (depth >= kMaxJsonWriteDepth) return false;
    constexpr std::size_t kFields = std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>())>>;
    return append_fields_at(out, value, depth, std::make_index_sequence<kFields>());
  } else if constexpr (TypedRecord<T>) {
    return append_json_at(out, to_record_json(value), depth);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this member type");
  }
}

}  // namespace detail

// Appends the JSON text of `value`: the bytes write_json(to_record_json(value)) gives. Never throws.
template <class T>
void append_record_json(std::string& out, const T& value) {
  const std::size_t start = out.size();
  if (!detail::append_record_at(out, value, 0)) write_too_deep_as_null(out, start);
}

// The JSON text of `value` (see append_record_json).
template <class T>
std::string write_record_json(const T& value) {
  std::string out;
  append_record_json(out, value);
  return out;
}

// A success envelope for a reply that is only written out: its data is the payload's text, written once now
// (ApiResponse::data_text), and `data` stays null. Written, it gives the bytes of api_ok_record(payload, message).
template <class T>
ApiReply<T> api_ok_written(const T& payload, std::optional<std::string> message = std::nullopt) {
  ApiReply<T> reply{api_ok(nullptr, std::move(message))};
  reply.data_text = write_record_json(payload);
  return reply;
}

}  // namespace sokara::records
