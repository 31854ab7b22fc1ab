/*
 * Loads the tiny model's tokenizer.json, whole or with some of its JSON changed, and checks the
 * ids, the padding and the error texts that come out. tokenizer_doc gives a test a document of its
 * own to change; tokenizer_of writes it back to text and loads it, so a changed layout goes
 * through the same parser as the file itself. Reference ids come from expected_ids.json through
 * id_cases. The refusal tests call Tokenizer::from_json directly, because there a failure is the
 * result wanted.
 */
#include "embedding/tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base64.h"
#include "embedding/tiny_model.h"
#include "support/result_assert.h"

namespace sokara::embedding {
namespace {

using sokara::testing::reference;
using sokara::testing::reference_cases;
using sokara::testing::ReferenceCase;
using sokara::testing::tiny_file;
using ::testing::HasSubstr;

// Parses the file anew on each call, so a test may change its document without touching another
// test's.
Json tokenizer_doc() {
  Json doc;
  EXPECT_TRUE(parse_json(tiny_file("tokenizer.json"), doc));
  return doc;
}

// A document that does not load is recorded as a failure, and the unchanged file's tokenizer is
// returned instead, so the calling test still has a tokenizer to go on with.
Tokenizer tokenizer_of(const Json& doc) {
  auto tokenizer = Tokenizer::from_json(write_json(doc));
  EXPECT_OK(tokenizer);
  return tokenizer ? *tokenizer : *Tokenizer::from_json(tiny_file("tokenizer.json"));
}

std::vector<int32_t> ids_of(const Json& expected) { return expected.get<std::vector<int32_t>>(); }

// An error becomes a recorded failure and an empty list, which no real result equals: even an
// empty row carries its two marks. A test that expects an error calls tokenizer.encode itself.
std::vector<int32_t> encode(const Tokenizer& tokenizer, std::string_view text, size_t max = 512) {
  auto ids = tokenizer.encode(text, max);
  EXPECT_OK(ids);
  return ids ? *ids : std::vector<int32_t>{};
}

// Read once, at first use, and kept until the program ends; reference() returns references into
// this vector, so it must neither move nor change.
const std::vector<ReferenceCase>& id_cases() {
  static const auto cases = reference_cases("expected_ids.json", "ids");
  return cases;
}

// Each case gives the ids that SentencePiece itself gives for the same text with the same trained model: ASCII,
// Vietnamese written precomposed and decomposed, combining marks out of canonical order, runs of blanks, tabs and
// line ends, compatibility forms, characters no piece covers, invisible characters, bytes that are not UTF-8, an
// empty text and one past the 512-token limit.
class AgreesWithSentencePiece : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(AgreesWithSentencePiece, Ids) {
  // Static, so one tokenizer serves all the cases instead of the model being loaded again for each
  // text.
  static const Tokenizer tokenizer = tokenizer_of(tokenizer_doc());
  EXPECT_EQ(encode(tokenizer, GetParam().text), ids_of(GetParam().result));
}

// The case's name becomes part of the test's name, so names in the reference file must be unique
// and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, AgreesWithSentencePiece, ::testing::ValuesIn(id_cases()),
                         [](const auto& info) { return info.param.name; });

// Compares two entries of the reference file and runs no tokenizer; the AgreesWithSentencePiece
// cases are what tie the encoder to both.
TEST(Tokenizer, ComposedAndDecomposedVietnameseGiveOneResult) {
  EXPECT_EQ(ids_of(reference(id_cases(), "PrecomposedVietnamese").result),
            ids_of(reference(id_cases(), "DecomposedVietnamese").result));
}

// The layout older converters wrote (blank runs made one blank, no stripping, add_prefix_space, the RoBERTa
// processor) reads alike; only a text whose normalised form ends in a blank (a trailing blank, or U+FEFF, which
// the character map makes one) keeps it as a last "▁" piece.
TEST(Tokenizer, OlderLayoutReadsAlike) {
  Json doc = tokenizer_doc();
  // Keeps the first normaliser of the file, the character map, and puts one regex replacement in
  // place of the rest.
  doc["normalizer"]["normalizers"] =
      Json::array({doc["normalizer"]["normalizers"][0],
                   {{"type", "Replace"}, {"pattern", {{"Regex", " {2,}"}}}, {"content", " "}}});
  doc["pre_tokenizer"] = {{"type", "Metaspace"}, {"replacement", "\u2581"}, {"add_prefix_space", true}};
  doc["post_processor"] = {{"type", "RobertaProcessing"},
                           {"sep", {"</s>", 2}},
                           {"cls", {"<s>", 0}},
                           {"trim_offsets", true},
                           {"add_prefix_space", true}};
  const Tokenizer older = tokenizer_of(doc);
  // A piece's id is its index in the vocabulary array, so the position where "▁" is found is the
  // id to expect.
  int32_t blank_piece = -1;
  for (size_t i = 0; i < doc["model"]["vocab"].size(); ++i) {
    if (doc["model"]["vocab"][i][0] == "\u2581") blank_piece = static_cast<int32_t>(i);
  }
  for (const ReferenceCase& c : id_cases()) {
    std::vector<int32_t> want = ids_of(c.result);
    // The last id is the closing mark, so the blank goes in just before it: {0, 7, 2} would become
    // {0, 7, blank_piece, 2}.
    if (c.name == "OnlyPrefix" || c.name == "InvisibleCharacters") want.insert(want.end() - 1, blank_piece);
    EXPECT_EQ(encode(older, c.text), want) << c.name;
  }
}

TEST(Tokenizer, CutsToTheLimitKeepingBothMarks) {
  const Tokenizer tokenizer = tokenizer_of(tokenizer_doc());
  const auto& longer = reference(id_cases(), "LongerThanLimit");
  const std::vector<int32_t> all = ids_of(longer.result);
  // The reference row is itself cut at 512 ids; this also makes sure that the seven ids copied
  // below exist.
  ASSERT_EQ(all.size(), 512u);
  const std::vector<int32_t> eight = encode(tokenizer, longer.text, 8);
  // The limit counts the marks: of 8 ids, the first 7 are the opening mark and six pieces, and the
  // eighth is the closing mark 2, not the piece that stood there in the longer row.
  std::vector<int32_t> want(all.begin(), all.begin() + 7);
  want.push_back(2);
  EXPECT_EQ(eight, want);
}

TEST(Tokenizer, LiteralReplacement) {
  Json doc = tokenizer_doc();
  // Added at the end of the list, after the file's own normalisers. Both texts must then give the
  // same ids, since "VAT" is turned into "GTGT" before it is split into pieces.
  doc["normalizer"]["normalizers"].push_back(
      {{"type", "Replace"}, {"pattern", {{"String", "VAT"}}}, {"content", "GTGT"}});
  const Tokenizer plain = tokenizer_of(tokenizer_doc());
  EXPECT_EQ(encode(tokenizer_of(doc), "thuế VAT 10%"), encode(plain, "thuế GTGT 10%"));
}

TEST(Tokenizer, PadsToTheLongestRow) {
  const Tokenizer tokenizer = tokenizer_of(tokenizer_doc());
  // Rows of 4 and 2 ids make a 2 by 4 batch stored row after row. The short row gets two pad ids 1
  // with mask 0, and the token types are 0 in all 8 places.
  const TokenBatch batch = tokenizer.pad({{0, 7, 8, 2}, {0, 2}});
  EXPECT_EQ(batch.rows, 2u);
  EXPECT_EQ(batch.columns, 4u);
  EXPECT_EQ(batch.input_ids, (std::vector<int64_t>{0, 7, 8, 2, 0, 2, 1, 1}));
  EXPECT_EQ(batch.attention_mask, (std::vector<int64_t>{1, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(batch.token_type_ids, std::vector<int64_t>(8, 0));
}

TEST(Tokenizer, RunawayPatternStopsWithAnError) {
  Json doc = tokenizer_doc();
  // The pattern is valid, so loading succeeds and only encoding can fail. A run of a's splits into
  // "a" and "aa" in a number of ways that grows exponentially with its length, and the final "b"
  // keeps each of them from reaching "$", so a backtracking matcher has to give up.
  doc["normalizer"]["normalizers"].push_back(
      {{"type", "Replace"}, {"pattern", {{"Regex", "(a|aa)+$"}}}, {"content", "x"}});
  const Tokenizer tokenizer = tokenizer_of(doc);
  auto ids = tokenizer.encode(std::string(5000, 'a') + "b", 512);
  ASSERT_FALSE(ids);
  EXPECT_THAT(ids.error(), HasSubstr("biểu thức chuẩn hoá dừng giữa chừng"));
}

// A tokenizer.json of another layout is refused with a text that names what is not supported.
struct Refusal {
  std::string name;
  // Changes a freshly parsed document in place, before it is written out and loaded.
  std::function<void(Json&)> change;
  // The part of the error particular to this case; the prefix common to all refusals is checked
  // separately.
  std::string text;
};

class RefusesOtherLayouts : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusesOtherLayouts, WithAClearText) {
  Json doc = tokenizer_doc();
  GetParam().change(doc);
  auto tokenizer = Tokenizer::from_json(write_json(doc));
  ASSERT_FALSE(tokenizer);
  EXPECT_THAT(tokenizer.error(), HasSubstr("tokenizer.json không dùng được: "));
  EXPECT_THAT(tokenizer.error(), HasSubstr(GetParam().text));
}

// Each row breaks one thing in a document that otherwise loads, so the expected text can be traced
// to that change.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesOtherLayouts,
    ::testing::Values(
        Refusal{"BpeModel", [](Json& d) { d["model"]["type"] = "BPE"; }, "mô hình \"BPE\" chưa được hỗ trợ"},
        Refusal{"ByteFallback", [](Json& d) { d["model"]["byte_fallback"] = true; }, "byte_fallback"},
        Refusal{"NoUnknownId", [](Json& d) { d["model"]["unk_id"] = nullptr; }, "thiếu unk_id"},
        Refusal{"UnknownIdOutside", [](Json& d) { d["model"]["unk_id"] = 1 << 20; }, "nằm ngoài từ vựng"},
        Refusal{"VocabularyEntry", [](Json& d) { d["model"]["vocab"][5] = "x"; }, "mục 5 của từ vựng"},
        Refusal{"RepeatedPiece", [](Json& d) { d["model"]["vocab"][6] = d["model"]["vocab"][5]; }, "lặp lại"},
        Refusal{"NfkcNormaliser",
                [](Json& d) {
                  d["normalizer"] = {{"type", "NFKC"}};
                },
                "bộ chuẩn hoá \"NFKC\""},
        Refusal{"BrokenCharsmap",
                [](Json& d) {
                  // The whole map is these four bytes, so a trie length read from them has no data
                  // behind it.
                  d["normalizer"]["normalizers"][0]["precompiled_charsmap"] = base64_encode("\xff\xff\xff\x7f");
                },
                "độ dài trie sai"},
        Refusal{"BadPattern",
                [](Json& d) {
                  // The group is never closed, so the pattern is refused at load, unlike the
                  // runaway pattern, which fails only when a text is encoded.
                  d["normalizer"]["normalizers"][2]["pattern"] = {{"Regex", "(unclosed"}};
                },
                "không hợp lệ"},
        Refusal{"ByteLevel",
                [](Json& d) {
                  d["pre_tokenizer"] = {{"type", "ByteLevel"}};
                },
                "pre_tokenizer \"ByteLevel\""},
        Refusal{"PrependScheme", [](Json& d) { d["pre_tokenizer"]["prepend_scheme"] = "sometimes"; }, "prepend_scheme"},
        Refusal{"UnknownMark", [](Json& d) { d["post_processor"]["special_tokens"].erase("<s>"); }, "\"<s>\""},
        Refusal{"SecondTypeId", [](Json& d) { d["post_processor"]["single"][1]["Sequence"]["type_id"] = 1; },
                "type_id 0"},
        Refusal{"NotJson", [](Json& d) { d = "not an object"; }, "đối tượng JSON"}),
    [](const auto& info) { return info.param.name; });

// The text breaks off after a key. The cases above cannot show this, since write_json gives them
// well-formed JSON; even NotJson is a valid JSON string.
TEST(Tokenizer, RefusesTextThatIsNotJson) {
  auto tokenizer = Tokenizer::from_json("{\"model\": ");
  ASSERT_FALSE(tokenizer);
  EXPECT_THAT(tokenizer.error(), HasSubstr("tokenizer.json không dùng được: "));
}

}  // namespace
}  // namespace sokara::embedding
