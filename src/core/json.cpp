#include "core/json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/log.h"
#include "core/utf8.h"

namespace sokara {

namespace {

template <class J>
bool deeper_than(const J& value, std::size_t max_depth) {
  if (!value.is_structured()) return false;
  if (max_depth == 0) return true;
  for (const J& child : value) {
    if (deeper_than(child, max_depth - 1)) return true;
  }
  return false;
}

void log_too_deep(std::string_view what) {
  log_line("json", fmt::format("Giá trị JSON lồng sâu quá {} cấp, {} thành null", kMaxJsonWriteDepth, what));
}

template <class Int>
void append_integer(std::string& out, Int n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The compact writer: the same text as nlohmann's dump(-1) with invalid UTF-8 replaced, written straight into one
// string, its texts and numbers by the append_json_* pieces below. Numbers go through nlohmann's own formatting, so
// every digit is as it always was; texts that are valid UTF-8 are copied in runs between the few bytes that need
// escaping, and any other text is written by nlohmann.
template <class J>
class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  // False when the value nests deeper than kMaxJsonWriteDepth; what was written is then incomplete.
  bool value(const J& v, std::size_t depth) {
    switch (v.type()) {
      case nlohmann::json::value_t::object: {
        if (depth >= kMaxJsonWriteDepth) return false;
        const auto& members = v.template get_ref<const typename J::object_t&>();
        out_ += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
          if (!first) out_ += ',';
          first = false;
          append_json_text(out_, key);
          out_ += ':';
          if (!value(member, depth + 1)) return false;
        }
        out_ += '}';
        return true;
      }
      case nlohmann::json::value_t::array: {
        if (depth >= kMaxJsonWriteDepth) return false;
        const auto& elements = v.template get_ref<const typename J::array_t&>();
        out_ += '[';
        bool first = true;
        for (const J& element : elements) {
          if (!first) out_ += ',';
          first = false;
          if (!value(element, depth + 1)) return false;
        }
        out_ += ']';
        return true;
      }
      case nlohmann::json::value_t::string:
        append_json_text(out_, v.template get_ref<const std::string&>());
        return true;
      case nlohmann::json::value_t::boolean:
        out_ += v.template get<bool>() ? "true" : "false";
        return true;
      case nlohmann::json::value_t::number_integer:
        append_integer(out_, v.template get<std::int64_t>());
        return true;
      case nlohmann::json::value_t::number_unsigned:
        append_integer(out_, v.template get<std::uint64_t>());
        return true;
      case nlohmann::json::value_t::number_float:
        append_json_number(out_, v.template get<double>());
        return true;
      case nlohmann::json::value_t::null:
        out_ += "null";
        return true;
      default:  // binary and discarded values, which no reply holds, as nlohmann writes them
        out_ += v.dump(-1, ' ', false, J::error_handler_t::replace);
        return true;
    }
  }

 private:
  std::string& out_;
};

template <class J>
void append(std::string& out, const J& value) {
  const std::size_t start = out.size();
  if (!CompactWriter<J>(out).value(value, 0)) write_too_deep_as_null(out, start);
}

template <class J>
std::string write(const J& value) {
  std::string out;
  append(out, value);
  return out;
}

// The byte offset (from 0) where `text` opens its (max_depth + 1)-th nested array or object, or npos. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that afterwards).
std::size_t depth_exceeded_at(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string_view without_exception_tag(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    const std::size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return what;
}

}  // namespace

bool json_deeper_than(const Json& value, std::size_t max_depth) { return deeper_than(value, max_depth); }
bool json_deeper_than(const OrderedJson& value, std::size_t max_depth) { return deeper_than(value, max_depth); }

const std::string* json_text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::int64_t> json_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get_ref<const Json::number_unsigned_t&>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get_ref<const Json::number_integer_t&>();
  return std::nullopt;
}

void append_json_text(std::string& out, std::string_view s) {
  if (!is_valid_utf8(s)) {
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void append_json_integer(std::string& out, std::int64_t n) { append_integer(out, n); }

void append_json_integer(std::string& out, std::uint64_t n) { append_integer(out, n); }

void append_json_number(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  // A whole number of at most fifteen digits is written by nlohmann as its digits and ".0" (zero with its sign):
  // written here without the search for its shortest digits, which is most of the cost of amounts in đồng.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    if (x == 0) {
      out += std::signbit(x) ? "-0.0" : "0.0";
      return;
    }
    append_json_integer(out, static_cast<std::int64_t>(x));
    out += ".0";
    return;
  }
  char digits[64];
  const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, x);
  out.append(digits, static_cast<std::size_t>(end - digits));
}

