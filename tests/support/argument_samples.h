// Arguments for any declared command, made from its declaration: an ordinary value of each argument (what a page
// would send, every address on the loopback's closed port 9) and every place a text can stand in it, at any depth,
// for tests and benchmarks that flood each text argument of every command in turn.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/json.h"
#include "dispatch/command.h"
#include "records/schema.h"

namespace sokara::testing {

// An ordinary value of `type` under `key`.
inline Json sample_value(const records::TypeShape& type, const std::string& key) {
  using records::Kind;
  switch (type.kind) {
    case Kind::Text: {
      std::string lower = key;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.find("url") != std::string::npos || lower.find("webhook") != std::string::npos) {
        return "http://127.0.0.1:9/x";
      }
      // Values the bodies take, so that a call gets as far as it can into its work.
      if (lower == "question") return "Thuế GTGT hàng nhập khẩu tính thế nào?";
      if (lower == "chieu") return "mua_vao";
      if (lower == "tk_no") return "642";
      if (lower == "tk_co") return "111";
      if (lower.starts_with("tk_") || lower == "taikhoan" || lower == "so_tk") return "156";
      return "a";
    }
    case Kind::Date:
    case Kind::DateText:
      return "2025-01-15";
    case Kind::DateTime:
      return "2025-01-15T08:00:00";
    case Kind::TaxCode:
      return "0101234567";
    case Kind::PeriodKey:
      return "2025-01";
    case Kind::Integer:
    case Kind::Int32:
    case Kind::Unsigned:
    case Kind::U32:
      return 1;
    case Kind::Number:
      return 1.5;
    case Kind::Bool:
      return false;
    case Kind::List:
      return Json::array({sample_value(*type.element, key)});
    case Kind::Record: {
      Json out = Json::object();
      for (const auto& field : type.record->fields) out[field.key] = sample_value(field.type, field.key);
      return out;
    }
    case Kind::JsonValue:
    case Kind::JsonObject:
      return Json::object();
  }
  return nullptr;
}

// The ordinary arguments of `command`: every argument, optional ones too.
inline Json sample_arguments(const CommandEntry& command) {
  Json out = Json::object();
  for (const ArgShape& arg : command.args) out[arg.key] = sample_value(arg.type, arg.key);
  return out;
}

// A place in the arguments: the argument's key, then the keys and list positions below it.
using ArgumentPath = std::vector<std::string>;

// Every place of `command`'s arguments where a text stands, whatever its kind of text (plain, a day read by its
// command, a time, any JSON value), at every depth of records and lists (the first element of each list).
inline std::vector<ArgumentPath> text_places(const CommandEntry& command) {
  using records::Kind;
  std::vector<ArgumentPath> out;
  struct Walk {
    std::vector<ArgumentPath>& out;
    void operator()(const records::TypeShape& type, ArgumentPath at, int depth) const {
      if (depth > 8) return;
      switch (type.kind) {
        case Kind::Text:
        case Kind::DateText:
        case Kind::DateTime:
        case Kind::JsonValue:
        case Kind::JsonObject:
          out.push_back(std::move(at));
          return;
        case Kind::List:
          at.push_back("0");
          (*this)(*type.element, std::move(at), depth + 1);
          return;
        case Kind::Record:
          for (const auto& field : type.record->fields) {
            ArgumentPath below = at;
            below.push_back(field.key);
            (*this)(field.type, std::move(below), depth + 1);
          }
          return;
        default:
          return;
      }
    }
  };
  for (const ArgShape& arg : command.args) Walk{out}(arg.type, {arg.key}, 0);
  return out;
}

// The value at `path` of `arguments` (made by sample_arguments).
inline Json& value_at(Json& arguments, const ArgumentPath& path) {
  Json* here = &arguments;
  for (const std::string& part : path) here = here->is_array() ? &(*here)[std::stoul(part)] : &(*here)[part];
  return *here;
}

// "key.field.0.field", for messages.
inline std::string path_text(const ArgumentPath& path) {
  std::string out;
  for (const std::string& part : path) out += (out.empty() ? "" : ".") + part;
  return out;
}

}  // namespace sokara::testing
