/*
 * Holds the JSON writer and reader to exact text. Writing is checked through small tables, then
 * against the library's own dump over thousands of generated values, for both the sorted Json and
 * the insertion-ordered OrderedJson, which sorted_json connects. Reading is checked for its limits
 * on size and depth, its Vietnamese error texts, its event callback and its report of repeated
 * keys. Depth is tested on both sides: the reader refuses text nested too deep, and the writer
 * puts null in place of such a value.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace sokara {
namespace {

struct WriteCase {
  std::string name;
  Json value;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures rather
// than the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// Its tests are registered under Table/WriteJson, so the plain TESTs named WriteJson below form
// another suite and do not clash with this fixture.
class WriteJson : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteJson, WritesExactText) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(write_json(c.value), c.expected);
  // A record holding the same value writes it the same way.
  EXPECT_EQ(write_json(sorted_json(c.value)), c.expected);
}

Json built_unsorted() {
  Json v = Json::object();
  v["total"] = 1;
  // Keys compare by byte, so capitals come first: "B" (0x42), "a" (0x61), "b" (0x62).
  v["items"] = Json::array({Json::object({{"b", 1}, {"B", 2}, {"a", Json::object({{"y", 0}, {"x", 0}})}})});
  v["\xc3\xa9"] = 0;  // a non-ASCII key sorts after every ASCII one
  v["note"] = "n";
  return v;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores. The literals in InvalidUtf8Replaced are split on purpose: "\xffb" would be read as
// one hex escape, because b is a hex digit too.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteJson,
    testing::Values(WriteCase{"CompactAndSortedAtEveryDepth", built_unsorted(),
                              R"({"items":[{"B":2,"a":{"x":0,"y":0},"b":1}],"note":"n","total":1,"é":0})"},
                    WriteCase{"NonFiniteAsNull", Json::array({std::nan(""), kInf, -kInf, 1.5}), "[null,null,null,1.5]"},
                    WriteCase{"WholeFloatsKeepPoint", Json::array({1500000.0, 0.0, -0.0, 0.1, 1500000, -7}),
                              "[1500000.0,0.0,-0.0,0.1,1500000,-7]"},
                    WriteCase{"OnlyQuoteBackslashAndControlsEscaped", Json("\"\\/\b\f\n\r\t\x01\x1f\x7f Hóa đơn"),
                              "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f Hóa đơn\""},
                    WriteCase{"InvalidUtf8Replaced",
                              Json("a\xff"
                                   "b\xc3"),
                              "\"a\xef\xbf\xbd"
                              "b\xef\xbf\xbd\""},
                    WriteCase{"InvalidUtf8InKeyReplaced", Json::object({{"k\xfe", 1}}), "{\"k\xef\xbf\xbd\":1}"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The counterpart of the sorted cases: "z" stays before "a" because a record is written in the
// order its keys were added.
TEST(WriteJson, RecordKeepsInsertionOrder) {
  OrderedJson rec = OrderedJson::object();
  rec["z"] = 1;
  rec["a"] = OrderedJson::array({nullptr, "x"});
  EXPECT_EQ(write_json(rec), R"({"z":1,"a":[null,"x"]})");
}

// Values at the edges of what the writer does itself: numbers near each change of notation and drawn over every bit
// pattern, amounts in cents and whole amounts, texts with every escape, every length of UTF-8 sequence and malformed
// ones of each kind.
std::vector<Json> edge_values() {
  // The doubles here include the smallest subnormal, the smallest normal one negated and the
  // largest finite one. 0.1 + 0.2 needs seventeen digits, 0.30000000000000004, to read back as the
  // same double.
  std::vector<Json> out = {nullptr,
                           true,
                           false,
                           Json::object(),
                           Json::array(),
                           "",
                           0,
                           -1,
                           std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::uint64_t>::max(),
                           5e-324,
                           -2.2250738585072014e-308,
                           1.7976931348623157e308,
                           0.1 + 0.2,
                           1e21,
                           123456789012345678.0};
  // Five values for each of 37 powers of ten: both signs, the nearest double on either side, and
  // one and a half times the power. A switch to exponent form placed one step off shows up at a
  // neighbour.
  for (int exponent = -12; exponent <= 24; ++exponent) {
    const double power = std::pow(10.0, exponent);
    for (double x : {power, -power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), 1.5 * power}) {
      out.push_back(x);
    }
  }
  // The fixed seed brings a failing value back on the next run of the same build.
  std::mt19937_64 draw(2024);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = draw();
    double x;
    // Copying the bytes is the defined way to view an integer as a double. Random bits also reach
    // NaNs, infinities and subnormals.
    std::memcpy(&x, &bits, sizeof x);
    out.push_back(x);
    // Cents from 0 to 99,999,999,999.99: a remainder of 1234 becomes 12.34.
    out.push_back(static_cast<double>(static_cast<std::int64_t>(draw() % 10'000'000'000'000)) / 100);
    out.push_back(static_cast<std::int64_t>(bits));
    // Whole amounts of every length up to and past fifteen digits, of both signs.
    const double whole = static_cast<double>(draw() % (std::uint64_t{1} << (1 + draw() % 60)));
    // The modulus runs from 2 to 2^60, which spreads the lengths. Odd rounds are negated, so a
    // drawn 0 becomes -0.0 there.
    out.push_back(i % 2 == 0 ? whole : -whole);
  }
  // Neighbours of the fifteen-digit limit and of the range where doubles hold each integer
  // exactly. The last two literals have no double of their own: 9007199254740993.0 rounds to
  // 9007199254740992, and 4503599627370496.5 to 4503599627370496.
  for (double x : {-0.0, 999999999999999.0, -999999999999999.0, 1e15 - 1, 1e15 + 2, 9007199254740992.0,
                   9007199254740993.0, 4503599627370496.5}) {
    out.push_back(x);
  }
  // Bytes that make up escapes, sequences of one to four bytes, and the ways a sequence goes wrong: a stray
  // continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a lead byte cut short.
  const unsigned char alphabet[] = {0x00, 0x08, 0x09, 0x0a, 0x1f, '"',  '\\', '/',  'a',  0x7f, 0xc3, 0xa9, 0xe1, 0xba,
                                    0xa1, 0xf0, 0x9f, 0x98, 0x80, 0xed, 0xa0, 0xbf, 0xc0, 0xf4, 0x90, 0xff, 0xfe, 0xe0};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // The length, 0 to 9 bytes, is drawn once in the initialiser; drawing it in the condition
    // would change the limit at each step.
    for (auto length = draw() % 10; length > 0; --length) {
      text += static_cast<char>(alphabet[draw() % sizeof alphabet]);
    }
    out.push_back(text);
    // Puts the same bytes through the key path and the string path.
    out.push_back(Json::object({{text, Json::array({text, 1.5})}}));
  }
  return out;
}

TEST(WriteJson, WritesWhatTheLibrarysOwnDumpWrites) {
  int differences = 0;
  for (const Json& value : edge_values()) {
    // Compact, with non-ASCII characters left unescaped and invalid UTF-8 replaced by U+FFFD. The
    // replace handler is needed because the default one throws on the malformed texts above.
    const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    const std::string written = write_json(value);
    const std::string record = write_json(sorted_json(value));
    if (written == expected && record == expected) continue;
    // Counts each mismatch but prints only the first five, so a broken writer does not bury the
    // log under thousands of values.
    if (++differences <= 5)
      ADD_FAILURE() << "expected " << expected << "\nwrote    " << written << "\nrecord   " << record;
  }
  EXPECT_EQ(differences, 0);
}

// nested(2) gives [[]], and nested(2, "{\"a\":", "}", "1") gives {"a":{"a":1}}.
std::string nested(size_t depth, std::string_view open = "[", std::string_view close = "]",
                   std::string_view inner = "") {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < depth; ++i) out += close;
  return out;
}

struct ReadCase {
  std::string name;
  std::string text;
  JsonReadOptions options;
  std::string error;  // empty: the text is read
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ParseJson : public testing::TestWithParam<ReadCase> {};

TEST_P(ParseJson, ReadsWithinTheLimitsOrSaysWhy) {
  const ReadCase& c = GetParam();
  // Starts as a string so that the null check below proves a failed read overwrites what the
  // caller had.
  Json value = "before";
  std::string error;
  const bool read = parse_json(c.text, value, &error, c.options);
  EXPECT_EQ(read, c.error.empty()) << error;
  EXPECT_EQ(error, c.error);
  if (!read) {
    EXPECT_TRUE(value.is_null());
  }
}

// Sets only the depth; the other options keep their defaults.
JsonReadOptions depth(size_t max_depth) { return JsonReadOptions{.max_depth = max_depth}; }

INSTANTIATE_TEST_SUITE_P(
    Table, ParseJson,
    testing::Values(
        ReadCase{"HundredThousandArraysDeep", nested(100'000), {}, "JSON lồng sâu quá 512 cấp (tại byte 513)"},
        ReadCase{"HundredThousandObjectsDeep",
                 nested(100'000, R"({"a":)", "}", "1"),
                 {},
                 "JSON lồng sâu quá 512 cấp (tại byte 2561)"},
        ReadCase{"AtTheDefaultLimit", nested(512), {}, ""},
        ReadCase{"CallerLimitIsLower", R"({"a":[{"b":1}]})", depth(2), "JSON lồng sâu quá 2 cấp (tại byte 7)"},
        ReadCase{"BracketsInsideStringsDoNotCount", R"([["[[[{{\"[[" , "\\"]])", depth(2), ""},
        ReadCase{"ScalarHasNoDepth", "17", depth(0), ""},
        ReadCase{"TooLarge", "[1, 2]", JsonReadOptions{.max_bytes = 5}, "JSON quá lớn: 6 byte, tối đa 5 byte"},
        ReadCase{"NotJson",
                 "ok",
                 {},
                 "JSON không hợp lệ: parse error at line 1, column 1: syntax error while parsing value - invalid "
                 "literal; last read: 'o'"},
        ReadCase{"Empty",
                 "",
                 {},
                 "JSON không hợp lệ: parse error at line 1, column 1: syntax error while parsing value - unexpected "
                 "end of input; expected '[', '{', or a literal"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ParseJson, TheParsersAccountOfALongTokenIsCut) {
  // An unterminated string: the parser quotes all of it as what it last read.
  Json value;
  std::string error;
  // The quote and 100,000 letters make 100,001 bytes, so the string is found unterminated at
  // column 100002.
  ASSERT_FALSE(parse_json("\"" + std::string(100'000, 'x'), value, &error));
  EXPECT_TRUE(error.starts_with("JSON không hợp lệ: parse error at line 1, column 100002: "));
  // The cap applies to the parser's words after the Vietnamese prefix, and the closing ellipsis
  // counts towards it.
  EXPECT_LE(error.size(), std::string_view("JSON không hợp lệ: ").size() + kRelayedTextBytes);
  EXPECT_TRUE(error.ends_with("xxx…"));
}

TEST(ParseJson, SeesEveryEventWhenAsked) {
  std::vector<std::string> keys;
  JsonReadOptions options;
  options.on_event = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key) keys.push_back(parsed.get<std::string>());
    // Returning false would make the library drop the value the event belongs to.
    return true;
  };
  Json value;
  ASSERT_TRUE(parse_json(R"({"b":1,"a":{"c":2},"b":3})", value, nullptr, options));
  // Keys arrive in text order, nested and repeated ones included, although the value below keeps
  // only the last "b".
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c", "b"}));
  EXPECT_EQ(value, Json::parse(R"({"a":{"c":2},"b":3})"));
}

TEST(ParseJson, NamesThePathToTheFirstKeyGivenTwice) {
  struct Row {
    const char* text;
    std::vector<std::string> path;
  };
  const Row rows[] = {
      {R"({"a":1,"b":2})", {}},
      {R"({"a":1,"a":2})", {"a"}},
      {R"({"args":{"params":{"doc_id":"x","doc_id":"y"}}})", {"args", "params", "doc_id"}},
      // Array levels add no name; a key seen again in another object is no repeat.
      {R"({"rows":[{"k":1},{"k":2,"m":0,"k":3}]})", {"rows", "k"}},
      {R"([{"k":1},{"k":2}])", {}},
      // The first repeat is the one named, and a key equal to its parent's is no repeat.
      {R"({"x":{"x":1,"y":2,"y":3},"x":0})", {"x", "y"}},
  };
  for (const Row& row : rows) {
    // Filled beforehand so that the rows without a repeat prove the reader empties the path. A
    // repeated key is only reported: the read still succeeds.
    std::vector<std::string> path{"left over"};
    Json value;
    ASSERT_TRUE(parse_json(row.text, value, nullptr, {.repeated_key_path = &path})) << row.text;
    EXPECT_EQ(path, row.path) << row.text;
  }
}

// A value `levels` arrays deep, built without text.
template <class J>
J deep_value(size_t levels) {
  J value = J::array();
  // The start is already one level, so this wraps levels - 1 times: 3 gives [[[]]].
  for (size_t i = 1; i < levels; ++i) value = J::array({std::move(value)});
  return value;
}

// The limit is inclusive: kMaxJsonWriteDepth levels are written in full, and one more turns the
// whole value into null, not just its deepest part.
TEST(WriteJson, AValueDeeperThanTheWriterGoesIsWrittenAsNull) {
  EXPECT_EQ(write_json(deep_value<Json>(kMaxJsonWriteDepth)), nested(kMaxJsonWriteDepth));
  EXPECT_EQ(write_json(deep_value<OrderedJson>(kMaxJsonWriteDepth)), nested(kMaxJsonWriteDepth));
  EXPECT_TRUE(sorted_json(deep_value<Json>(kMaxJsonWriteDepth)).is_array());

  // Capture has to begin before the calls whose message is checked, and ends when the text is
  // fetched.
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_json(deep_value<Json>(100'000)), "null");
  EXPECT_EQ(write_json(deep_value<OrderedJson>(kMaxJsonWriteDepth + 1)), "null");
  EXPECT_TRUE(sorted_json(deep_value<Json>(100'000)).is_null());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[json] Giá trị JSON lồng sâu quá 1024 cấp"),
            std::string::npos);
}

// The envelope of a reply writes its data after its own first bytes; a value too deep leaves those bytes as they were.
TEST(AppendJson, AppendsTheSameTextAfterWhatIsThere) {
  std::string out = "{\"data\":";
  append_json(out, OrderedJson::array({1.0, "x\n"}));
  append_json(out, Json::object({{"b", 1}, {"a", nullptr}}));
  // Not valid JSON as a whole: append_json adds no comma between values, so separators are the
  // caller's work.
  EXPECT_EQ(out, R"({"data":[1.0,"x\n"]{"a":null,"b":1})");
  testing::internal::CaptureStderr();
  out = "{\"data\":";
  append_json(out, deep_value<OrderedJson>(kMaxJsonWriteDepth + 1));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "{\"data\":null");
}

TEST(JsonDeeperThan, CountsLevelsOfArraysAndObjects) {
  EXPECT_FALSE(json_deeper_than(Json(1), 0));
  EXPECT_TRUE(json_deeper_than(Json::array(), 0));
  // Object, array and object make three levels, which is not deeper than 3. The empty object in
  // the next line is a fourth, since empty containers count.
  EXPECT_FALSE(json_deeper_than(Json::parse(R"({"a":[1,{"b":2}]})"), 3));
  EXPECT_TRUE(json_deeper_than(Json::parse(R"({"a":[1,{"b":{}}]})"), 3));
}

TEST(JsonInt64, TakesOnlyIntegersWithinTheSignedRange) {
  EXPECT_EQ(json_int64(Json::parse("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(json_int64(Json::parse("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(json_int64(Json::parse("0")), 0);
  // One past the signed maximum: it gives nothing instead of wrapping to a negative number.
  EXPECT_EQ(json_int64(Json::parse("9223372036854775808")), std::nullopt);
  EXPECT_EQ(json_int64(Json::parse("18446744073709551615")), std::nullopt);
  // A number written with a point is a float, even when whole, and is not converted.
  EXPECT_EQ(json_int64(Json::parse("1.0")), std::nullopt);
  EXPECT_EQ(json_int64(Json("5")), std::nullopt);
  EXPECT_EQ(json_int64(Json(nullptr)), std::nullopt);
  EXPECT_EQ(json_int64(Json(true)), std::nullopt);
}

TEST(WriteJsonPretty, IndentsByTwoWithEmptyContainersOnOneLine) {
  // A braced list whose items are all pairs starting with a string becomes an object, so "a" holds
  // an object here. The output sorts the keys and has no newline at its end.
  const Json value{{"b", Json::array()}, {"a", {{"y", 1.0}, {"x", Json::object()}}}, {"c", Json::array({1, "t"})}};
  EXPECT_EQ(write_json_pretty(value),
            "{\n  \"a\": {\n    \"x\": {},\n    \"y\": 1.0\n  },\n  \"b\": [],\n  \"c\": [\n    1,\n    \"t\"\n  ]\n}");
}

}  // namespace
}  // namespace sokara
