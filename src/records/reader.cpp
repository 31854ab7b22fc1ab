#include "records/reader.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/dates.h"
#include "core/decimal_text.h"
#include "core/utf8.h"

namespace sokara::records {

namespace {

// A value of the wrong shape, in the reader's fixed words for the developer: Failed inside the reader, so that an
// argument's refusal tells it from a reason worded for the user (InvalidInput); read_value gives both as
// InvalidInput.
Err mismatch(std::string text) { return Err::failed(std::move(text)); }
// A value the user typed that cannot be used, with its reason in Vietnamese.
Err invalid(std::string text) { return Err::invalid_input(std::move(text)); }

Err invalid_type(const Json& value, const TypeShape& type) {
  return mismatch(fmt::format("invalid type: {}, expected {}", describe_found(value), describe_wanted(type)));
}

// Shortest text that reads back to the same double, never in exponent form, with ".0" when it has no point.
std::string float_text(double value) {
  std::string out = plain_decimal(value);
  if (std::isfinite(value) && out.find('.') == std::string::npos) out += ".0";
  return out;
}

// A string as the rejection texts quote it: quote, backslash and control characters escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0 &&
                   static_cast<unsigned char>(s[i + 1]) >= 0x80) {
          // C1 control characters (U+0080..U+009F) are not printable either.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[++i]));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

struct IntRange {
  std::int64_t min;
  std::uint64_t max;
};

IntRange range_of(Kind kind) {
  switch (kind) {
    case Kind::Int32:
      return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case Kind::Unsigned:
      return {0, std::numeric_limits<std::uint64_t>::max()};
    case Kind::U32:
      return {0, std::numeric_limits<std::uint32_t>::max()};
    default:
      return {std::numeric_limits<std::int64_t>::min(),
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
  }
}

// Integers are checked against the range from the stored kind itself, so no conversion can wrap or throw.
Result<OrderedJson> read_integer(const Json& value, const TypeShape& type) {
  if (!value.is_number_integer()) return invalid_type(value, type);
  const IntRange range = range_of(type.kind);
  const bool is_signed = range.min < 0;
  auto out_of_range = [&](auto n) {
    return mismatch(fmt::format("invalid value: integer `{}`, expected {}", n, describe_wanted(type)));
  };
  if (value.is_number_unsigned()) {
    const auto u = value.get_ref<const Json::number_unsigned_t&>();
    if (u > range.max) return out_of_range(u);
    return is_signed ? OrderedJson(static_cast<std::int64_t>(u)) : OrderedJson(u);
  }
  const auto i = value.get_ref<const Json::number_integer_t&>();
  if (i < range.min || (i >= 0 && static_cast<std::uint64_t>(i) > range.max)) return out_of_range(i);
  return is_signed ? OrderedJson(i) : OrderedJson(static_cast<std::uint64_t>(i));
}

// How a value is read: `text_chars` bounds every text whose type has no bound of its own (0: none); with
// `trimmed_tax_codes`, a tax code is a command's: read without the white space around it (tax_code()).
struct Reading {
  std::size_t text_chars = 0;
  bool trimmed_tax_codes = false;
};

// Whether `text` holds a white-space character.
bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    if (c.valid && is_unicode_space(c.value)) return true;
    pos += c.length;
  }
  return false;
}

// A tax code: one of its forms, nothing hidden in it (tax_code_problem). A command's is read without the white space
// around it and refused with white space inside, unless it is exactly the code a company was stored under by an
// earlier build that kept white space (stored_with_white_space), which it names as stored.
Result<OrderedJson> read_tax_code(const Json& value, const TypeShape& type, const FieldShape* field,
                                  const Reading& how) {
  if (!value.is_string()) return invalid_type(value, type);
  const std::string& text = value.get_ref<const std::string&>();
  const std::string_view key = field ? std::string_view(field->key) : std::string_view();
  if (auto problem = tax_code_problem(text, key, type.earlier_forms)) return invalid(*problem);
  if (!how.trimmed_tax_codes || !has_white_space(text) || stored_with_white_space(text)) return OrderedJson(text);
  const std::string_view trimmed = trim_unicode_space(text);
  if (has_white_space(trimmed)) return invalid(spaced_tax_code_text(trimmed, key));
  return OrderedJson(std::string(trimmed));
}

Result<OrderedJson> read_in(const Json& value, const TypeShape& type, const FieldShape* field, const Reading& how);

// A date: a JSON string that is a calendar day "YYYY-MM-DD", at whatever depth it stands. Inside a record the
// refusal names the field (its elements too, for a list of dates).
Result<OrderedJson> read_date(const Json& value, const TypeShape& type, const FieldShape* field) {
  if (!value.is_string()) return invalid_type(value, type);
  const std::string& text = value.get_ref<const std::string&>();
  if (!is_iso_date(text)) return invalid(field ? invalid_date_text(text, field->key) : invalid_date_text(text));
  return OrderedJson(text);
}

// Why a bounded text is refused: it holds more characters than its type allows (or, for a type without a bound of
// its own, than `how` allows). Inside a record the refusal names the field; at the top the dispatcher's prefix names
// the argument.
std::optional<std::string> length_problem(const std::string& text, const TypeShape& type, const FieldShape* field,
                                          const Reading& how) {
  const std::size_t max_chars = type.max_chars != 0 ? type.max_chars : how.text_chars;
  if (max_chars == 0 || text.size() <= max_chars) return std::nullopt;
  if (utf8_first_chars(text, max_chars).size() == text.size()) return std::nullopt;
  return too_long_text(max_chars, field ? field->key : std::string());
}

Result<OrderedJson> read_list(const Json& value, const TypeShape& type, const FieldShape* field, const Reading& how) {
  if (!value.is_array()) return invalid_type(value, type);
  OrderedJson out = OrderedJson::array();
  for (const auto& element : value) {
    auto read = read_in(element, *type.element, field, how);
    if (!read) return read;
    out.push_back(std::move(*read));
  }
  return out;
}

// One field's value where it is present: null is "none" for an optional field, else read by the type.
Result<OrderedJson> read_field(const Json& value, const FieldShape& field, const Reading& how) {
  if (field.presence == Presence::Optional && value.is_null()) return OrderedJson(nullptr);
  return read_in(value, field.type, &field, how);
}

// What a field holds when it was not given: none, or its default read as its type so numbers come out as numbers.
OrderedJson absent_value(const FieldShape& field) {
  if (field.presence != Presence::Default) return nullptr;
  auto read = read_value(field.default_value, field.type);
  return read ? std::move(*read) : OrderedJson(field.default_value);
}

OrderedJson assemble(const RecordShape& decl, std::vector<std::optional<OrderedJson>>& got) {
  OrderedJson out = OrderedJson::object();
  for (size_t i = 0; i < decl.fields.size(); ++i) {
    const FieldShape& field = decl.fields[i];
    out[field.key] = got[i] ? std::move(*got[i]) : absent_value(field);
  }
  return out;
}

std::optional<size_t> field_index(const RecordShape& decl, const std::string& key) {
  for (size_t i = 0; i < decl.fields.size(); ++i) {
    const FieldShape& field = decl.fields[i];
    if (field.key == key) return i;
    for (const auto& other : field.other_keys)
      if (other == key) return i;
  }
  return std::nullopt;
}

// Json keeps object keys sorted by byte, so iterating it examines them in the order the rejection rules need.
Result<OrderedJson> read_record_object(const Json& value, const RecordShape& decl, const Reading& how) {
  std::vector<std::optional<OrderedJson>> got(decl.fields.size());
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto index = field_index(decl, it.key());
    if (!index) continue;
    const FieldShape& field = decl.fields[*index];
    if (got[*index]) return mismatch(fmt::format("duplicate field `{}`", field.key));
    auto read = read_field(*it, field, how);
    if (!read) return read;
    got[*index] = std::move(*read);
  }
  for (size_t i = 0; i < decl.fields.size(); ++i) {
    if (!got[i] && decl.fields[i].presence == Presence::Required)
      return mismatch(fmt::format("missing field `{}`", decl.fields[i].key));
  }
  return assemble(decl, got);
}

