/*
 * Checks how a question becomes the passages sent with it. The small helpers come first: the
 * full-text expression, the masking of digits, the fusion of ranked lists and the cosine. Then
 * retrieve_local_context runs on a real index in a temporary directory, where words and stored
 * vectors rank the chunks and a budget cuts the list. The vectors are kept in memory and in a
 * snapshot file beside the index, so a group of tests damages that file or changes the store
 * behind it and expects a fresh read. The last tests look at the request body that carries the
 * passages.
 */
#include "assistant/retrieval.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/stored_vectors.h"
#include "assistant/vector_file.h"
#include "assistant_env_fixture.h"
#include "core/fs.h"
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

// Each word is quoted, so AND, OR and NOT in a question are searched as words and not run as
// operators. Words of one character are dropped, counted in characters: "đ" takes two bytes in
// UTF-8 and still goes. At most twelve words are kept.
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

// Masking swaps digit for star one by one and keeps the separators, so the text keeps its length
// and shape.
TEST_P(MaskLongDigits, MasksRunsOfNineDigitsOrMore) {
  EXPECT_EQ(mask_long_digits(GetParam().text), GetParam().expected);
}

// Groups are added up before the limit of nine applies: "0912 345 678" has 4 + 3 + 3 = 10 digits
// and is masked, "1.234.567" has 7 and stays. A hyphen or a second blank parts a run, so the
// branch "001" stays beside its masked tax code. The row of table figures stays although it has 17
// digits in all. Digits of other scripts are not counted.
INSTANTIATE_TEST_SUITE_P(
    Runs, MaskLongDigits,
    ::testing::Values(TextCase{"EightStay", "STK 12345678.", "STK 12345678."},
                      TextCase{"NineMasked", "STK 123456789.", "STK *********."},
                      TextCase{"FourteenMasked", "12345678901234", "**************"},
                      TextCase{"CardNumberMasked", "thẻ 4111111111111111 hết hạn", "thẻ **************** hết hạn"},
                      TextCase{"TaxCodeWithBranch", "MST 0101234567-001", "MST **********-001"},
                      // Runs grouped by one blank or dot in threes and fours.
                      TextCase{"PhoneInGroups", "gọi 0912 345 678.", "gọi **** *** ***."},
                      TextCase{"PhoneWithDots", "0912.345.678", "****.***.***"},
                      TextCase{"AccountInFours", "STK 1903 5678 9012 tại", "STK **** **** **** tại"},
                      TextCase{"AmountWithThousandDots", "122.429.000 đồng", "***.***.*** đồng"},
                      TextCase{"ShortGroupedStays", "1.234.567 đồng", "1.234.567 đồng"},
                      TextCase{"FiguresOfATableStay", "10 5.000 50.000 255.000", "10 5.000 50.000 255.000"},
                      TextCase{"DateWithDotsStays", "ngày 05.03.2024", "ngày 05.03.2024"},
                      TextCase{"TwoBlanksPart", "0912  345 678", "0912  345 678"},
                      TextCase{"OtherScriptDigitsStay", "١٢٣٤٥٦٧٨٩٠", "١٢٣٤٥٦٧٨٩٠"}),
    [](const auto& info) { return info.param.name; });

TEST(RrfFuse, AnIdAtTheHeadOfBothListsScoresTwoSixtyFirsts) {
  // An id earns 1 / (60 + rank) from each list, with ranks from 1. "a" is first twice: 1/61 + 1/61
  // = 2/61.
  auto fused = rrf_fuse({{"a", "b"}, {"a", "c"}}, 60.0f);
  ASSERT_EQ(fused.size(), 3u);
  EXPECT_EQ(fused[0].first, "a");
  EXPECT_FLOAT_EQ(fused[0].second, 2.0f / 61.0f);
  // "b" and "c" tie, each second in one list, so just the score is compared here and not the id.
  EXPECT_FLOAT_EQ(fused[1].second, 1.0f / 62.0f);
}

// The score of a stored vector, as the vector search takes it (a vector of another length scores 0 there: the
// test of passages below with a vector of another length).
TEST(CosineOf, IsTheDotOverTheNormsAndZeroForTinyNorms) {
  // a · b is 0.5 and the norms are 1 and √0.5, so the cosine is 0.5 / 0.7071 ≈ 0.7071. The zero
  // vector has norm 0 and must give exactly 0, not the NaN of a division by zero.
  const float a[] = {1, 0, 0}, b[] = {0.5f, 0.5f, 0}, zero[] = {0, 0, 0};
  auto cosine = [](const float* x, const float* y) {
    return cosine_of(dot_product(x, y, 3), std::sqrt(dot_product(x, x, 3)), std::sqrt(dot_product(y, y, 3)));
  };
  EXPECT_FLOAT_EQ(cosine(a, b), 1.0f / std::sqrt(2.0f));
  EXPECT_EQ(cosine(a, zero), 0.0f);
  EXPECT_EQ(cosine_of(1.0f, 1e-4f, 1e-4f), 0.0f);  // a product of norms not above 2^-23
  // 1e-3 × 1e-3 = 1e-6 is above 2^-23, about 1.19e-7, so it is scored; 1e-4 × 1e-4 = 1e-8 is not.
  EXPECT_GT(cosine_of(1.0f, 1e-3f, 1e-3f), 0.0f);
}

class LocalContext : public AssistantFixture {
 protected:
  // Gives the chunk ids in rank order, at most ten. EXPECT_OK records a failure without stopping,
  // hence the check of found before it is read.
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
  // Asking a question before anything is indexed must not leave an empty index file behind.
  EXPECT_FALSE(fs::exists(ws().docs_index_db));
}

TEST_F(LocalContext, AttachedDocumentsWithoutMatchingWordsGiveTheirFirstChunksInTextOrder) {
  for (int i = 0; i < 12; ++i) add_chunk("doc_a", "doc_a-c" + std::to_string(i), "nội dung " + std::to_string(i));
  add_chunk("doc_b", "doc_b-c0", "hóa đơn khác");
  // Ids are ordered as text, so c10 and c11 come before c2, and the limit of ten leaves out c8 and
  // c9.
  const std::vector<std::string> first{"doc_a-c0", "doc_a-c1", "doc_a-c10", "doc_a-c11", "doc_a-c2",
                                       "doc_a-c3", "doc_a-c4", "doc_a-c5",  "doc_a-c6",  "doc_a-c7"};
  EXPECT_EQ(ids("? !", {"doc_a"}), first);
  // These words match doc_b, which is not attached, so within doc_a nothing matches and its first
  // chunks are given again.
  EXPECT_EQ(ids("hóa đơn", {"doc_a"}), first);
  EXPECT_EQ(ids("hóa đơn"), std::vector<std::string>{"doc_b-c0"});
}

TEST_F(LocalContext, TheBudgetKeepsWholeChunksUntilTwelveThousandBytes) {
  // Each chunk is 5 + 1495 = 1500 bytes, so eight fill the budget exactly and the last two are
  // left out, although the limit of ten chunks would admit them.
  for (int i = 0; i < 10; ++i) add_chunk("doc", "doc-c" + std::to_string(i), "thue " + std::string(1495, 'x'));
  auto found = retrieve_local_context(dir.path(), "thue", {}, 10, nullptr);
  ASSERT_OK(found);
  EXPECT_EQ(found->size(), 8u);
  EXPECT_EQ(found->at(0).title, "doc");  // no documents row: the id stands for the title
}

TEST_F(LocalContext, AChunkPastTheBudgetIsCutByCharactersAndEndsTheList) {
  index_sql("INSERT INTO documents (document_id, title, file_hash) VALUES ('doc', 'Hợp đồng', 'h')");
  // The empty braces store no vector; 3 is the page. This chunk takes 5 + 10,995 = 11,000 bytes
  // and leaves 1,000 of the budget.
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
  // The remaining 1,000 is applied as characters: 5 for "thue " and 995 of "ư", at two bytes each.
  // Cutting by characters never splits one in the middle. doc-c2 is short but does not follow,
  // because a cut chunk is the last.
  EXPECT_EQ(found->at(1).text, "thue " + two_byte.substr(0, 2 * 995));
}

