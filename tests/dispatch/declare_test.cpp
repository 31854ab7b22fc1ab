#include "dispatch/declare.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/command_runner.h"

namespace sokara {
namespace {

struct Params {
  std::string mst;
  std::optional<int64_t> limit;
  static constexpr const char* kRecordName = "Params";
  static auto fields() {
    return std::make_tuple(records::field("mst", &Params::mst), records::field("limit", &Params::limit));
  }
};

struct EchoArgs {
  Params params;
  std::optional<bool> khoa;
  static auto fields() {
    return std::make_tuple(records::field("params", &EchoArgs::params), records::field("khoa", &EchoArgs::khoa));
  }
};

std::vector<CommandEntry> commands() {
  return {
      command<EchoArgs>(
          "echo_record",
          [](CommandContext&, const EchoArgs& a) -> Result<Params> {
            if (a.params.mst.empty()) return Err{"Thiếu MST"};
            Params out = a.params;
            if (a.khoa.value_or(false)) out.limit = 0;
            return out;
          },
          State::None),
      command<NoArgs>(
          "envelope_cmd", [](CommandContext&, const NoArgs&) { return records::api_error("Lỗi"); }, State::None),
      command<NoArgs>(
          "nothing_cmd", [](CommandContext&, const NoArgs&) { return nullptr; }, State::None),
      command<NoArgs>(
          "free_json_cmd",
          [](CommandContext&, const NoArgs&) {
            return Json{{"b", 1}, {"a", 2}};
          },
          State::None),
  };
}

TEST(DeclaredCommand, ArgumentShapesComeFromTheStruct) {
  auto decl = commands().front();
  ASSERT_EQ(decl.args.size(), 2u);
  EXPECT_EQ(decl.args[0].key, "params");
  EXPECT_FALSE(decl.args[0].optional);
  EXPECT_EQ(decl.args[0].type.record->name, "Params");
  EXPECT_EQ(decl.args[1].key, "khoa");
  EXPECT_TRUE(decl.args[1].optional);
  EXPECT_FALSE(decl.needs_state);
}

struct ReplyCase {
  std::string name;
  std::string command;
  Json args;
  bool resolved;
  std::string text;
};

class DeclaredCommandReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DeclaredCommandReply, OneWriterForEveryOutcome) {
  testing::CommandRunner runner(commands());
  Reply reply = runner.call(GetParam().command, GetParam().args);
  EXPECT_EQ(reply.resolved, GetParam().resolved);
  EXPECT_EQ(reply.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredCommandReply,
    ::testing::Values(ReplyCase{"TypedRecordInDeclarationOrder",
                                "echo_record",
                                {{"params", {{"limit", 5}, {"mst", "0101"}}}},
                                true,
                                R"({"mst":"0101","limit":5})"},
                      ReplyCase{"OptionalArgumentRead",
                                "echo_record",
                                {{"params", {{"mst", "0101"}}}, {"khoa", true}},
                                true,
                                R"({"mst":"0101","limit":0})"},
                      ReplyCase{"ErrorTextRejects", "echo_record", {{"params", {{"mst", ""}}}}, false, "Thiếu MST"},
                      ReplyCase{"ArgumentCheckedFirst",
                                "echo_record",
                                {{"params", {{"limit", 5}}}},
                                false,
                                "invalid args `params` for command `echo_record`: missing field `mst`"},
                      ReplyCase{"Envelope", "envelope_cmd", Json::object(), true,
                                R"({"success":false,"data":null,"error":"Lỗi","message":null})"},
                      ReplyCase{"Null", "nothing_cmd", Json::object(), true, "null"},
                      ReplyCase{"FreeJsonSorted", "free_json_cmd", Json::object(), true, R"({"a":2,"b":1})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara
