// Typed records: a struct lists its fields once (JSON key, member, type word, presence), and that one list gives the
// record's declaration for the argument reader, fills the struct from a value the reader has checked, and writes the
// struct back as JSON in declaration order.
//
//   struct AiQueryParams {
//     std::string mst;
//     std::string question;
//     static constexpr const char* kRecordName = "AiQueryParams";
//     static auto fields() {
//       return std::make_tuple(records::field("mst", &AiQueryParams::mst),
//                              records::field("question", &AiQueryParams::question));
//     }
//   };
//
// The type word follows from the member's C++ type: std::string is text, int64_t integer, int32_t a 32-bit integer,
// uint64_t/uint32_t unsigned, double number, bool, std::vector<T> a list, a struct with `fields()` a nested record,
// Json/OrderedJson any JSON value; std::optional<T> makes the field optional. Dates and date-times are std::string
// with the type word given explicitly (`field("tu_ngay", &S::tu_ngay, date())`), and so are tax codes
// (`field("mst", &S::mst, tax_code())`): a type word means the same wherever the record stands, and no key name
// changes what a field is. `kOptionalTail` (optional static member) says how many trailing fields an array form may
// leave off.
//
// A payload that the contract writes as a free JSON object (keys in ascending byte order, some keys only present in
// some replies) is declared the same way with `static constexpr bool kSortedKeys = true;`; its fields marked
// `.omitted_when_none()` leave their key out when they hold none, instead of writing null; a field marked
// `.written_sorted()` writes the records inside it with sorted keys too. A key that some replies leave out and others
// write as null is a `std::optional<std::optional<T>>` marked `.omitted_when_none()`: the outer none leaves the key
// out, the inner none writes null. So the bytes stay those of the free object, and the front end still learns every
// key and its type.
//
// A reply relayed from an outside service (the backend's daily news, a document registration) is such a sorted-key
// record that also keeps what it does not declare: with a member `records::OtherKeys other_keys{}` named by
// `static constexpr auto kOtherKeys = &R::other_keys;`, read_relayed<R> fills each declared field whose value reads
// back as the same JSON and keeps every other key (undeclared, or holding a value of another type) as it came; the
// record is written with both in byte order of their keys. So the relayed bytes stay as they came while the front
// end learns the declared keys, each optional (`omitted_when_none`) since an outside reply may lack or mistype it.
//
// `ApiReply<T>` is the reply envelope whose `data` is a T: a command whose body returns it tells the front end's
// command map the type of `data` (declare.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "records/api_response.h"
#include "records/reader.h"
#include "records/schema.h"

namespace sokara::records {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

// An optional of an optional: a key that may be absent, and null when present.
template <class T>
struct is_nested_optional : std::false_type {};
template <class T>
struct is_nested_optional<std::optional<std::optional<T>>> : std::true_type {};

// A struct that declares its fields.
template <class T>
concept TypedRecord = requires {
  T::fields();
};

// One field of the struct S: its key, where it lives, its type word, its presence and further accepted keys.
template <class S, class M>
struct Field {
  const char* key;
  M S::*member;
  TypeShape type;
  Presence presence;
  Json default_value;
  std::vector<std::string> other_keys;
  bool omit_none = false;
  bool sorted_within = false;
  bool null_when_present = false;  // an optional of an optional: a key that is there may hold null