TEST_F(LocalContext, VectorsAndWordsAreFusedAndBadVectorsLeftOut) {
  // The test keeps its own pointer to the embedder so that it can change the model between
  // questions.
  auto model = std::make_shared<FixedEmbedder>();
  model->query_vector = {1, 0, 0, 0};
  embedder = model;
  add_chunk("doc", "doc-c0", "thuế giá trị gia tăng", {0, 1, 0, 0});
  add_chunk("doc", "doc-c1", "không liên quan", {1, 0.1f, 0, 0});
  add_chunk("doc", "doc-c2", "cũng không", {1, 0, 0});  // another length: scores 0 but may still rank
  add_chunk("doc", "doc-c3", "đã xóa", {0.9f, 0, 0, 0});
  // The vector of doc-c3 points the same way as the question's and would score highest, but its
  // chunk is gone, so it must not appear. The row of doc-bad claims 384 dimensions and holds two
  // bytes.
  index_sql(
      "DELETE FROM chunks WHERE chunk_id = 'doc-c3'; "
      "INSERT INTO chunk_embeddings VALUES ('doc-bad', 'doc', 'm', 384, x'0102')");
  // doc-c0 leads because it is found by its word as well, though its vector is at right angles to
  // the question's and scores 0. doc-c1 comes from its vector alone.
  EXPECT_EQ(ids("thuế"), (std::vector<std::string>{"doc-c0", "doc-c1", "doc-c2"}));
  // With the model not on disk there is no vector for the question, and the words alone decide.
  model->on_disk = false;
  EXPECT_EQ(ids("thuế"), std::vector<std::string>{"doc-c0"});
}

TEST_F(LocalContext, VectorsWrittenAfterAQuestionAreSeenByTheNext) {
  auto model = std::make_shared<FixedEmbedder>();
  model->query_vector = {1, 0};
  embedder = model;
  add_chunk("doc", "doc-c0", "một", {0, 1});
  add_chunk("doc", "doc-c1", "hai", {1, 1});
  // No word matches, so the order is that of the cosines with (1, 0): 1/√2 ≈ 0.707 for doc-c1 and
  // 0 for doc-c0. The later doc-c2 scores 1 and goes to the head.
  EXPECT_EQ(ids("không khớp chữ nào"), (std::vector<std::string>{"doc-c1", "doc-c0"}));
  add_chunk("doc", "doc-c2", "ba", {1, 0});
  EXPECT_EQ(ids("không khớp chữ nào"), (std::vector<std::string>{"doc-c2", "doc-c1", "doc-c0"}));
  // An update in place leaves the number of rows as it was, so the copy in memory has to be
  // declared out of date by the call below. The new vector is all zeros and scores 0, level with
  // doc-c0.
  index_sql("UPDATE chunk_embeddings SET embedding = x'0000000000000000' WHERE chunk_id = 'doc-c2'");
  stored_vectors_changed();  // what this process's writers say after writing vectors
  EXPECT_EQ(ids("không khớp chữ nào"), (std::vector<std::string>{"doc-c1", "doc-c0", "doc-c2"}));
}