Result<OrderedJson> read_record_array(const Json& value, const RecordShape& decl, const Reading& how) {
  const size_t given = value.size();
  const size_t wanted = decl.fields.size();
  std::vector<std::optional<OrderedJson>> got(wanted);
  for (size_t i = 0; i < wanted && i < given; ++i) {
    auto read = read_field(value[i], decl.fields[i], how);
    if (!read) return read;
    got[i] = std::move(*read);
  }
  if (given > wanted) return mismatch(fmt::format("invalid length {}, expected fewer elements in array", given));
  for (size_t i = given; i < wanted; ++i) {
    const bool may_leave_off = decl.optional_tail > 0 && decl.fields[i].presence != Presence::Required;
    if (!may_leave_off) {
      return mismatch(fmt::format("invalid length {}, expected struct {} with {} element{}", i, decl.name, wanted,
                                  wanted == 1 ? "" : "s"));
    }
  }
  return assemble(decl, got);
}

Result<OrderedJson> read_record(const Json& value, const TypeShape& type, const Reading& how) {
  if (value.is_object()) return read_record_object(value, *type.record, how);
  if (value.is_array()) return read_record_array(value, *type.record, how);
  return invalid_type(value, type);
}

// `value` read as `type`, standing in `field` of a record (none at the top).
Result<OrderedJson> read_in(const Json& value, const TypeShape& type, const FieldShape* field, const Reading& how) {
  switch (type.kind) {
    case Kind::Date:
      return read_date(value, type, field);
    case Kind::Text:
    case Kind::DateText:
    case Kind::DateTime:
      if (!value.is_string()) return invalid_type(value, type);
      if (auto problem = length_problem(value.get_ref<const std::string&>(), type, field, how)) {
        return invalid(*problem);
      }
      return OrderedJson(value.get_ref<const std::string&>());
    case Kind::TaxCode:
      return read_tax_code(value, type, field, how);
    case Kind::PeriodKey:
      if (!value.is_string()) return invalid_type(value, type);
      if (!is_period_key(value.get_ref<const std::string&>())) {
        return invalid(invalid_period_text(value.get_ref<const std::string&>(), field ? field->key : std::string()));
      }
      return OrderedJson(value.get_ref<const std::string&>());
    case Kind::Integer:
    case Kind::Int32:
    case Kind::Unsigned:
    case Kind::U32:
      return read_integer(value, type);
    case Kind::Number:
      if (!value.is_number()) return invalid_type(value, type);
      return OrderedJson(value.get<double>());
    case Kind::Bool:
      if (!value.is_boolean()) return invalid_type(value, type);
      return OrderedJson(value.get<bool>());
    case Kind::List:
      return read_list(value, type, field, how);
    case Kind::Record:
      return read_record(value, type, how);
    case Kind::JsonValue:
    case Kind::JsonObject:
      return sorted_json(value);
  }
  return invalid_type(value, type);
}

}  // namespace

