#include "records/schema.h"

#include <utility>

namespace sokara::records {

namespace {

TypeSpec of(Kind kind) { return TypeSpec{kind, nullptr, nullptr}; }

FieldSpec make_field(std::string key, TypeSpec type, Presence presence) {
  FieldSpec f;
  f.key = std::move(key);
  f.type = std::move(type);
  f.presence = presence;
  return f;
}

}  // namespace

TypeSpec text() { return of(Kind::Text); }
TypeSpec integer() { return of(Kind::Integer); }
TypeSpec int32() { return of(Kind::Int32); }
TypeSpec unsigned64() { return of(Kind::Unsigned); }
TypeSpec u32() { return of(Kind::U32); }
TypeSpec number() { return of(Kind::Number); }
TypeSpec boolean() { return of(Kind::Bool); }
TypeSpec date() { return of(Kind::Date); }
TypeSpec datetime() { return of(Kind::DateTime); }
TypeSpec json_value() { return of(Kind::JsonValue); }
TypeSpec json_object() { return of(Kind::JsonObject); }

TypeSpec list_of(TypeSpec element) {
  TypeSpec t = of(Kind::List);
  t.element = std::make_shared<const TypeSpec>(std::move(element));
  return t;
}

TypeSpec record(std::shared_ptr<const RecordSpec> decl) {
  TypeSpec t = of(Kind::Record);
  t.record = std::move(decl);
  return t;
}

FieldSpec required(std::string key, TypeSpec type) {
  return make_field(std::move(key), std::move(type), Presence::Required);
}

FieldSpec optional(std::string key, TypeSpec type) {
  return make_field(std::move(key), std::move(type), Presence::Optional);
}

FieldSpec with_default(std::string key, TypeSpec type, Json value) {
  FieldSpec f = make_field(std::move(key), std::move(type), Presence::Default);
  f.default_value = std::move(value);
  return f;
}

FieldSpec also(FieldSpec field, std::vector<std::string> keys) {
  field.other_keys = std::move(keys);
  return field;
}

}  // namespace sokara::records