  // A missing key gives `value` (the member is then not optional).
  Field defaults(Json value) const {
    Field f = *this;
    f.presence = Presence::Default;
    f.default_value = std::move(value);
    return f;
  }
  // The field is also found under the names `keys` in the object form.
  Field also(std::vector<std::string> keys) const {
    Field f = *this;
    f.other_keys = std::move(keys);
    return f;
  }
  // Written: a member that holds none leaves its key out (a free object's key that only some replies carry).
  Field omitted_when_none() const {
    static_assert(is_optional<M>::value, "only an optional member can be left out");
    Field f = *this;
    f.omit_none = true;
    return f;
  }
  // Written: the nested value's objects keep their keys in ascending byte order at every depth (a free object that
  // holds records).
  Field written_sorted() const {
    Field f = *this;
    f.sorted_within = true;
    return f;
  }
};

// The keys of a relayed object that its record does not take, as they came (see read_relayed).
struct OtherKeys {
  Json members = Json::object();
};

template <class T>
TypeShape type_of();

// The field list of T, built once: fields() is a pure declaration, and rebuilding it for every row or value would
// cost more than the reading itself.
template <TypedRecord T>
const auto& fields_of() {
  static const auto decl = T::fields();
  return decl;
}

template <TypedRecord R>
std::shared_ptr<const RecordShape> record_shape();

namespace detail {

template <class T>
TypeShape plain_type_of() {
  if constexpr (is_optional<T>::value) {
    return plain_type_of<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text();
  } else if constexpr (std::is_same_v<T, bool>) {
    return boolean();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return integer();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return int32();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return unsigned64();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return u32();
  } else if constexpr (std::is_same_v<T, double>) {
    return number();
  } else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, OrderedJson>) {
    return json_value();
  } else if constexpr (is_vector<T>::value) {
    return list_of(type_of<typename T::value_type>());
  } else if constexpr (TypedRecord<T>) {
    return record(record_shape<T>());
  } else {
    static_assert(sizeof(T) == 0, "no type word for this member type");
  }
}

template <class T>
constexpr size_t optional_tail_of() {
  if constexpr (requires { T::kOptionalTail; }) {
    return T::kOptionalTail;
  } else {
    return 0;
  }
}

template <class T>
constexpr bool sorted_keys_of() {
  if constexpr (requires { T::kSortedKeys; }) {
    return T::kSortedKeys;
  } else {
    return false;
  }
}

template <class T>
constexpr bool keeps_other_keys() {
  if constexpr (requires { T::kOtherKeys; }) {
    return true;
  } else {
    return false;
  }
}

template <class T>
bool holds_none(const T& value) {
  if constexpr (is_optional<T>::value) {
    return !value.has_value();
  } else {
    return false;
  }
}

}  // namespace detail

template <class T>
OrderedJson to_record_json(const T& value);

namespace detail {

// The JSON form of one field's member, as the field asks it written.
template <class F, class M>
OrderedJson member_json(const F& f, const M& member) {
  if (f.sorted_within) return sorted_json(Json(to_record_json(member)));
  return to_record_json(member);
}

}  // namespace detail

// The type word of a C++ member type (optional<T> gives the word of T).
template <class T>
TypeShape type_of() {
  if constexpr (is_optional<T>::value) {
    return detail::plain_type_of<typename T::value_type>();
  } else {
    return detail::plain_type_of<T>();
  }
}

// A field whose type word follows from the member's type; optional members are optional, others required.
template <class S, class M>
Field<S, M> field(const char* key, M S::*member) {
  const Presence presence = is_optional<M>::value ? Presence::Optional : Presence::Required;
  Field<S, M> f{key, member, type_of<M>(), presence, nullptr, {}};
  f.null_when_present = is_nested_optional<M>::value;
  return f;
}

// A field with an explicit type word (date, date_text, datetime, tax_code, json_object, or a list of one) for a
// member of a fitting C++ type.
template <class S, class M>
Field<S, M> field(const char* key, M S::*member, TypeShape type) {
  Field<S, M> f = field(key, member);
  f.type = std::move(type);
  return f;
}

// The declaration of the record R, built once from R::fields() and R::kRecordName.
template <TypedRecord R>
std::shared_ptr<const RecordShape> record_shape() {
  static const std::shared_ptr<const RecordShape> decl = [] {
    RecordShape shape;
    shape.name = R::kRecordName;
    shape.optional_tail = detail::optional_tail_of<R>();
    shape.sorted_keys = detail::sorted_keys_of<R>();
    std::apply(
        [&shape](const auto&... f) {
          (shape.fields.push_back(
               FieldShape{f.key, f.type, f.presence, f.default_value, f.other_keys, f.omit_none, f.null_when_present}),
           ...);
        },
        R::fields());
    return std::make_shared<const RecordShape>(std::move(shape));
  }();
  return decl;
}

