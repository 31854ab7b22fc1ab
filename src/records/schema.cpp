#include "records/schema.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::records {

namespace {

TypeShape of(Kind kind) { return TypeShape{kind, nullptr, nullptr}; }

FieldShape make_field(std::string key, TypeShape type, Presence presence) {
  FieldShape f;
  f.key = std::move(key);
  f.type = std::move(type);
  f.presence = presence;
  return f;
}

}  // namespace

TypeShape text() { return of(Kind::Text); }
TypeShape name_text() { return TypeShape{Kind::Text, nullptr, nullptr, kNameChars}; }
TypeShape number_text() { return TypeShape{Kind::Text, nullptr, nullptr, kNumberChars}; }
TypeShape description_text() { return TypeShape{Kind::Text, nullptr, nullptr, kDescriptionChars}; }
TypeShape integer() { return of(Kind::Integer); }
TypeShape int32() { return of(Kind::Int32); }
TypeShape unsigned64() { return of(Kind::Unsigned); }
TypeShape u32() { return of(Kind::U32); }
TypeShape number() { return of(Kind::Number); }
TypeShape boolean() { return of(Kind::Bool); }
TypeShape date() { return of(Kind::Date); }
TypeShape date_text() { return of(Kind::DateText); }
TypeShape datetime() { return of(Kind::DateTime); }
TypeShape tax_code() { return of(Kind::TaxCode); }

bool is_tax_code_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"mst",         "mstCty",        "mst_cty",     "mstDoiTac",
                                               "mst_doi_tac", "mst_nguoi_ban", "mstNguoiBan", "mst_nguoi_mua",
                                               "mstNguoiMua", "ben_a_mst",     "ben_b_mst"};
  for (std::string_view k : kKeys) {
    if (k == key) return true;
  }
  return false;
}

std::optional<std::string> tax_code_problem(std::string_view text) {
  // Its start without white space, as chuan_hoa_mst keeps it: enough to judge its form and to show it.
  constexpr std::size_t kKept = 41;
  std::string compact;
  bool longer = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    if (c.valid && !is_unicode_space(c.value) && is_unicode_control_or_format(c.value)) {
      return fmt::format("mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+{:04X})",
                         static_cast<uint32_t>(c.value));
    }
    if (!c.valid || !is_unicode_space(c.value)) {
      if (compact.size() < kKept) {
        compact.append(text.substr(pos, c.length));
      } else {
        longer = true;
      }
    }
    pos += c.length;
  }
  if (compact.empty() || (!longer && is_tax_code_form(compact))) return std::nullopt;
  return fmt::format(
      "mã số thuế \"{}\" không hợp lệ: chỉ gồm tối đa 10 chữ số, có thể thêm dấu - và tối đa 3 chữ số của đơn vị "
      "phụ thuộc",
      clip_utf8(compact, 40));
}

bool is_tax_code_form(std::string_view compact) {
  const auto digits = [](std::string_view part, std::size_t most) {
    if (part.empty() || part.size() > most) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  const std::size_t hyphen = compact.find('-');
  if (hyphen == std::string_view::npos) return digits(compact, 10);
  return digits(compact.substr(0, hyphen), 10) && digits(compact.substr(hyphen + 1), 3);
}

TypeShape json_value() { return of(Kind::JsonValue); }
TypeShape json_object() { return of(Kind::JsonObject); }

TypeShape list_of(TypeShape element) {
  TypeShape t = of(Kind::List);
  t.element = std::make_shared<const TypeShape>(std::move(element));
  return t;
}

TypeShape record(std::shared_ptr<const RecordShape> decl) {
  TypeShape t = of(Kind::Record);
  t.record = std::move(decl);
  return t;
}

FieldShape required(std::string key, TypeShape type) {
  return make_field(std::move(key), std::move(type), Presence::Required);
}

FieldShape optional(std::string key, TypeShape type) {
  return make_field(std::move(key), std::move(type), Presence::Optional);
}

FieldShape with_default(std::string key, TypeShape type, Json value) {
  FieldShape f = make_field(std::move(key), std::move(type), Presence::Default);
  f.default_value = std::move(value);
  return f;
}

FieldShape also(FieldShape field, std::vector<std::string> keys) {
  field.other_keys = std::move(keys);
  return field;
}

}  // namespace sokara::records
