/*
 * Runs an OCR job against a scripted backend, from the upload to the last poll, and compares what
 * comes back word for word. The fixture writes a small file and hands it to ocr_gateway_job with
 * the test environment. The backend answers from replies that a test must set before the run, and
 * it keeps the requests, while the pacer keeps the pauses. Tests then read the traces of a run:
 * the extract or its error, the bodies sent and the progress events. The last test skips the
 * backend and gives parse_ocr_document its JSON directly.
 */
#include "assistant/ocr_gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "assistant_env_fixture.h"
#include "support/result_assert.h"

namespace sokara::assistant {
namespace {

using namespace std::chrono_literals;
using testing::AssistantFixture;
using testing::reply_of;
using testing::ScriptedReply;

constexpr const char* kJobs = "/api/v1/ocr/jobs";

class OcrJob : public AssistantFixture {
 protected:
  // The stream is a temporary, so it is flushed and closed before the path is returned.
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  Result<documents::DocumentExtract> run(const std::optional<std::string>& provider = std::nullopt,
                                         std::optional<int64_t> hint = std::nullopt) {
    return ocr_gateway_job(env(), file("scan.png", "PNGDATA"), "scan.png", "image/png", provider, hint);
  }
  // Events pile up over the whole test, not per run, so a test with several runs compares running
  // totals. Payloads are compared as text, with their keys in alphabetical order.
  std::vector<std::string> progress() {
    std::vector<std::string> out;
    for (const auto& e : events_named("ocr-progress")) out.push_back(write_json(e.payload));
    return out;
  }
};

TEST_F(OcrJob, UploadsTheFilePollsEvery800MsAndReadsTheCompletedResult) {
  backend.reply("POST", kJobs, 200, R"({"job_id":42,"provider":"mistral","estimated_cost_usd":0.002})");
  // A 429 between two good answers must not end the job: it is reported as progress and polling
  // goes on. The numeric id 42 from the submission has become text in the path.
  backend.script("GET", "/api/v1/ocr/jobs/42",
                 {reply_of(200, R"({"status":"queued","provider":"mistral","ttl_seconds":600})"), reply_of(429, "chậm"),
                  reply_of(200, R"({"status":"completed","provider":"mistral","result":{"text":"Hóa đơn",
                    "confidence":0.93,"pages":[{"text":"a"},{"page":7,"text":"b"},{"text":"  "},{"text":"c"}]}})")});
  // A page hint of 900 is lowered to 500 before it is sent, while the provider goes out with its
  // blanks.
  auto extract = run("  mistral ", 900);
  ASSERT_OK(extract);
  EXPECT_EQ(extract->text, "Hóa đơn");
  EXPECT_DOUBLE_EQ(extract->confidence, 0.93);
  // Four pages come in and the blank one is dropped. A page without a number takes its place among
  // the kept ones: "c" is fourth in the reply but third here, while "b" keeps its own 7.
  ASSERT_EQ(extract->pages.size(), 3u);
  EXPECT_EQ(extract->pages[0].page, 1u);
  EXPECT_EQ(extract->pages[1].page, 7u);
  EXPECT_EQ(extract->pages[2].page, 3u);
  EXPECT_EQ(extract->parser, "ocr-gateway:mistral");
  EXPECT_EQ(extract->ocr_model, "mistral");
  EXPECT_TRUE(extract->used_ocr);
  // Three polls and three pauses: the job waits before its first poll too.
  EXPECT_EQ(pacer.pauses(), (std::vector<std::chrono::milliseconds>{800ms, 800ms, 800ms}));

  auto sent = bodies_to(kJobs);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["content_base64"], "UE5HREFUQQ==");
  EXPECT_EQ(sent[0]["provider"], "  mistral ");
  EXPECT_EQ(sent[0]["page_hint"], 500);
  EXPECT_EQ(sent[0]["mime_type"], "image/png");
  // The first event has no job_id, as it precedes the answer to the submission. The 429 event
  // leaves out ttl_seconds, whereas the completed one carries it as null because its reply names
  // none.
  EXPECT_EQ(
      progress(),
      (std::vector<std::string>{
          R"({"file_name":"scan.png","message":"Đang tạo OCR job trên BE...","stage":"queued"})",
          R"({"estimated_cost_usd":0.002,"job_id":"42","message":"OCR job đã xếp hàng, đang poll...","provider":"mistral","stage":"queued"})",
          R"({"job_id":"42","message":"OCR đang xếp hàng...","provider":"mistral","stage":"queued","ttl_seconds":600})",
          R"({"job_id":"42","message":"OCR đang quá tải (429), thử lại...","stage":"running"})",
          R"({"job_id":"42","message":"OCR xong — đang lưu trên máy","provider":"mistral","stage":"completed","ttl_seconds":null})"}));
}

struct EndCase {
  std::string name;
  std::vector<ScriptedReply> polls;
  std::string error;
};

class OcrJobEnd : public OcrJob, public ::testing::WithParamInterface<EndCase> {};

TEST_P(OcrJobEnd, EndsWithTheJobsOwnText) {
  backend.reply("POST", kJobs, 200, R"({"job_id":"j-1"})");
  backend.script("GET", "/api/v1/ocr/jobs/j-1", GetParam().polls);
  auto extract = run();
  ASSERT_FALSE(extract.ok());
  EXPECT_EQ(extract.error(), GetParam().error);
}

// Refusals are told apart by HTTP status, not by text: the 500 whose body mentions 404 is not
// taken for a lost job. The string "null" in error counts as no text, so "OCR failed" is used. A
// missing status is handled as an unknown one, with nothing after the colon.
INSTANTIATE_TEST_SUITE_P(
    Polls, OcrJobEnd,
    ::testing::Values(
        EndCase{"Lost", {reply_of(404, "")}, "OCR job hết TTL / không tìm thấy (404). job_id=j-1. Hãy OCR lại."},
        EndCase{"Unavailable",
                {reply_of(503, "bảo trì")},
                "Dịch vụ OCR đang tạm ngừng: Máy chủ trợ lý trả lời mã 503 (máy chủ đang quá tải hoặc bảo trì, hãy thử "
                "lại sau): bảo trì"},
        EndCase{"OtherRefusalMentioning404",
                {reply_of(500, "mã 404")},
                "Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ): mã 404"},
        EndCase{"FailedWithNullError", {reply_of(200, R"({"status":"failed","error":"null"})")}, "OCR failed"},
        EndCase{"FailedWithText", {reply_of(200, R"({"status":"failed","error":"ảnh mờ"})")}, "ảnh mờ"},
        EndCase{"CompletedWithoutResult",
                {reply_of(200, R"({"status":"completed","result":null})")},
                "OCR completed nhưng thiếu result"},
        EndCase{"UnknownStatus", {reply_of(200, R"({"status":"done"})")}, "OCR status không hỗ trợ: done"},
        EndCase{"NoStatus", {reply_of(200, R"({})")}, "OCR status không hỗ trợ: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(OcrJob, AJobThatNeverEndsTimesOutAfterFiveMinutes) {
  backend.reply("POST", kJobs, 200, R"({"job_id":"j"})");
  // One reply() serves every poll of this job, where script() above lists its answers in order.
  backend.reply("GET", "/api/v1/ocr/jobs/j", 200, R"({"status":"running"})");
  auto extract = run();
  ASSERT_FALSE(extract.ok());
  EXPECT_EQ(extract.error(), "OCR timeout (>5 phút). job_id=j");
  EXPECT_EQ(backend.requests_to("/api/v1/ocr/jobs/j").size(), 376u);  // 375 × 800 ms = 300 s, then one more
}

// The first run does post, and fails on the empty job_id. Its one body and one event are the
// baseline: the two calls after it fail on the file itself and must add to neither count.
TEST_F(OcrJob, RefusesBeforeSendingAnything) {
  backend.reply("POST", kJobs, 200, R"({"job_id":""})");
  auto no_id = run();
  ASSERT_FALSE(no_id.ok());
  EXPECT_EQ(no_id.error(), "OCR gateway không trả job_id");
  EXPECT_EQ(progress().size(), 1u);

  const auto big = dir.path() / "big.png";
  // The file has to exist before resize_file can change it; it then grows to one byte past the
  // limit without the test writing that content.
  std::filesystem::resize_file(file("big.png", ""), kMaxOcrUploadBytes + 1);
  auto too_big = ocr_gateway_job(env(), big, "big.png", std::nullopt, std::nullopt);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error(), "File quá lớn để OCR qua gateway (>40MB). Hãy nén hoặc tách file.");

  auto missing = ocr_gateway_job(env(), dir.path() / "none.png", "none.png", std::nullopt, std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("Không đọc file để OCR: ")) << missing.error();
  EXPECT_EQ(bodies_to(kJobs).size(), 1u);
  EXPECT_EQ(progress().size(), 1u);
}

TEST(OcrResult, PoorPagesGiveTheWholeTextAsPageOne) {
  auto extract = parse_ocr_document(Json::parse(R"({"text":"abc","confidence":"0.9","pages":[{"text":" "}]})"), "ocr");
  ASSERT_EQ(extract.pages.size(), 1u);
  EXPECT_EQ(extract.pages[0].page, 1u);
  EXPECT_EQ(extract.pages[0].text, "abc");
  // The confidence in the reply is a string, not a number, so 0.85 is used in its place.
  EXPECT_DOUBLE_EQ(extract.confidence, 0.85);
  EXPECT_TRUE(parse_ocr_document(Json::parse(R"({"text":"  "})"), "ocr").pages.empty());
}

}  // namespace
}  // namespace sokara::assistant