// Fills `out` from a value that records::read_value has already checked against type_of<T>() (so every conversion
// holds). Absent optional values are null there and become none.
template <class T>
void from_checked(const OrderedJson& value, T& out) {
  if constexpr (is_optional<T>::value) {
    if (value.is_null()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      from_checked(value, inner);
      out = std::move(inner);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T>) {
    out = value.get<T>();
  } else if constexpr (std::is_same_v<T, OrderedJson>) {
    out = value;
  } else if constexpr (std::is_same_v<T, Json>) {
    out = Json(value);
  } else if constexpr (is_vector<T>::value) {
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) {
      typename T::value_type item{};
      from_checked(element, item);
      out.push_back(std::move(item));
    }
  } else if constexpr (TypedRecord<T>) {
    std::apply(
        [&](const auto&... f) {
          ((value.contains(f.key) ? from_checked(value[f.key], out.*(f.member)) : void()), ...);
        },
        fields_of<T>());
  } else {
    static_assert(sizeof(T) == 0, "no reading for this member type");
  }
}

// Reads a typed value from JSON that came from outside (a sidecar's reply, a stored text) with the one reader's rules
// and its exact texts ("missing field `items`", "invalid type: null, expected i64", ...).
template <class T>
Result<T> read_typed(const Json& value) {
  auto checked = read_value(value, type_of<T>());
  if (!checked) return checked.err();
  T out{};
  from_checked(*checked, out);
  return out;
}

// The JSON form of a value: records as objects in declaration order with every field (none as null; sorted-key
// records in byte order of their keys, fields marked omitted_when_none left out when none), numbers of type double
// as floating point (1500000.0; non-finite as null), free JSON values with sorted keys. A reply that is only written
// out takes the same bytes without the tree (records/record_text.h).
template <class T>
OrderedJson to_record_json(const T& value) {
  if constexpr (is_optional<T>::value) {
    return value ? to_record_json(*value) : OrderedJson(nullptr);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return OrderedJson(nullptr);
  } else if constexpr (std::is_same_v<T, double>) {
    return number_field(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_integral_v<T>) {
    return OrderedJson(value);
  } else if constexpr (std::is_same_v<T, OrderedJson>) {
    return value;
  } else if constexpr (std::is_same_v<T, Json>) {
    return sorted_json(value);
  } else if constexpr (is_vector<T>::value) {
    OrderedJson out = OrderedJson::array();
    auto& elements = out.get_ref<OrderedJson::array_t&>();
    elements.reserve(value.size());
    for (const auto& element : value) elements.push_back(to_record_json(element));
    return out;
  } else if constexpr (TypedRecord<T> && detail::sorted_keys_of<T>()) {
    std::vector<std::pair<std::string_view, OrderedJson>> members;
    members.reserve(std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>())>>);
    std::apply(
        [&](const auto&... f) {
          ((f.omit_none && detail::holds_none(value.*(f.member))
                ? void()
                : void(members.emplace_back(f.key, detail::member_json(f, value.*(f.member))))),
           ...);
        },
        fields_of<T>());
    if constexpr (detail::keeps_other_keys<T>()) {
      // A key the record holds a value for is written from the record; the others as they came.
      for (const auto& item : (value.*(T::kOtherKeys)).members.items()) {
        const std::string& key = item.key();
        const bool declared =
            std::any_of(members.begin(), members.end(), [&key](const auto& m) { return m.first == key; });
        if (!declared) members.emplace_back(key, sorted_json(item.value()));
      }
    }
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    OrderedJson out = OrderedJson::object();
    // Keys are declared once each, so members go in without a lookup.
    auto& in_order = out.get_ref<OrderedJson::object_t&>();
    in_order.reserve(members.size());
    for (auto& [key, member] : members) in_order.emplace_back(std::string(key), std::move(member));
    return out;
  } else if constexpr (TypedRecord<T>) {
    OrderedJson out = OrderedJson::object();
    auto& members = out.get_ref<OrderedJson::object_t&>();
    members.reserve(std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>())>>);
    std::apply(
        [&](const auto&... f) {
          ((f.omit_none && detail::holds_none(value.*(f.member))
                ? void()
                : void(members.emplace_back(f.key, detail::member_json(f, value.*(f.member))))),
           ...);
        },
        fields_of<T>());
    return out;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this member type");
  }
}

