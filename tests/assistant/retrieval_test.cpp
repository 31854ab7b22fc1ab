#include "assistant/retrieval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "assistant/stored_vectors.h"
#include "assistant_env_fixture.h"
#include "support/result_assert.h"

namespace sokara::assistant {
namespace {

namespace fs = std::filesystem;
using testing::AssistantFixture;
using testing::FixedEmbedder;

struct TextCase {
  std::string name;
  std::string text;
  std::string expected;  // "<none>" for no expression
};

class FtsMatchQuery : public ::testing::TestWithParam<TextCase> {};

TEST_P(FtsMatchQuery, QuotesTheUsableWords) {
  EXPECT_EQ(fts_match_query(GetParam().text).value_or("<none>"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, FtsMatchQuery,
    ::testing::Values(
        TextCase{"OneLetterWords", "a b c đ", "<none>"},
        TextCase{"VietnameseAndPercent", "hóa đơn VAT 10%", R"("hóa" OR "đơn" OR "VAT" OR "10")"},
        TextCase{"FirstTwelveWords", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14",
                 R"("w1" OR "w2" OR "w3" OR "w4" OR "w5" OR "w6" OR "w7" OR "w8" OR "w9" OR "w10" OR "w11" OR "w12")"},
        TextCase{"OperatorsStayTerms", "thuế AND phí OR NOT", R"("thuế" OR "AND" OR "phí" OR "OR" OR "NOT")"},
        TextCase{"SyntaxCharactersSeparate", "a*b:(cd)\"ef\"", R"("cd" OR "ef")"},
        TextCase{"UnderscoreAndLatinExtended", "mã_số ǅx", R"("mã_số" OR "ǅx")"}),
    [](const auto& info) { return info.param.name; });

class MaskLongDigits : public ::testing::TestWithParam<TextCase> {};

TEST_P(MaskLongDigits, MasksRunsOfNineDigitsOrMore) { EXPECT_EQ(mask_long_digits(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Runs, MaskLongDigits,
    ::testing::Values(TextCase{"EightStay", "STK 12345678.", "STK 12345678."},
                      TextCase{"NineMasked", "STK 123456789.", "STK *********."},
                      TextCase{"FourteenMasked", "12345678901234", "**************"},
                      TextCase{"CardNumberMasked", "thẻ 4111111111111111 hết hạn", "thẻ **************** hết hạn"},
                      TextCase{"TaxCodeWithBranch", "MST 0101234567-001", "MST **********-001"},
                      TextCase{"PhoneInGroups", "0912 345 678", "0912 345 678"},
                      TextCase{"OtherScriptDigitsStay", "١٢٣٤٥٦٧٨٩٠", "١٢٣٤٥٦٧٨٩٠"}),
    [](const auto& info) { return info.param.name; });

TEST(RrfFuse, AnIdAtTheHeadOfBothListsScoresTwoSixtyFirsts) {
  auto fused = rrf_fuse({{"a", "b"}, {"a", "c"}}, 60.0f);
  ASSERT_EQ(fused.size(), 3u);
  EXPECT_EQ(fused[0].first, "a");
  EXPECT_FLOAT_EQ(fused[0].second, 2.0f / 61.0f);
  EXPECT_FLOAT_EQ(fused[1].second, 1.0f / 62.0f);
}

TEST(CosineSimilarity, IsZeroForMismatchedOrTinyVectors) {
  const float a[] = {1, 0, 0}, b[] = {0.5f, 0.5f, 0}, zero[] = {0, 0, 0};
  EXPECT_FLOAT_EQ(cosine_similarity(a, b, 3, 3), 1.0f / std::sqrt(2.0f));
  EXPECT_EQ(cosine_similarity(a, b, 3, 2), 0.0f);
  EXPECT_EQ(cosine_similarity(a, zero, 3, 3), 0.0f);
  EXPECT_EQ(cosine_similarity(a, b, 0, 0), 0.0f);
}

class LocalContext : public AssistantFixture {
 protected:
  std::vector<std::string> ids(const std::string& question, std::vector<std::string> attached = {}) {
    auto found = retrieve_local_context(dir.path(), question, attached, 10, embedder.get());
    EXPECT_OK(found);
    std::vector<std::string> out;
    if (found)
      for (const auto& c : *found) out.push_back(c.chunk_id);
    return out;
  }
};

TEST_F(LocalContext, NoIndexFileGivesNothingAndCreatesNothing) {
  EXPECT_TRUE(ids("hóa đơn").empty());
  EXPECT_FALSE(fs::exists(ws().docs_index_db));
}

TEST_F(LocalContext, AttachedDocumentsWithoutMatchingWordsGiveTheirFirstChunksInTextOrder) {
  for (int i = 0; i < 12; ++i) add_chunk("doc_a", "doc_a-c" + std::to_string(i), "nội dung " + std::to_string(i));
  add_chunk("doc_b", "doc_b-c0", "hóa đơn khác");
  const std::vector<std::string> first{"doc_a-c0", "doc_a-c1", "doc_a-c10", "doc_a-c11", "doc_a-c2",
                                       "doc_a-c3", "doc_a-c4", "doc_a-c5",  "doc_a-c6",  "doc_a-c7"};
  EXPECT_EQ(ids("? !", {"doc_a"}), first);
  EXPECT_EQ(ids("hóa đơn", {"doc_a"}), first);
  EXPECT_EQ(ids("hóa đơn"), std::vector<std::string>{"doc_b-c0"});
}

TEST_F(LocalContext, TheBudgetKeepsWholeChunksUntilTwelveThousandBytes) {
  for (int i = 0; i < 10; ++i) add_chunk("doc", "doc-c" + std::to_string(i), "thue " + std::string(1495, 'x'));
  auto found = retrieve_local_context(dir.path(), "thue", {}, 10, nullptr);
  ASSERT_OK(found);
  EXPECT_EQ(found->size(), 8u);
  EXPECT_EQ(found->at(0).title, "doc");  // no documents row: the id stands for the title
}

TEST_F(LocalContext, AChunkPastTheBudgetIsCutByCharactersAndEndsTheList) {
  index_sql("INSERT INTO documents (document_id, title, file_hash) VALUES ('doc', 'Hợp đồng', 'h')");
  add_chunk("doc", "doc-c0", "thue " + std::string(10'995, 'x'), {}, 3);
  std::string two_byte;
  for (int i = 0; i < 1500; ++i) two_byte += "ư";
  add_chunk("doc", "doc-c1", "thue " + two_byte);
  add_chunk("doc", "doc-c2", "thue cuối");
  auto found = retrieve_local_context(dir.path(), "thue", {}, 10, nullptr);
  ASSERT_OK(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ(found->at(0).page, 3);
  EXPECT_EQ(found->at(0).title, "Hợp đồng");
  EXPECT_EQ(found->at(1).text, "thue " + two_byte.substr(0, 2 * 995));
}

TEST_F(LocalContext, VectorsAndWordsAreFusedAndBadVectorsLeftOut) {
  auto model = std::make_shared<FixedEmbedder>();
  model->query_vector = {1, 0, 0, 0};
  embedder = model;
  add_chunk("doc", "doc-c0", "thuế giá trị gia tăng", {0, 1, 0, 0});
  add_chunk("doc", "doc-c1", "không liên quan", {1, 0.1f, 0, 0});
  add_chunk("doc", "doc-c2", "cũng không", {1, 0, 0});  // another length: scores 0 but may still rank
  add_chunk("doc", "doc-c3", "đã xóa", {0.9f, 0, 0, 0});
  index_sql("DELETE FROM chunks WHERE chunk_id = 'doc-c3'; "
            "INSERT INTO chunk_embeddings VALUES ('doc-bad', 'doc', 'm', 384, x'0102')");
  EXPECT_EQ(ids("thuế"), (std::vector<std::string>{"doc-c0", "doc-c1", "doc-c2"}));
  model->on_disk = false;
  EXPECT_EQ(ids("thuế"), std::vector<std::string>{"doc-c0"});
}

TEST_F(LocalContext, VectorsWrittenAfterAQuestionAreSeenByTheNext) {
  auto model = std::make_shared<FixedEmbedder>();
  model->query_vector = {1, 0};
  embedder = model;
  add_chunk("doc", "doc-c0", "một", {0, 1});
  add_chunk("doc", "doc-c1", "hai", {1, 1});
  EXPECT_EQ(ids("không khớp chữ nào"), (std::vector<std::string>{"doc-c1", "doc-c0"}));
  add_chunk("doc", "doc-c2", "ba", {1, 0});
  EXPECT_EQ(ids("không khớp chữ nào"), (std::vector<std::string>{"doc-c2", "doc-c1", "doc-c0"}));
  index_sql("UPDATE chunk_embeddings SET embedding = x'0000000000000000' WHERE chunk_id = 'doc-c2'");
  stored_vectors_changed();  // what this process's writers say after writing vectors
  EXPECT_EQ(ids("không khớp chữ nào"), (std::vector<std::string>{"doc-c1", "doc-c0", "doc-c2"}));
}

TEST_F(LocalContext, StrictLocalSendsNoContextAndOpensNoIndex) {
  RagQueryParams params;
  params.question = "  hóa đơn  ";
  params.privacy_mode = "strict_local";
  Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {"d"});
  EXPECT_EQ(body["local_context"], Json::array());
  EXPECT_EQ(body["question"], "hóa đơn");
  EXPECT_FALSE(fs::exists(ws().root));
}

struct PrivacyCase {
  std::string name;
  std::optional<std::string> mode;
  std::string sent_text;
};

class RequestPrivacy : public AssistantFixture, public ::testing::WithParamInterface<PrivacyCase> {};

TEST_P(RequestPrivacy, MasksOnlyUnderPrivateMask) {
  add_chunk("doc", "doc-c0", "tài khoản 0123456789012 ngân hàng");
  RagQueryParams params;
  params.question = "tài khoản";
  params.privacy_mode = GetParam().mode;
  Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {});
  ASSERT_EQ(body["local_context"].size(), 1u);
  EXPECT_EQ(body["local_context"][0]["text"], GetParam().sent_text);
  EXPECT_EQ(body["privacy_mode"], GetParam().mode.value_or("private_mask"));
}

INSTANTIATE_TEST_SUITE_P(Modes, RequestPrivacy,
                         ::testing::Values(PrivacyCase{"Absent", std::nullopt, "tài khoản ************* ngân hàng"},
                                           PrivacyCase{"PrivateMask", "private_mask", "tài khoản ************* ngân hàng"},
                                           PrivacyCase{"OtherCase", "Private_Mask", "tài khoản 0123456789012 ngân hàng"},
                                           PrivacyCase{"Empty", "", "tài khoản 0123456789012 ngân hàng"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LocalContext, TheBodyCarriesTheDefaultsAndTheUtcDate) {
  // 20:30 UTC: already the next day east of UTC, still this day in the body.
  clock.set(std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours(20) + std::chrono::minutes(30));
  RagQueryParams params;
  params.question = "thuế";
  params.save_history = true;
  params.mst = "";
  EXPECT_EQ(write_json(build_rag_request(dir.path(), clock, nullptr, params, "s1", {"a", "b"})),
            R"({"applicable_date":"2025-01-31","attached_doc_ids":["a","b"],"filters":{},"local_context":[],)"
            R"("mst":"","privacy_mode":"private_mask","query_mode":"quick_lookup","question":"thuế",)"
            R"("save_history":false,"session_id":"s1","use_public_legal_corpus":true,"use_web_fallback":true})");
  params.applicable_date = " 2024-07-01 ";
  params.mst.reset();
  Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {});
  EXPECT_EQ(body["applicable_date"], " 2024-07-01 ");
  EXPECT_TRUE(body["mst"].is_null());
}

}  // namespace
}  // namespace sokara::assistant