// The snapshot file of the vectors, as a process that starts anew finds it beside the index.
class VectorFileUse : public LocalContext {
 protected:
  void SetUp() override {
    auto model = std::make_shared<FixedEmbedder>();
    model->query_vector = {1, 0, 0, 0};
    embedder = model;
    // The cosine with the question is i / √(i² + 1 + i % 2), which puts 4 before 5: 4/√17 ≈ 0.970
    // against 5/√27 ≈ 0.962. The ranking thus differs from the order of insertion, and a mix-up of
    // rows would show.
    for (int i = 0; i < 6; ++i) {
      add_chunk("doc", "doc-c" + std::to_string(i), "đoạn " + std::to_string(i),
                {static_cast<float>(i), 1, static_cast<float>(i % 2), 0});
    }
  }
  // The passages of a question that matches no word, ranked by the vectors alone, through the kept index.
  std::vector<std::string> ranked() {
    auto found = retrieve_local_context(dir.path(), "không khớp chữ nào", {}, 10, embedder.get(), index_pools.get());
    EXPECT_OK(found);
    std::vector<std::string> out;
    if (found)
      for (const auto& c : *found) out.push_back(c.chunk_id);
    return out;
  }
  // What a process starting anew has: no copy in memory, and the file as the last writer left it.
  void restart() {
    // The wait comes first: a writing still under way could otherwise leave the next read without
    // the finished file.
    wait_for_vector_file();
    stored_vectors_changed();
  }
  // Whether the copy the last question used came from the file.
  bool mapped() {
    // Ask this after a question. It goes through the same pools and index as ranked(), and with no
    // copy in memory it would have to obtain one itself.
    auto pool = docs_index_pool(index_pools.get(), ws().docs_index_db);
    auto conn = (*pool)->acquire();
    auto count = count_stored_vectors(**conn);
    auto vectors = stored_vectors(**conn, ws().docs_index_db, *count);
    return vectors && (*vectors)->mapped();
  }
  fs::path file() { return vector_file_path(ws().docs_index_db); }
  // A file that cannot be opened gives an empty string and no error, so callers check the size
  // before relying on the bytes.
  std::string file_bytes() {
    std::ostringstream out;
    out << std::ifstream(file(), std::ios::binary).rdbuf();
    return out.str();
  }
};

