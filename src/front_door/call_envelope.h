// One reading of a front-end call for both front doors (the window channel and the bridge): the JSON envelope
// {"id", "cmd", "args"} with its limits, and one set of Vietnamese texts for an envelope that cannot be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/stop_flag.h"
#include "dispatch/command.h"

namespace sokara::front_door {

// Larger envelopes are refused before they are parsed (parse_json's own limits, with the texts below). The largest
// call is a bank statement's text of up to 32 MiB, which its JSON escapes (a line feed or a quote takes two bytes)
// make longer; both front doors carry that much (the bridge's body limit is the same).
inline constexpr size_t kMaxEnvelopeBytes = size_t{48} << 20;
// Arrays and objects nested deeper than this are refused before they become a value.
inline constexpr size_t kMaxEnvelopeDepth = 64;

// The texts of an envelope that cannot be used, the same through either door.
inline constexpr const char* kNotAnEnvelopeText =
    "Yêu cầu không hợp lệ: nội dung phải là JSON dạng {\"cmd\": \"tên lệnh\", \"args\": {...}}.";
inline constexpr const char* kMissingCommandText = "Yêu cầu không hợp lệ: thiếu tên lệnh (cmd).";
inline constexpr const char* kEnvelopeTooLargeText = "Yêu cầu không hợp lệ: lời gọi lớn hơn 48 MiB.";
inline constexpr const char* kEnvelopeTooDeepText = "Yêu cầu không hợp lệ: JSON lồng nhau quá 64 tầng.";

// One call as a page sent it.
struct CallEnvelope {
  // The window's call number: a positive integer the page can hold exactly (at most 2^53). None when it is absent
  // or unusable, or when the text is no JSON object at all; the window cannot answer such a call.
  std::optional<int64_t> id;
  std::string cmd;
  // As sent; absent or null reads as {}. Anything else that is not an object is kept, so that the dispatcher
  // treats it as an object without keys: unknown names still answer "not found", declared arguments are missing.
  Json args = Json::object();
  // Where `args` holds a key twice in one object (the value keeps the last): the argument it lies under and the
  // repeated key, which the dispatcher refuses when it reads that argument. Empty when no key repeats.
  std::string repeated_arg;
  std::string repeated_member;
  // Arguments holding a text far longer than declared, never parsed, with the refusal detail of each.
  std::map<std::string, std::string, std::less<>> oversized_args;
  // Not empty: the envelope cannot be used and the call is answered with this text; nothing runs.
  std::string error;
  // Not read from the text: the front door's flag for the call, raised when its caller went away or the program is
  // closing (none from a door that cannot tell).
  std::shared_ptr<StopFlag> stop;
};

// The declared arguments of a command by its name; none for a name it does not know.
using ArgumentsOf = std::function<const std::vector<ArgShape>*(std::string_view cmd)>;

// Envelopes at least this large are looked over before they are parsed (below); smaller ones are parsed at once.
inline constexpr size_t kLookOverBytes = size_t{64} << 10;

// Reads one envelope: at most kMaxEnvelopeBytes and kMaxEnvelopeDepth, a JSON object with a non-empty text `cmd`,
// whose own members stand once each. With `arguments`, a large envelope (kLookOverBytes or more) is first looked
// over without being parsed: a text at any depth of a declared argument that is certainly longer than its type
// allows (its written form longer than 12 bytes a character, the most one character takes) is never parsed; the
// envelope is read with an empty text in its place and the argument is named in `oversized_args` with the
// refusal detail records::read_argument would give, so the dispatcher refuses it. A 15 MiB name so costs no more
// than the bytes that brought it.
CallEnvelope read_call_envelope(std::string_view text, const ArgumentsOf& arguments = {});

}  // namespace sokara::front_door
