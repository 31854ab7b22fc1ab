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

CallEnvelope malformed(const char* text) {
  CallEnvelope call;
  call.error = text;
  return call;
}

}  // namespace

CallEnvelope read_call_envelope(std::string_view text) {
  Json parsed;
  JsonFault fault = JsonFault::none;
  std::vector<std::string> repeated;
  if (!parse_json(text, parsed, nullptr,
                  {.max_depth = kMaxEnvelopeDepth,
                   .max_bytes = kMaxEnvelopeBytes,
                   .fault = &fault,
                   .repeated_key_path = &repeated})) {
    if (fault == JsonFault::too_large) return malformed(kEnvelopeTooLargeText);
    if (fault == JsonFault::too_deep) return malformed(kEnvelopeTooDeepText);
    return malformed(kNotAnEnvelopeText);
  }
  if (!parsed.is_object()) return malformed(kNotAnEnvelopeText);
  // {"cmd": "a", "cmd": "b"}: which call was meant cannot be told.
  if (repeated.size() == 1) return malformed(kNotAnEnvelopeText);

  CallEnvelope call;
  call.id = read_id(parsed);
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    call.error = kMissingCommandText;
    return call;
  }
  call.cmd = std::move(cmd->get_ref<std::string&>());
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) call.args = std::move(*args);
  if (repeated.size() >= 2 && repeated[0] == "args" && call.args.is_object()) {
    call.repeated_arg = repeated[1];
    call.repeated_member = repeated.back();
  }
  return call;
}

}  // namespace sokara::front_door