TEST_F(VectorFileUse, TheFileLeftByAReadIsMappedAtTheNextStartWithTheSamePassages) {
  const auto read = ranked();
  // The first question reads its vectors from the store, even though that read also leaves the
  // file for later.
  EXPECT_FALSE(mapped());
  ASSERT_EQ(read, (std::vector<std::string>{"doc-c4", "doc-c5", "doc-c3", "doc-c2", "doc-c1", "doc-c0"}));
  restart();
  EXPECT_EQ(ranked(), read);
  EXPECT_TRUE(mapped());
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A writing given up says so by its kind, and leaves the file there as it was, with no temporary beside it.
TEST_F(VectorFileUse, AWritingGivenUpIsCancelledAndLeavesTheFileAsItWas) {
  ranked();
  // Without this wait the background writer could still change the file after its bytes are taken
  // for the comparison.
  wait_for_vector_file();
  const std::string before = file_bytes();
  ASSERT_FALSE(before.empty());
  // The flag is set before the call, so the writing is already given up when it starts. The
  // snapshot passed is empty: had it been written, the bytes would differ from those before.
  const std::atomic<bool> give_up{true};
  const Status written = write_vector_file(file(), VectorSnapshot{}, VectorFileKey{}, give_up);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.kind(), ErrorKind::Cancelled);
  EXPECT_EQ(file_bytes(), before);
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// The function edits the file's bytes in place, and may change their number.
struct Damage {
  std::string name;
  std::function<void(std::string&)> apply;
};

// Offsets in the file's header and the start of its rows.
constexpr size_t kGenerationAt = 56, kRowCountAt = 80, kRowsAt = 136, kRowBytes = 28;

// Copies through memcpy because an offset need not be a multiple of 8: the second row starts at
// 136 + 28 = 164. Neither helper checks that eight bytes are there.
void put_u64(std::string& bytes, size_t at, uint64_t value) { std::memcpy(bytes.data() + at, &value, 8); }
uint64_t u64_at(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

class DamagedVectorFile : public VectorFileUse, public ::testing::WithParamInterface<Damage> {};

// Two restarts are needed. After the first, the damaged file must be refused and the passages must
// still be right, read from the store. After the second, the file that this read wrote must be
// accepted.
TEST_P(DamagedVectorFile, IsNotUsedAndIsWrittenAgainFromTheStore) {
  const auto read = ranked();
  wait_for_vector_file();
  std::string bytes = file_bytes();
  ASSERT_GT(bytes.size(), kRowsAt);
  GetParam().apply(bytes);
  ASSERT_OK(write_file_atomic(file(), bytes, 0600));
  restart();
  EXPECT_EQ(ranked(), read);
  EXPECT_FALSE(mapped());
  restart();
  EXPECT_EQ(ranked(), read);
  EXPECT_TRUE(mapped());  // the file written again after the read
}

// The cases cover the length, the header, the rows, the vectors and the ids. The changed component
// is at 136 + 168 + 5 × 16 + 3 = 387: six rows take 6 × 28 = 168 bytes, already a multiple of 8,
// and five vectors of four floats are passed over. Rows begin with their rowid, so a 0 at 164 puts
// the second row below the first. A change in a component or an id leaves the structure intact and
// has to be noticed by content.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedVectorFile,
    ::testing::Values(
        Damage{"Empty", [](std::string& b) { b.clear(); }},
        Damage{"HeaderOnly", [](std::string& b) { b.resize(kRowsAt); }},
        Damage{"CutShortByOneByte", [](std::string& b) { b.pop_back(); }},
        Damage{"OneByteLonger", [](std::string& b) { b.push_back('\0'); }},
        Damage{"AnotherMagic", [](std::string& b) { b[0] ^= 1; }},
        Damage{"AnotherWriteCounter", [](std::string& b) { put_u64(b, kGenerationAt, u64_at(b, kGenerationAt) + 1); }},
        Damage{"MoreRowsThanTheFileHolds", [](std::string& b) { put_u64(b, kRowCountAt, uint64_t{1} << 40); }},
        Damage{"ARowPointingPastTheVectors", [](std::string& b) { b[kRowsAt + 8 + 3] = '\x7f'; }},
        Damage{"ARowidOutOfOrder", [](std::string& b) { put_u64(b, kRowsAt + kRowBytes, 0); }},
        Damage{"AComponentChanged",
               [](std::string& b) { b[kRowsAt + (6 * kRowBytes + 7) / 8 * 8 + 5 * 16 + 3] ^= 0x40; }},
        Damage{"AChunkIdChanged", [](std::string& b) { b[b.size() - 40] ^= 1; }}),
    [](const auto& info) { return info.param.name; });

struct StaleCase {
  std::string name;
  std::string sql;  // run on the store by another connection, as another program would
};

class StaleVectorFile : public VectorFileUse, public ::testing::WithParamInterface<StaleCase> {};

// The write goes to the store while the file stays as it was. The passages must change, which
// shows that the old vectors were not used.
TEST_P(StaleVectorFile, IsNotUsedAfterAWriteBehindThisProcess) {
  const auto before = ranked();
  wait_for_vector_file();
  index_sql(GetParam().sql);
  restart();
  const auto after = ranked();
  EXPECT_FALSE(mapped());
  EXPECT_NE(after, before);
  std::error_code ec;
  // With the file gone the next read can come from nowhere but the store, which makes it the
  // measure for the passages found before.
  fs::remove(file(), ec);
  restart();
  EXPECT_EQ(ranked(), after);  // what the store gives read afresh
}

// A count of rows together with the highest rowid would miss these writes, so a stale file has to
// be recognised by the write counter and by the trigger that moves it.
INSTANTIATE_TEST_SUITE_P(
    Writes, StaleVectorFile,
    ::testing::Values(
        // The same number of rows and the same highest rowid.
        StaleCase{"AVectorRewrittenInPlace",
                  "UPDATE chunk_embeddings SET embedding = x'0000803f000000000000000000000000' "
                  "WHERE chunk_id = 'doc-c0'"},
        StaleCase{"ARowRemovedAndAnotherPutBelowTheHighest",
                  "DELETE FROM chunk_embeddings WHERE chunk_id = 'doc-c1'; "
                  "INSERT INTO chunk_embeddings (rowid, chunk_id, document_id, model, dim, embedding) "
                  "VALUES (2, 'doc-c0b', 'doc', 'm', 4, x'0000803f000000000000000000000000')"},
        // A program that drops the counting trigger before it writes: the trigger is put back, the counter moved.
        StaleCase{"WrittenWithoutTheTrigger",
                  "DROP TRIGGER chunk_embeddings_counted_update; "
                  "UPDATE chunk_embeddings SET embedding = x'0000803f000000000000000000000000' "
                  "WHERE chunk_id = 'doc-c0'"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocalContext, StrictLocalSendsNoContextAndOpensNoIndex) {
  RagQueryParams params;
  params.question = "  hóa đơn  ";
  params.privacy_mode = "strict_local";
  // The attached document adds no passage either under this mode.
  Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {"d"});
  EXPECT_EQ(body["local_context"], Json::array());
  EXPECT_EQ(body["question"], "hóa đơn");
  // The workspace directory is still absent, so nothing was opened or created on the way to the
  // body.
  EXPECT_FALSE(fs::exists(ws().root));
}

struct PrivacyCase {
  std::string name;
  std::optional<std::string> mode;
  std::string sent_text;
};

// An absent mode means "private_mask", but an empty one does not. The match is exact, so
// "Private_Mask" leaves the 13 digits readable.
class RequestPrivacy : public AssistantFixture, public ::testing::WithParamInterface<PrivacyCase> {};

TEST_P(RequestPrivacy, MasksOnlyUnderPrivateMask) {
  add_chunk("doc", "doc-c0", "tài khoản 0123456789012 ngân hàng");
  RagQueryParams params;
  params.question = "tài khoản";
  params.privacy_mode = GetParam().mode;
  Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {});
  ASSERT_EQ(body["local_context"].size(), 1u);
  EXPECT_EQ(body["local_context"][0]["text"], GetParam().sent_text);
  // The mode is passed on as given, even one that is unknown or empty; just an absent one is
  // filled in.
  EXPECT_EQ(body["privacy_mode"], GetParam().mode.value_or("private_mask"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RequestPrivacy,
    ::testing::Values(PrivacyCase{"Absent", std::nullopt, "tài khoản ************* ngân hàng"},
                      PrivacyCase{"PrivateMask", "private_mask", "tài khoản ************* ngân hàng"},
                      PrivacyCase{"OtherCase", "Private_Mask", "tài khoản 0123456789012 ngân hàng"},
                      PrivacyCase{"Empty", "", "tài khoản 0123456789012 ngân hàng"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocalContext, TheBodyCarriesTheDefaultsAndTheUtcDate) {
  // 20:30 UTC: already the next day east of UTC, still this day in the body.
  clock.set(std::chrono::sys_days{std::chrono::year{2025} / 1 / 31} + std::chrono::hours(20) +
            std::chrono::minutes(30));
  RagQueryParams params;
  params.question = "thuế";
  params.save_history = true;
  params.mst = "";
  // The whole body is compared, so a field added, renamed or given another default fails here.
  // save_history goes out as false although the caller asked for true.
  EXPECT_EQ(write_json(build_rag_request(dir.path(), clock, nullptr, params, "s1", {"a", "b"})),
            R"({"applicable_date":"2025-01-31","attached_doc_ids":["a","b"],"filters":{},"local_context":[],)"
            R"("mst":"","privacy_mode":"private_mask","query_mode":"quick_lookup","question":"thuế",)"
            R"("save_history":false,"session_id":"s1","use_public_legal_corpus":true,"use_web_fallback":true})");
  // A date that is given is sent with its blanks, unlike the question, which is trimmed.
  params.applicable_date = " 2024-07-01 ";
  params.mst.reset();
  Json body = build_rag_request(dir.path(), clock, nullptr, params, "s1", {});
  EXPECT_EQ(body["applicable_date"], " 2024-07-01 ");
  // An absent mst is sent as null, whereas the empty one above stays an empty string.
  EXPECT_TRUE(body["mst"].is_null());
}

}  // namespace
}  // namespace sokara::assistant
