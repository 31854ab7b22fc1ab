#include "front_door/call_envelope.h"

#include <algorithm>

namespace sokara::front_door {

namespace {

// Beyond this a JavaScript number no longer holds every integer, so the page could not match the reply.
constexpr int64_t kMaxExactId = int64_t{1} << 53;

std::optional<int64_t> read_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  int64_t id = 0;
  if (it->is_number_unsigned() || it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(kMaxExactId)) return std::nullopt;
    id = it->get<int64_t>();
  } else if (it->is_number_float()) {
    double d = it->get<double>();
    if (!(d >= 1 && d <= static_cast<double>(kMaxExactId)) || d != static_cast<double>(static_cast<int64_t>(d))) {
      return std::nullopt;
    }
    id = static_cast<int64_t>(d);
  } else {
    return std::nullopt;
  }
  if (id < 1 || id > kMaxExactId) return std::nullopt;
  return id;
}

// The deepest nesting of arrays and objects, counted without parsing (brackets inside strings do not count).
// Stops counting once `limit` is passed, so the answer is only exact up to limit + 1.
size_t nesting_depth(std::string_view text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

CallEnvelope malformed(const char* text) {
  CallEnvelope call;
  call.error = text;
  return call;
}

}  // namespace

CallEnvelope read_call_envelope(std::string_view text) {
  if (text.size() > kMaxEnvelopeBytes) return malformed(kEnvelopeTooLargeText);
  if (nesting_depth(text, kMaxEnvelopeDepth) > kMaxEnvelopeDepth) return malformed(kEnvelopeTooDeepText);
  Json parsed;
  if (!parse_json(text, parsed) || !parsed.is_object()) return malformed(kNotAnEnvelopeText);

  CallEnvelope call;
  call.id = read_id(parsed);
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    call.error = kMissingCommandText;
    return call;
  }
  call.cmd = std::move(cmd->get_ref<std::string&>());
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) call.args = std::move(*args);
  return call;
}

}  // namespace sokara::front_door