Result<OrderedJson> read_value(const Json& value, const TypeShape& type) {
  auto read = read_in(value, type, nullptr, {});
  if (!read) return Err::invalid_input(std::move(read).err().text);
  return read;
}

Result<OrderedJson> read_argument(const Json& value, const TypeShape& type) {
  return read_in(value, type, nullptr, Reading{.text_chars = kDescriptionChars, .trimmed_tax_codes = true});
}

std::string too_long_text(std::size_t max_chars, const std::string& key) {
  if (!key.empty()) return fmt::format("Trường `{}` dài hơn {} ký tự cho phép", key, max_chars);
  return fmt::format("văn bản dài hơn {} ký tự cho phép", max_chars);
}

// Only the start of a long text is repeated: it is shown to the user.
std::string invalid_date_text(const std::string& text) {
  return fmt::format("Ngày {} không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD", quoted(clip_utf8(text, 40)));
}

std::string invalid_date_text(const std::string& text, const std::string& key) {
  return fmt::format("Ngày {} của trường `{}` không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD",
                     quoted(clip_utf8(text, 40)), key);
}

std::string invalid_period_text(const std::string& text, const std::string& key) {
  const std::string of_field = key.empty() ? std::string() : fmt::format(" của trường `{}`", key);
  if (is_period_key_form(text)) {
    return fmt::format(
        "Kỳ {}{} nằm ngoài các năm sổ sách ghi nhận (từ {} đến {}): không chứng từ nào ghi vào kỳ đó nên không khóa "
        "kỳ này",
        quoted(text), of_field, kFirstBookYear, kLastBookYear);
  }
  return fmt::format("Kỳ {}{} không hợp lệ: cần tháng YYYY-MM, quý YYYY-Qn (n từ 1 đến 4) hoặc năm YYYY",
                     quoted(clip_utf8(text, 40)), of_field);
}

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string describe_wanted(const TypeShape& type) {
  switch (type.kind) {
    case Kind::Text:
    case Kind::Date:
    case Kind::DateText:
    case Kind::DateTime:
    case Kind::TaxCode:
    case Kind::PeriodKey:
      return "a string";
    case Kind::Integer:
      return "i64";
    case Kind::Int32:
      return "i32";
    case Kind::Unsigned:
      return "u64";
    case Kind::U32:
      return "u32";
    case Kind::Number:
      return "f64";
    case Kind::Bool:
      return "a boolean";
    case Kind::List:
      return "a sequence";
    case Kind::Record:
      return "struct " + (type.record ? type.record->name : std::string());
    case Kind::JsonValue:
    case Kind::JsonObject:
      break;
  }
  return "any valid JSON value";
}

}  // namespace sokara::records