bool append_json_at(std::string& out, const Json& value, std::size_t depth) {
  return CompactWriter<Json>(out).value(value, depth);
}

bool append_json_at(std::string& out, const OrderedJson& value, std::size_t depth) {
  return CompactWriter<OrderedJson>(out).value(value, depth);
}

void write_too_deep_as_null(std::string& out, std::size_t start) {
  out.resize(start);
  log_too_deep("ghi");
  out += "null";
}

std::string write_json(const Json& value) { return write(value); }

std::string write_json(const OrderedJson& value) { return write(value); }

void append_json(std::string& out, const Json& value) { append(out, value); }

void append_json(std::string& out, const OrderedJson& value) { append(out, value); }

std::string write_json_pretty(const Json& value) {
  if (deeper_than(value, kMaxJsonWriteDepth)) {
    log_too_deep("ghi");
    return "null";
  }
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

OrderedJson sorted_json(const Json& value) {
  if (deeper_than(value, kMaxJsonWriteDepth)) {
    log_too_deep("đổi thứ tự khóa");
    return nullptr;
  }
  // Json's objects iterate in key order, so a converted copy keeps that order.
  return OrderedJson(value);
}

namespace {

// Follows the parser's events and notes the path to the first key that one object holds twice.
class RepeatedKeyNote {
 public:
  explicit RepeatedKeyNote(std::vector<std::string>& path) : path_(path) {}

  void see(Json::parse_event_t event, const Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_.push_back(Level{true, {}, {}});
        break;
      case Json::parse_event_t::array_start:
        open_.push_back(Level{false, {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (open_.empty() || !open_.back().object) break;
        const std::string& key = parsed.get_ref<const std::string&>();
        Level& level = open_.back();
        if (!level.keys.insert(key).second && path_.empty()) {
          for (std::size_t i = 0; i + 1 < open_.size(); ++i)
            if (open_[i].object) path_.push_back(open_[i].key);
          path_.push_back(key);
        }
        level.key = key;
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
  }

 private:
  struct Level {
    bool object;
    std::unordered_set<std::string> keys;
    std::string key;  // the member being read
  };
  std::vector<std::string>& path_;
  std::vector<Level> open_;
};

}  // namespace

bool parse_json(std::string_view text, Json& out, std::string* error, const JsonReadOptions& options) {
  out = nullptr;
  if (options.fault) *options.fault = JsonFault::none;
  const auto fail = [&](JsonFault fault, std::string text) {
    if (options.fault) *options.fault = fault;
    if (error) *error = std::move(text);
    return false;
  };
  if (text.size() > options.max_bytes) {
    return fail(JsonFault::too_large,
                fmt::format("JSON quá lớn: {} byte, tối đa {} byte", text.size(), options.max_bytes));
  }
  // nlohmann's parser keeps its own stack, but every later copy, comparison and write of the value recurses once
  // per level: a deep text is refused before it becomes a value.
  if (const std::size_t at = depth_exceeded_at(text, options.max_depth); at != std::string_view::npos) {
    return fail(JsonFault::too_deep, fmt::format("JSON lồng sâu quá {} cấp (tại byte {})", options.max_depth, at + 1));
  }
  try {
    if (options.repeated_key_path) {
      options.repeated_key_path->clear();
      RepeatedKeyNote note(*options.repeated_key_path);
      Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        note.see(event, parsed);
        return options.on_event ? options.on_event(depth, event, parsed) : true;
      };
      out = Json::parse(text.begin(), text.end(), callback);
    } else {
      out = options.on_event ? Json::parse(text.begin(), text.end(), options.on_event)
                             : Json::parse(text.begin(), text.end());
    }
    return true;
  } catch (const std::exception& e) {
    out = nullptr;
    // The parser quotes what it last read, which can be most of the text.
    return fail(JsonFault::invalid, "JSON không hợp lệ: " + clip_utf8(without_exception_tag(e.what())));
  }
}

}  // namespace sokara
