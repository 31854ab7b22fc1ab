/*
 * Takes a research job from its submission through the polls to an answer kept in a chat session,
 * against a scripted backend and a pacer that records pauses. Failure has two levels: in these
 * tests the Result stays ok even when the backend refuses or the job fails, and the failure is
 * found in the reply's success and error. Replies must be set before run(), which returns once the
 * job has ended or timed out. The session id is not known beforehand, so expected events are built
 * from the one in the reply.
 */
#include "assistant/research_job.h"

#include <gtest/gtest.h>

#include <chrono>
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

constexpr const char* kJobs = "/api/v1/research/jobs";

class Research : public AssistantFixture {
 protected:
  // A session_id of blanks counts as none, so the tests take the session's id from the reply.
  Result<records::ApiResponse> run(const std::string& question = "Phân tích thuế TNDN") {
    ResearchJobParams params;
    params.question = question;
    params.session_id = "   ";
    params.privacy_mode = "strict_local";
    return research_job(env(), params);
  }
  // Returns whole payloads, not just stage names; the tests of endings use their number alone.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : events_named("research-progress")) out.push_back(write_json(e.payload));
    return out;
  }
};

TEST_F(Research, AJobCompletedAtTheFirstPollAnswersAfterOneSecond) {
  backend.reply("POST", kJobs, 200, R"({"job_id":42})");
  backend.reply("GET", "/api/v1/research/jobs/42", 200,
                R"({"status":"completed","progress":1,"result":{"answer":"Kết luận","assistant_message_id":7}})");
  auto reply = run();
  // The message takes its text from the level that failed: the reply's error if there is a reply,
  // otherwise the Result's own.
  ASSERT_TRUE(reply.ok() && reply->success) << (reply ? *reply->error : reply.error());
  EXPECT_EQ(reply->data["answer"], "Kết luận");
  const std::string session = reply->data["session_id"];
  // The poll reply has no message, so its status "completed" fills that field of the event.
  EXPECT_EQ(stages(), (std::vector<std::string>{R"({"message":"Đang tạo research job...","session_id":")" + session +
                                                    R"(","stage":"queued"})",
                                                R"({"job_id":"42","message":"completed","progress":1,"session_id":")" +
                                                    session + R"(","stage":"completed"})"}));
  EXPECT_EQ(pacer.pauses(), std::vector<std::chrono::milliseconds>{1000ms});
  auto sessions = *list_chat_sessions(ws());
  // The title is not taken from the question. Two messages are kept in the local session although
  // the backend is told not to save the history.
  EXPECT_EQ(sessions.at(0).title, "Nghiên cứu sâu");
  EXPECT_EQ(sessions.at(0).message_count, 2);
  auto submitted = bodies_to(kJobs);
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0]["query_mode"], "deep_research");
  EXPECT_EQ(submitted[0]["save_history"], false);
}

struct EndCase {
  std::string name;
  std::vector<ScriptedReply> polls;
  std::string outcome;  // the answer text, or "error: " and the failure
  // Counts events from the polls alone. A 429 or a failed poll adds none, so three polls of which
  // one is a 429 give 2.
  size_t poll_events;
};

class ResearchEnd : public Research, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ResearchEnd, EndsAsTheJobSays) {
  backend.reply("POST", kJobs, 200, R"({"job_id":"job-1"})");
  backend.script("GET", "/api/v1/research/jobs/job-1", GetParam().polls);
  auto reply = run();
  ASSERT_OK(reply);
  EXPECT_EQ(reply->success ? std::string(reply->data["answer"]) : "error: " + *reply->error, GetParam().outcome);
  // The extra event is the one that announces the submission.
  EXPECT_EQ(stages().size(), 1 + GetParam().poll_events);
}

// A result key wins even when it is null: the answer is then empty although the body has an answer
// beside it. Without that key the answer is read from the body itself, as in RateLimitedThenDone.
// An error of "null" is passed over in favour of detail.
INSTANTIATE_TEST_SUITE_P(
    Polls, ResearchEnd,
    ::testing::Values(
        EndCase{"FailedWithDetail",
                {reply_of(200, R"({"status":"failed","error":"null","detail":"hết hạn"})")},
                "error: hết hạn",
                1},
        EndCase{"ErrorWithoutText", {reply_of(200, R"({"status":"error"})")}, "error: Research failed", 1},
        EndCase{"RateLimitedThenDone",
                {reply_of(429, "chậm lại"), reply_of(200, R"({"status":"running","message":null})"),
                 reply_of(200, R"({"status":"completed","answer":"toàn bộ"})")},
                "toàn bộ",
                2},
        EndCase{"NullResult", {reply_of(200, R"({"status":"completed","result":null,"answer":"x"})")}, "", 1},
        EndCase{"PollFails", {reply_of(500, "")}, "error: Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ)", 0},
        EndCase{"ATextMentioning429IsNoRateLimit",
                {reply_of(500, "mã 429")},
                "error: Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ): mã 429",
                0}),
    [](const auto& info) { return info.param.name; });

TEST_F(Research, AJobThatNeverEndsTimesOutAfterSixHundredSeconds) {
  backend.reply("POST", kJobs, 200, R"({"job_id":"j"})");
  // The status is compared with its case: "Completed" does not end the job, and an unknown status
  // keeps it polling instead of failing it.
  backend.reply("GET", "/api/v1/research/jobs/j", 200, R"({"status":"Completed"})");
  auto reply = run();
  ASSERT_OK(reply);
  EXPECT_EQ(reply->error, "Research timeout (>10 phút). job_id=j");
  // 600 polls at one second make 600 s, which is not yet past the limit, so one more is sent.
  EXPECT_EQ(backend.requests_to("/api/v1/research/jobs/j").size(), 601u);
}

TEST_F(Research, ASubmissionWithoutAJobIdFails) {
  backend.reply("POST", kJobs, 200, R"({"job_id":null})");
  auto reply = run();
  ASSERT_OK(reply);
  EXPECT_EQ(reply->error, "Research job thiếu job_id");
  // A second reply for the same route replaces the first, so the next run is refused at the
  // submission itself.
  backend.reply("POST", kJobs, 502, "");
  EXPECT_EQ(
      *run()->error,
      "Không tạo được research job: Máy chủ trợ lý trả lời mã 502 (cổng vào máy chủ không nhận được trả lời hợp lệ)");
}

}  // namespace
}  // namespace sokara::assistant
