#include "assistant/sse_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/http_client.h"
#include "support/backend_stand_in.h"
#include "support/result_assert.h"

namespace sokara::assistant {
namespace {

using testing::BackendStandIn;
using testing::ScriptedReply;
using testing::sse_block;
using testing::sse_reply;

// Events as one text: "name=data" per event, joined by " | ", so that a case reads as one line.
std::string shown(const std::vector<SseEvent>& events) {
  std::string out;
  for (const SseEvent& e : events) {
    if (!out.empty()) out += " | ";
    out += e.event + "=" + e.data;
  }
  return out;
}

struct BlockCase {
  std::string name;
  std::string buffer;
  std::string events;
  std::string rest;  // what stays in the buffer
};

class ParseSseEvents : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ParseSseEvents, TakesTheCompleteBlocksOffTheBuffer) {
  SseStream stream;
  EXPECT_EQ(shown(stream.feed(GetParam().buffer)), GetParam().events);
  EXPECT_EQ(stream.buffer(), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ParseSseEvents,
    ::testing::Values(
        BlockCase{"NamedEvent", "event: token\ndata: {\"delta\":\"x\"}\n\n", "token={\"delta\":\"x\"}", ""},
        BlockCase{"DataOnlyIsMessage", "data: x\n\n", "message=x", ""},
        BlockCase{"DataLinesJoined", "data: a\ndata: b\n\n", "message=a\nb", ""},
        BlockCase{"LeadingBlanksOfData", "data:x\n\ndata: x\n\ndata:   x \n\n", "message=x | message=x | message=x ",
                  ""},
        BlockCase{"EventNameTrimmed", "event:  status  \ndata: 1\n\n", "status=1", ""},
        BlockCase{"EmptyEventName", "event:\ndata: 1\n\n", "=1", ""},
        BlockCase{"EmptyDataLine", "data:\n\n", "message=", ""},
        BlockCase{"EventWithoutDataGivesNothing", "event: ping\n\nrest", "", "rest"},
        BlockCase{"LaterEventLineWins", "event: a\nevent: b\ndata: 1\n\n", "b=1", ""},
        BlockCase{"OtherFieldsIgnored", ": comment\nid: 7\nretry: 5\nDATA: no\nEvent: no\ndata: yes\n\n", "message=yes",
                  ""},
        BlockCase{"IncompleteBlockStays", "event: token\ndata: x\n", "", "event: token\ndata: x\n"},
        BlockCase{"ThreeLineFeeds", "data: a\n\n\ndata: b\n\n", "message=a | message=b", ""},
        BlockCase{"CrLfLinesLoseTheirCr", "event: t\r\ndata: a\r\ndata: b\r\n\n", "t=a\nb\r", ""},
        BlockCase{"CrLfCrLfEndsNoBlock", "data: a\r\n\r\n", "", "data: a\r\n\r\n"},
        BlockCase{"SeveralBlocksInOrder", "data: 1\n\nevent: e\ndata: 2\n\ndata: 3", "message=1 | e=2", "data: 3"}),
    [](const auto& info) { return info.param.name; });

// Events received when `body` arrives in the pieces cut at `cuts`.
std::string fed(const std::string& body, const std::vector<size_t>& cuts) {
  SseStream stream;
  std::vector<SseEvent> all;
  size_t from = 0;
  auto take = [&](size_t to) {
    for (auto& e : stream.feed(std::string_view(body).substr(from, to - from))) all.push_back(std::move(e));
    from = to;
  };
  for (size_t cut : cuts) take(cut);
  take(body.size());
  return shown(all);
}

const std::string kVietnameseStream = sse_block("status", R"({"stage":"bắt đầu"})") +
                                      sse_block("token", R"({"delta":"Thuế giá trị gia tăng 𝔸"})") +
                                      "event: done\r\ndata: {\"answer\":\"Đúng\"}\r\n\n";

TEST(SseStream, EverySplitOfTheBodyGivesTheSameEventsAsOneChunk) {
  const std::string whole = fed(kVietnameseStream, {});
  ASSERT_EQ(whole,
            "status={\"stage\":\"bắt đầu\"} | token={\"delta\":\"Thuế giá trị gia tăng 𝔸\"} | "
            "done={\"answer\":\"Đúng\"}\r");  // a block's last line keeps its CR
  for (size_t cut = 1; cut < kVietnameseStream.size(); ++cut) {
    EXPECT_EQ(fed(kVietnameseStream, {cut}), whole) << "cut at " << cut;
  }
  std::vector<size_t> every_byte;
  for (size_t i = 1; i < kVietnameseStream.size(); ++i) every_byte.push_back(i);
  EXPECT_EQ(fed(kVietnameseStream, every_byte), whole);
}

TEST(SseStream, IllFormedBytesBecomeOneReplacementEach) {
  // A lone continuation byte, a cut three-byte sequence followed by a letter, an overlong form and a surrogate.
  EXPECT_EQ(fed("data: a\x80"
                "b\xE1\xBB"
                "c\xC0\xAF"
                "d\xED\xA0\x80"
                "e\n\n",
                {}),
            "message=a\uFFFDb\uFFFDc\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFDe");
  // The same character cut by a chunk boundary is held and completed by the next chunk.
  EXPECT_EQ(fed("data: \xE1\xBB\x87\n\n", {7, 8}), "message=\xE1\xBB\x87");
  // Held bytes that the next chunk does not complete are ill-formed.
  EXPECT_EQ(fed("data: \xE1\xBB"
                "x\n\n",
                {7}),
            "message=\uFFFDx");
}

TEST(SseStream, ALargeBlockInSmallChunksKeepsOnlyItsRest) {
  SseStream stream;
  const std::string data(100'000, 'x');
  for (size_t i = 0; i < data.size(); i += 1000) EXPECT_TRUE(stream.feed(data.substr(i, 1000)).empty());
  EXPECT_EQ(stream.feed("\n\n").size(), 0u);  // a block without "data:" gives no event
  EXPECT_TRUE(stream.buffer().empty());
}

// Through the shared HTTP client from the stand-in backend: the pieces arrive as separate chunks.
TEST(SseStream, ChunksFromTheStandInBackendGiveTheSameEvents) {
  BackendStandIn backend;
  const size_t in_name = kVietnameseStream.find("ken");      // inside the event name "token"
  const size_t in_letter = kVietnameseStream.find("ế") + 1;  // between the bytes of a Vietnamese letter
  ScriptedReply reply = sse_reply(kVietnameseStream, {in_name, in_letter}, ScriptedReply::End::abrupt_close);
  reply.gap = std::chrono::milliseconds(5);
  backend.script("POST", "/api/v1/rag/query/stream", {reply});

  auto client = http::Client::create();
  ASSERT_OK(client);
  http::Request request;
  request.method = "POST";
  request.url = backend.base_url() + "/api/v1/rag/query/stream";
  SseStream stream;
  std::vector<SseEvent> events;
  int chunks = 0;
  auto response = client->stream(request, [&](const http::Response&, std::string_view chunk) {
    ++chunks;
    for (auto& e : stream.feed(chunk)) events.push_back(std::move(e));
    return true;
  });
  ASSERT_OK(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body_error.has_value()) << "the connection was closed mid-body";
  EXPECT_GE(chunks, 3);
  EXPECT_EQ(shown(events), fed(kVietnameseStream, {}));
}

}  // namespace
}  // namespace sokara::assistant