template <TypedRecord T>
T read_relayed(const Json& object);

namespace detail {

// The value of type T that `value` holds as it is, none when it holds another kind (no conversion: an integer is
// not a float, null is not an absent key).
template <class T>
std::optional<T> relayed_value(const Json& value) {
  if constexpr (is_optional<T>::value) {
    // An optional of an optional is a key that is there: its inner optional takes null as none.
    if (value.is_null() && !is_optional<typename T::value_type>::value) {
      std::optional<T> none_inside;
      none_inside.emplace();
      return none_inside;
    }
    auto inner = relayed_value<typename T::value_type>(value);
    if (!inner) return std::nullopt;
    return T{std::move(*inner)};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (!value.is_number_float()) return std::nullopt;
    return value.get<double>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
      return static_cast<T>(n);
    }
    const auto n = value.get<std::int64_t>();
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return std::nullopt;
    }
    return static_cast<T>(n);
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, OrderedJson>) {
    return sorted_json(value);
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return std::nullopt;
    T out;
    out.reserve(value.size());
    for (const auto& element : value) {
      auto item = relayed_value<typename T::value_type>(element);
      if (!item) return std::nullopt;
      out.push_back(std::move(*item));
    }
    return out;
  } else if constexpr (TypedRecord<T> && keeps_other_keys<T>()) {
    if (!value.is_object()) return std::nullopt;
    return read_relayed<T>(value);
  } else if constexpr (TypedRecord<T>) {
    auto read = read_typed<T>(value);
    if (!read) return std::nullopt;
    return std::move(*read);
  } else {
    static_assert(sizeof(T) == 0, "no relayed reading for this member type");
  }
}

}  // namespace detail

// The record R (a sorted-key record with kOtherKeys) from an outside object: a declared field takes the key's value
// when it holds its type and writes back exactly as it came; every other key of `object` (and every key when it is
// no object) stays in the other keys. Never fails; writing the result gives the object's own bytes.
template <TypedRecord T>
T read_relayed(const Json& object) {
  static_assert(detail::sorted_keys_of<T>() && detail::keeps_other_keys<T>(),
                "a relayed record is written with sorted keys and keeps its other keys");
  T out{};
  auto& others = (out.*(T::kOtherKeys)).members;
  if (!object.is_object()) return out;
  others = object;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using M = std::remove_cvref_t<decltype(out.*(f.member))>;
              static_assert(is_optional<M>::value, "a relayed field may be missing: declare it optional");
              auto it = object.find(f.key);
              if (it == object.end()) return;
              auto taken = detail::relayed_value<M>(*it);
              if (!taken || (f.omit_none && detail::holds_none(*taken))) return;
              if (write_json(detail::member_json(f, *taken)) != write_json(*it)) return;
              out.*(f.member) = std::move(*taken);
              others.erase(f.key);
            }(),
            ...);
      },
      fields_of<T>());
  return out;
}

// The reply envelope whose `data` holds a T: the same JSON as any ApiResponse (it is one), and the payload type is
// known to the declaration of the command that returns it.
template <class T>
struct ApiReply : ApiResponse {
  using Payload = T;
  static ApiReply ok(const T& payload, std::optional<std::string> message = std::nullopt) {
    return ApiReply{api_ok(to_record_json(payload), std::move(message))};
  }
  // The failure reply for this payload type: success false, data null, the error's text as error, and its kind.
  static ApiReply failure(const Err& error) { return ApiReply{api_error(error)}; }
};

// A success envelope whose payload is a typed value (a record, a list of records, a text, ...).
template <class T>
ApiReply<T> api_ok_record(const T& payload, std::optional<std::string> message = std::nullopt) {
  return ApiReply<T>::ok(payload, std::move(message));
}

}  // namespace sokara::records
