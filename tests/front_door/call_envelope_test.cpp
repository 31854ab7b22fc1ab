// The one reading of a call envelope: which envelopes can be answered, what they carry, and the texts of the rest.
#include "front_door/call_envelope.h"

#include <gtest/gtest.h>

namespace sokara::front_door {
namespace {

struct Case {
  const char* name;
  std::string message;
  std::optional<int64_t> id;
  const char* cmd;
  std::string args;   // compact JSON
  const char* error;  // "" when the call is well formed
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadCallEnvelope : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCallEnvelope, IdCommandArgumentsAndFault) {
  const auto& c = GetParam();
  CallEnvelope call = read_call_envelope(c.message);
  EXPECT_EQ(call.id, c.id);
  EXPECT_EQ(call.cmd, c.cmd);
  EXPECT_EQ(write_json(call.args), c.args);
  EXPECT_EQ(call.error, c.error);
}

constexpr auto kNone = std::nullopt;

// An envelope whose arguments are `depth` arrays one inside the other (the envelope itself is one more level).
std::string nested(size_t depth) {
  return R"({"cmd":"health_check","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCallEnvelope,
    ::testing::Values(
        Case{"Plain", R"({"id":1,"cmd":"health_check","args":{}})", 1, "health_check", "{}", ""},
        Case{"WithArguments", R"({"id":7,"cmd":"lay_thong_bao_app","args":{"page":1,"size":10}})", 7,
             "lay_thong_bao_app", R"({"page":1,"size":10})", ""},
        Case{"WholeFloatId", R"({"id":3.0,"cmd":"health_check"})", 3, "health_check", "{}", ""},
        Case{"NullArgs", R"({"id":2,"cmd":"health_check","args":null})", 2, "health_check", "{}", ""},
        Case{"LargestExactId", R"({"id":9007199254740992,"cmd":"x_command"})", int64_t{1} << 53, "x_command", "{}", ""},
        // Arguments that are not an object are kept: the dispatcher finds no key in them.
        Case{"ListArgs", R"({"id":5,"cmd":"health_check","args":[1,2]})", 5, "health_check", "[1,2]", ""},
        Case{"TextArgs", R"({"id":5,"cmd":"health_check","args":"x"})", 5, "health_check", "\"x\"", ""},
        // The bridge sends no id; the window cannot answer without one.
        Case{"NoId", R"({"cmd":"health_check","args":{}})", kNone, "health_check", "{}", ""},
        Case{"ZeroId", R"({"id":0,"cmd":"health_check"})", kNone, "health_check", "{}", ""},
        Case{"NegativeId", R"({"id":-1,"cmd":"health_check"})", kNone, "health_check", "{}", ""},
        Case{"FractionId", R"({"id":1.5,"cmd":"health_check"})", kNone, "health_check", "{}", ""},
        Case{"TextId", R"({"id":"1","cmd":"health_check"})", kNone, "health_check", "{}", ""},
        Case{"IdBeyondExact", R"({"id":9007199254740993,"cmd":"health_check"})", kNone, "health_check", "{}", ""},
        Case{"IdBeyondU64", R"({"id":18446744073709551615,"cmd":"health_check"})", kNone, "health_check", "{}", ""},
        // Unusable envelopes.
        Case{"NoCommand", R"({"id":4,"args":{}})", 4, "", "{}", kMissingCommandText},
        Case{"EmptyCommand", R"({"id":4,"cmd":""})", 4, "", "{}", kMissingCommandText},
        Case{"CommandNotText", R"({"id":4,"cmd":5})", 4, "", "{}", kMissingCommandText},
        Case{"Array", R"([1,"health_check"])", kNone, "", "{}", kNotAnEnvelopeText},
        Case{"NotJson", "not json", kNone, "", "{}", kNotAnEnvelopeText},
        Case{"DeepestAllowed", nested(kMaxEnvelopeDepth - 1), kNone, "health_check",
             std::string(kMaxEnvelopeDepth - 1, '[') + std::string(kMaxEnvelopeDepth - 1, ']'), ""},
        Case{"TooDeep", nested(100000), kNone, "", "{}", kEnvelopeTooDeepText},
        Case{"BracketsInsideTextDoNotCount",
             R"({"cmd":"health_check","args":{"t":")" + std::string(200, '[') + R"("}})", kNone, "health_check",
             R"({"t":")" + std::string(200, '[') + R"("})", ""},
        Case{"TooLarge", std::string(kMaxEnvelopeBytes + 1, ' '), kNone, "", "{}", kEnvelopeTooLargeText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sokara::front_door
