#include "assistant/backend_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/backend_stand_in.h"
#include "support/result_assert.h"

namespace sokara::assistant {
namespace {

using namespace std::chrono_literals;
using testing::BackendStandIn;
using testing::reply_of;
using testing::ScriptedReply;

// The two pieces join to {"answer":"Thuế"}. The cases built from them share this text and differ
// in how the body ends, and in one case in the status.
ScriptedReply json_in_pieces(ScriptedReply::End end) {
  ScriptedReply r;
  r.pieces = {R"({"answer":)", R"("Thuế"})"};
  r.end = end;
  return r;
}

struct CutCase {
  std::string name;
  ScriptedReply reply;
  std::string outcome;  // the JSON text, or "error: " and the start of the error
};

class CutReply : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutReply, ASuccessfulReplyMustArriveWhole) {
  BackendStandIn backend;
  backend.script("POST", "/api/v1/rag/query", {GetParam().reply});
  RagBackend client = rag_backend(backend.settings());
  // Kept short because the stalled case has to wait until this limit runs out.
  client.call_limit = 300ms;
  auto result = rag_http_json(client, "POST", "/rag/query", Json{{"question", "q"}});
  const std::string got = result ? write_json(*result) : "error: " + result.error();
  // Compares only the start, because a read error goes on with details that the cases leave open.
  EXPECT_TRUE(got.starts_with(GetParam().outcome)) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CutReply,
    ::testing::Values(
        CutCase{"Complete", json_in_pieces(ScriptedReply::End::complete), R"({"answer":"Thuế"})"},
        CutCase{"ClosedMidBody", json_in_pieces(ScriptedReply::End::abrupt_close),
                "error: Không đọc hết phản hồi RAG: "},
        CutCase{"StalledMidBody", json_in_pieces(ScriptedReply::End::stall), "error: Không đọc hết phản hồi RAG: "},
        CutCase{"ErrorStatusCut",
                [] {
                  // The status outranks the cut: a 502 whose body breaks off is reported by its
                  // code, not as a reply that could not be read.
                  auto r = json_in_pieces(ScriptedReply::End::abrupt_close);
                  r.status = 502;
                  return r;
                }(),
                "error: Máy chủ trợ lý trả lời mã 502 (cổng vào máy chủ không nhận được trả lời hợp lệ)"}),
    [](const auto& info) { return info.param.name; });

TEST(RagHttpJson, SendsTheBodyAsJsonWithTheClientIdentification) {
  BackendStandIn backend;
  backend.reply("POST", "/api/v1/rag/chat/sync", 200, "");
  // The path lacks its leading slash and still reaches /api/v1/rag/chat/sync. Keys given as b, a
  // go out as a, b, and "ư" is sent as itself, not as an escape.
  auto result = rag_http_json(rag_backend(backend.settings()), "POST", "rag/chat/sync", Json{{"b", 1}, {"a", "ư"}});
  ASSERT_OK(result);
  // A successful reply with an empty body counts as JSON null, not as a parse error.
  EXPECT_TRUE(result->is_null());
  auto seen = backend.requests_to("/api/v1/rag/chat/sync");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"a":"ư","b":1})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("X-App-Id"), "sokara-rag");
}

TEST(RagHttpJson, AReplyDeeperThanTheSharedLimitIsRefused) {
  BackendStandIn backend;
  // Well-formed JSON, 600 arrays deep, so the depth alone causes the refusal.
  backend.reply("GET", "/api/v1/rag/health", 200, std::string(600, '[') + std::string(600, ']'));
  auto result = rag_http_get(rag_backend(backend.settings()), "/rag/health");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Không parse được phản hồi RAG: ")) << result.error();
}

struct LinkCase {
  std::string name;
  std::string link;
  std::string resolved;  // "B" stands for the base address; "error: " and the text for a failure
};

class ResolveCitationUrl : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ResolveCitationUrl, MakesAnAbsoluteAddress) {
  RagBackend backend{.base_url = "https://be.example"};
  auto result = resolve_citation_url(backend, GetParam().link);
  std::string expected = GetParam().resolved;
  if (expected.starts_with("B")) expected = "https://be.example" + expected.substr(1);
  EXPECT_EQ(result ? *result : "error: " + result.error(), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, ResolveCitationUrl,
                         ::testing::Values(LinkCase{"Https", "https://luat.vn/a?b=1", "https://luat.vn/a?b=1"},
                                           LinkCase{"HttpTrimmed", "  http://luat.vn/a ", "http://luat.vn/a"},
                                           LinkCase{"Relative", "docs/12", "B/api/v1/docs/12"},
                                           LinkCase{"Absolute", "/docs/12", "B/api/v1/docs/12"},
                                           LinkCase{"UnderApi", "/api/v1/files/3", "B/api/v1/files/3"},
                                           LinkCase{"UpperCaseScheme", "HTTPS://luat.vn", "B/api/v1/HTTPS://luat.vn"},
                                           LinkCase{"Blank", "  \t", "error: Thiếu URL"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::assistant
