#include "core/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace sokara {
namespace {

struct WriteCase {
  std::string name;
  Json value;
  std::string expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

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
  v["items"] = Json::array({Json::object({{"b", 1}, {"B", 2}, {"a", Json::object({{"y", 0}, {"x", 0}})}})});
  v["\xc3\xa9"] = 0;  // a non-ASCII key sorts after every ASCII one
  v["note"] = "n";
  return v;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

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

TEST(WriteJson, RecordKeepsInsertionOrder) {
  OrderedJson rec = OrderedJson::object();
  rec["z"] = 1;
  rec["a"] = OrderedJson::array({nullptr, "x"});
  EXPECT_EQ(write_json(rec), R"({"z":1,"a":[null,"x"]})");
}

TEST(WriteJsonPretty, IndentsByTwoWithEmptyContainersOnOneLine) {
  const Json value{{"b", Json::array()}, {"a", {{"y", 1.0}, {"x", Json::object()}}}, {"c", Json::array({1, "t"})}};
  EXPECT_EQ(write_json_pretty(value),
            "{\n  \"a\": {\n    \"x\": {},\n    \"y\": 1.0\n  },\n  \"b\": [],\n  \"c\": [\n    1,\n    \"t\"\n  ]\n}");
}

TEST(ParseJson, ALimitRefusesDeeperNestingOnly) {
  Json out;
  std::string error;
  EXPECT_TRUE(parse_json("[[{\"a\":[]}]]", out, &error, 4)) << error;
  EXPECT_FALSE(parse_json("[[{\"a\":[[]]}]]", out, &error, 4));
  EXPECT_EQ(error, "JSON lồng quá sâu (quá 4 cấp)");
  EXPECT_TRUE(parse_json(std::string(500, '[') + std::string(500, ']'), out, &error)) << "no limit by default";
  EXPECT_FALSE(parse_json("{\"a\":", out, &error, 4));
  EXPECT_NE(error.find("parse_error"), std::string::npos) << error;
}

}  // namespace
}  // namespace sokara
