/*
 * Checks how loosely typed JSON from the assistant backend becomes a RagAnswer with its sources
 * and citations, and how those are written back as JSON. Most checks feed a small body to
 * build_rag_answer with the fixed ids "s" and "u" and compare the record text with an expected
 * one. The rest cover the helpers around it: citations, single members read as text, document ids,
 * and the JSON put together when a stream ends. Wrongly typed input is expected to fall back to a
 * default and not to fail.
 */
#include "assistant/answer_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/fields.h"

namespace sokara::assistant {
namespace {

// Comparing the written record covers all its members at once, and where the text itself is
// compared also their order and number format, such as 0.0 for an unset confidence.
std::string record_text(const RagAnswer& answer) { return write_json(records::to_record_json(answer)); }

// The answer of every body that is not an object: empty text and lists, defaults, the caller's ids unchanged.
constexpr const char* kEmptyAnswer =
    R"({"answer":"","confidence":0.0,"sources":[],"citations":[],"as_of_date":null,"warnings":[],)"
    R"("guard_passed":null,"prompt_version":null,"request_id":null,"used_web_fallback":false,"needs_review":false,)"
    R"("intent":"","reasoning_summary":null,"attached_doc_ids_used":null,"session_id":"s","user_message_id":"u",)"
    R"("assistant_message_id":null})";

class EmptyAnswerBody : public ::testing::TestWithParam<const char*> {};

TEST_P(EmptyAnswerBody, GivesTheEmptyAnswerWithTheCallersIds) {
  EXPECT_EQ(record_text(build_rag_answer(Json::parse(GetParam()), "s", "u", std::nullopt)), kEmptyAnswer);
}

// The names are picked by position in the list of bodies given to the instantiation below, so both
// lists must keep the same order and length.
std::string body_name(const ::testing::TestParamInfo<const char*>& info) {
  static const char* const kNames[] = {"EmptyObject", "Array", "String", "Null"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Bodies, EmptyAnswerBody, ::testing::Values("{}", "[1,2]", R"("answer")", "null"), body_name);

struct MemberCase {
  std::string name;
  std::string body;
  std::string expected;  // the members that differ from the empty answer
};

class AnswerMembers : public ::testing::TestWithParam<MemberCase> {};

// The expected record is the empty answer with the case's own members laid over it. A case that
// expects {} therefore says that the given value was dropped and the default stands.
TEST_P(AnswerMembers, ReadEachMemberByItsRule) {
  RagAnswer got = build_rag_answer(Json::parse(GetParam().body), "s", "u", std::nullopt);
  RagAnswer want = build_rag_answer(Json::object(), "s", "u", std::nullopt);
  Json expected = Json::parse(record_text(want));
  // A member named by the case replaces the default as a whole, so a case about sources has to
  // spell out the complete list with the defaults of its entries.
  expected.update(Json::parse(GetParam().expected));
  EXPECT_EQ(Json::parse(record_text(got)), expected) << record_text(got);
}

// The rules differ by member. Text members take numbers and booleans as their JSON text, so 123
// becomes "123", while confidence and the flags ignore text: "0.9" leaves 0.0 and "true" leaves
// false. For as_of_date and a source's url the text "null" counts as absent. Lists of strings drop
// other elements, and attached ids with nothing left become null, not []. A source that is no
// object still yields an entry of defaults.
INSTANTIATE_TEST_SUITE_P(
    Rules, AnswerMembers,
    ::testing::Values(MemberCase{"NumberAnswerIsItsDigits", R"({"answer":123})", R"({"answer":"123"})"},
                      MemberCase{"BooleanIntentIsItsText", R"({"intent":true})", R"({"intent":"true"})"},
                      MemberCase{"NullAnswerIsEmpty", R"({"answer":null})", R"({})"},
                      MemberCase{"AsOfDateNullTextIsAbsent", R"({"as_of_date":"null"})", R"({})"},
                      MemberCase{"AsOfDateEmptyIsAbsent", R"({"as_of_date":""})", R"({})"},
                      MemberCase{"AsOfDateNumberIsText", R"({"as_of_date":7})", R"({"as_of_date":"7"})"},
                      MemberCase{"ConfidenceTextIsZero", R"({"confidence":"0.9"})", R"({})"},
                      MemberCase{"ConfidenceIntegerIsFloat", R"({"confidence":1})", R"({"confidence":1.0})"},
                      MemberCase{"AttachedEmptyIsAbsent", R"({"attached_doc_ids_used":[]})", R"({})"},
                      MemberCase{"AttachedNumbersOnlyIsAbsent", R"({"attached_doc_ids_used":[1,2]})", R"({})"},
                      MemberCase{"AttachedKeepsStrings", R"({"attached_doc_ids_used":["a",3,"b"]})",
                                 R"({"attached_doc_ids_used":["a","b"]})"},
                      MemberCase{"WarningsKeepStrings", R"({"warnings":["x",null,"y"]})", R"({"warnings":["x","y"]})"},
                      MemberCase{"GuardTextIsAbsent", R"({"guard_passed":"true"})", R"({})"},
                      MemberCase{"GuardFalseIsPresent", R"({"guard_passed":false})", R"({"guard_passed":false})"},
                      MemberCase{"FlagsNeverFromText", R"({"used_web_fallback":"true","needs_review":1})", R"({})"},
                      MemberCase{"FlagsFromBooleans", R"({"used_web_fallback":true,"needs_review":true})",
                                 R"({"used_web_fallback":true,"needs_review":true})"},
                      MemberCase{"SourceThatIsNoObject", R"({"sources":[5]})",
                                 R"({"sources":[{"title":"","article":null,"url":null,"quote":"","score":0.0}]})"},
                      MemberCase{
                          "SourceMembers",
                          R"({"sources":[{"title":"Luật","article":"Điều 5","url":"null","quote":"q","score":2}]})",
                          R"({"sources":[{"title":"Luật","article":"Điều 5","url":null,"quote":"q","score":2.0}]})"},
                      MemberCase{"SourcesNotAnArray", R"({"sources":{"title":"x"}})", R"({})"}),
    [](const auto& info) { return info.param.name; });

// Positions count from 1: the second citation has no id and gets 2, and the fourth has 2.5, which
// is no integer, and gets 4. A page of -1 is kept, the text "3" is not taken as a page, and
// 18446744073709551615 is dropped because it is above the largest signed 64-bit value.
TEST(JsonToCitations, IdsFallBackToTheirPositionAndPagesMustBeIntegers) {
  auto citations = json_to_citations(Json::parse(
      R"([{"id":7,"page":-1},{"source_type":"law","page":"3"},{"id":"3","chunk_id":"null"},{"id":2.5,"page":18446744073709551615}])"));
  ASSERT_EQ(citations.size(), 4u);
  EXPECT_EQ(citations[0].id, 7);
  EXPECT_EQ(citations[1].id, 2);
  EXPECT_EQ(citations[2].id, 3);
  EXPECT_EQ(citations[3].id, 4);
  EXPECT_EQ(citations[0].page, -1);
  EXPECT_EQ(citations[1].page, std::nullopt);
  EXPECT_EQ(citations[3].page, std::nullopt);
  EXPECT_EQ(citations[1].source_type, "law");
  EXPECT_EQ(citations[2].chunk_id, std::nullopt);
}

struct FieldTextCase {
  std::string name;
  std::string object;
  std::string text;
};

class JsonFieldText : public ::testing::TestWithParam<FieldTextCase> {};

// A string comes back without quotes and with its spaces, other values as their compact JSON. A
// missing member, null and a body that is no object all give the empty text, so a caller cannot
// tell them apart.
TEST_P(JsonFieldText, ReadsAnyMemberAsText) {
  EXPECT_EQ(json_field_text(Json::parse(GetParam().object), "k"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Members, JsonFieldText,
                         ::testing::Values(FieldTextCase{"StringUnchanged", R"({"k":" a "})", " a "},
                                           FieldTextCase{"Missing", R"({})", ""},
                                           FieldTextCase{"Null", R"({"k":null})", ""},
                                           FieldTextCase{"Integer", R"({"k":12})", "12"},
                                           FieldTextCase{"Fraction", R"({"k":0.5})", "0.5"},
                                           FieldTextCase{"Array", R"({"k":[1,2]})", "[1,2]"},
                                           FieldTextCase{"ArrayOfTexts", R"({"k":["a"]})", "[\"a\"]"},
                                           FieldTextCase{"NotAnObject", R"([1])", ""}),
                         [](const auto& info) { return info.param.name; });

// Trimming covers the ideographic space U+3000 and the no-break space U+00A0 as well as ASCII
// blanks. " a " and "a" both end up as "a" and both stay.
TEST(CleanDocIds, TrimsAndDropsEmptiesKeepingOrderAndRepeats) {
  EXPECT_EQ(clean_doc_ids({" a ", "", "  ", "a", "b", "\u3000c\u00a0"}),
            (std::vector<std::string>{"a", "a", "b", "c"}));
}

// With a final payload the streamed text and sources are left out altogether, even though that
// payload has no sources. Without one, the answer is built from the streamed tokens and sources,
// and confidence and citations keep their defaults.
TEST(StreamAnswerJson, TheFinalPayloadWinsOverWhatWasStreamed) {
  std::vector<RagSource> streamed{{"Luật", std::nullopt, std::nullopt, "q", 1.0}};
  EXPECT_EQ(write_json(stream_answer_json(Json{{"answer", "x"}}, "tok", streamed)), R"({"answer":"x"})");
  RagAnswer made = build_rag_answer(stream_answer_json(std::nullopt, "tok", streamed), "s", "u", std::nullopt);
  EXPECT_EQ(made.answer, "tok");
  ASSERT_EQ(made.sources.size(), 1u);
  EXPECT_EQ(made.sources[0].title, "Luật");
  EXPECT_EQ(made.confidence, 0.0);
  EXPECT_TRUE(made.citations.empty());
}

// The keys are sorted by name, unlike the initialiser, which runs title, article, url, quote,
// score. An absent article is written as null and not left out.
TEST(SourcesToJson, WritesEveryKeyInAscendingOrder) {
  EXPECT_EQ(write_json(sources_to_json({{"T", std::nullopt, "https://x", "q", 0.5}})),
            R"([{"article":null,"quote":"q","score":0.5,"title":"T","url":"https://x"}])");
}

}  // namespace
}  // namespace sokara::assistant
