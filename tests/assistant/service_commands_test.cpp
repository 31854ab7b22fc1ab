/*
 * Checks the assistant's backend helpers and commands by comparing their exact output with literal
 * text, including the Vietnamese error messages. Path building is tested as a plain function; the
 * HTTP helpers and commands run against a local server that a test starts, points the settings at
 * and reads requests back from. Replies have to be registered before the call, because the call is
 * what triggers the request. Command tests build a runner from the command table, call by name
 * with JSON arguments and look at whether the reply resolved and at its text. Only the
 * active-company test hands the runner an application state, and it checks that state after the
 * call.
 */
#include "assistant/service_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assistant/backend_client.h"
#include "assistant/commands.h"
#include "db/app_state.h"
#include "support/backend_stand_in.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"

namespace sokara::assistant {
namespace {

using testing::CommandRunner;
using testing::DeadPort;
using testing::reply_with;
using testing::StandInServer;

struct PathCase {
  // Becomes the suffix of the test name through the lambda that closes the instantiation, so it
  // must be unique in the suite and made of letters and digits. The other case types below follow
  // the same rule.
  std::string name;
  std::string path;
  std::string expected;
};

class RagApiPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(RagApiPath, PutsThePathUnderApiV1) { EXPECT_EQ(rag_api_path(GetParam().path), GetParam().expected); }

// Blanks are trimmed first, then the prefix is added unless the path already starts with it. The
// slash after v1 is part of that check: "/api/v1/rag/health" stays as it is, while "/api/v1"
// counts as an ordinary path and becomes "/api/v1/api/v1". An empty path gives the bare prefix,
// and a query string is carried along untouched.
INSTANTIATE_TEST_SUITE_P(
    Paths, RagApiPath,
    ::testing::Values(PathCase{"Relative", "rag/query", "/api/v1/rag/query"},
                      PathCase{"Absolute", "/rag/query", "/api/v1/rag/query"},
                      PathCase{"AlreadyUnderApi", "/api/v1/rag/health", "/api/v1/rag/health"},
                      PathCase{"Blanks", "  /rag/health  ", "/api/v1/rag/health"},
                      PathCase{"Query", "rag/updates?date=today", "/api/v1/rag/updates?date=today"},
                      PathCase{"Empty", "", "/api/v1/"}, PathCase{"OnlyQuery", "?x=1", "/api/v1/?x=1"},
                      PathCase{"ApiWithoutSlash", "/api/v1", "/api/v1/api/v1"}),
    [](const auto& info) { return info.param.name; });

// Fields other than the backend address keep their defaults.
InstallSettings pointing_at(const std::string& base) {
  InstallSettings settings;
  settings.service_backend_url = base;
  return settings;
}

RagBackend backend_at(const std::string& base) { return rag_backend(pointing_at(base)); }

// Success and failure share one expected string, so a case that fails where it should succeed
// shows its error text in the assertion output.
struct ReplyCase {
  std::string name;
  int status;
  std::string body;
  std::string expected;  // the JSON text of the result, or "error: " and its text
};

class RagHttpJson : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(RagHttpJson, ClassifiesTheReply) {
  StandInServer server;
  // Registered under the full path while the call below passes the short one, so the case also
  // covers the added prefix.
  server.on("GET", "/api/v1/rag/health", reply_with(GetParam().status, GetParam().body));
  auto result = rag_http_get(backend_at(server.url()), "/rag/health");
  EXPECT_EQ(result ? write_json(*result) : "error: " + result.error(), GetParam().expected);
  // One request is expected for the error statuses too, which means the helper does not retry. It
  // is an ASSERT because the next line indexes the first request.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("X-App-Id"), "sokara-rag");
}

// Object keys come back sorted, so {"b":1,"a":[true]} is written with "a" first. An empty body
// with a success status is null, not a parse error. For an error status the text after the code is
// taken from "detail" when the body is such an object, here just x, and with an empty body the
// colon is left out as well.
INSTANTIATE_TEST_SUITE_P(
    Replies, RagHttpJson,
    ::testing::Values(
        ReplyCase{"JsonObject", 200, R"({"b":1,"a":[true]})", R"({"a":[true],"b":1})"},
        ReplyCase{"EmptyOk", 200, "", "null"}, ReplyCase{"BlankNoContent", 204, "", "null"},
        ReplyCase{
            "NotFoundWithBlanks", 404, "  {\"detail\":\"x\"}\n",
            R"(error: Máy chủ trợ lý trả lời mã 404 (không tìm thấy địa chỉ được gọi: máy chủ chưa có chức năng này hoặc địa chỉ sai): x)"},
        ReplyCase{"ServerErrorEmpty", 500, "", "error: Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ)"}),
    [](const auto& info) { return info.param.name; });

TEST(RagHttpJsonFailure, ParseErrorNamesTheCause) {
  StandInServer server;
  server.on("GET", "/api/v1/x", reply_with(200, "ok"));
  auto result = rag_http_get(backend_at(server.url()), "x");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Không parse được phản hồi RAG: ")) << result.error();
  // Some cause must follow the prefix, but its wording is left open.
  EXPECT_GT(result.error().size(), std::string("Không parse được phản hồi RAG: ").size());
}

TEST(RagHttpJsonFailure, UnreachableBackend) {
  DeadPort port(DeadPort::Kind::refusing);
  std::string base = port.url("");
  auto result = rag_http_get(backend_at(base), "/rag/updates");
  ASSERT_FALSE(result);
  // Only the prefix is compared, since what follows describes the connection failure and is not
  // fixed here.
  EXPECT_TRUE(result.error().starts_with("Không kết nối được RAG backend: ")) << result.error();
}

struct UpdatesCase {
  std::string name;
  std::string args;
  // Path and query as the server received them, so defaults, limits and percent-encoding are all
  // visible in one string.
  std::string target;
};

class RagDailyUpdates : public ::testing::TestWithParam<UpdatesCase> {};

TEST_P(RagDailyUpdates, AsksForOnePageAndPassesTheReplyOn) {
  StandInServer server;
  server.on("GET", "/api/v1/rag/updates", reply_with(200, R"({"digest_date":"2024-05-02","items":[],"total":0})"));
  // No application state is passed: this command has to work from the settings alone.
  CommandRunner runner(commands(), nullptr, pointing_at(server.url()));
  Reply reply = runner.call("rag_daily_updates", Json::parse(GetParam().args));
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"digest_date":"2024-05-02","items":[],"total":0},"error":null,"message":null})");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, GetParam().target);
}

// Absent and null arguments both fall back to today, page 1 and size 20. Numbers out of range are
// clamped, not rejected: page 0 becomes 1, size 0 becomes 1 and size 500 becomes 50. An empty date
// is a given value and is sent empty. In the last case & turns into %26 and = into %3D, so text in
// the date cannot add a parameter, and à is encoded as its two UTF-8 bytes, %C3%A0.
INSTANTIATE_TEST_SUITE_P(
    Queries, RagDailyUpdates,
    ::testing::Values(
        UpdatesCase{"Defaults", "{}", "/api/v1/rag/updates?date=today&page=1&size=20"},
        UpdatesCase{"Nulls", R"({"date":null,"page":null,"size":null})",
                    "/api/v1/rag/updates?date=today&page=1&size=20"},
        UpdatesCase{"ZeroPageAndSize", R"({"page":0,"size":0})", "/api/v1/rag/updates?date=today&page=1&size=1"},
        UpdatesCase{"SizeCapped", R"({"page":3,"size":500})", "/api/v1/rag/updates?date=today&page=3&size=50"},
        UpdatesCase{"EmptyDate", R"({"date":""})", "/api/v1/rag/updates?date=&page=1&size=20"},
        UpdatesCase{"DateEncoded", R"({"date":"2024-05-02&x=1 ngày"})",
                    "/api/v1/rag/updates?date=2024-05-02%26x%3D1%20ng%C3%A0y&page=1&size=20"}),
    [](const auto& info) { return info.param.name; });

TEST(RagDailyUpdatesFailure, RejectsWithTheBackendText) {
  StandInServer server;
  // The body is not JSON, so it is appended to the message as plain text.
  server.on("GET", "/api/v1/rag/updates", reply_with(503, "bận"));
  CommandRunner runner(commands(), nullptr, pointing_at(server.url()));
  Reply reply = runner.call("rag_daily_updates");
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, "Máy chủ trợ lý trả lời mã 503 (máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau): bận");
}

// The digest reaches the page typed, yet as the backend wrote it: keys the page does not read, values of another
// kind than the page expects and replies that are no object pass through byte for byte.
TEST(RagDailyUpdatesRelay, PassesAnyDigestOnAsItCame) {
  // Adjacent literals without a comma join, so the first three lines form a single body.
  for (const char* body : {
           R"({"digest_date":"2024-05-02","items":[{"id":"n1","published_at":"2024-05-02T07:00:00+07:00",)"
           R"("source_domain":"thuvienphapluat.vn","summary":"Tóm tắt","title":"Nghị định mới","url":"https://x.vn/1",)"
           R"("tags":["thuế"]}],"page":1,"total":1})",
           R"({"items":[{"id":42,"title":"T"},{"id":"b","score":0.5}],"total":2.0,"zz":{"b":1,"a":null}})",
           R"({"items":["a",{"id":"b"}],"total":"2"})",
           R"([{"id":"n1"}])",
           R"("hôm nay không có tin")",
           R"(null)",
       }) {
    StandInServer server;
    server.on("GET", "/api/v1/rag/updates", reply_with(200, body));
    CommandRunner runner(commands(), nullptr, pointing_at(server.url()));
    Reply reply = runner.call("rag_daily_updates");
    ASSERT_TRUE(reply.resolved) << reply.text;
    // The expected text takes the same parse and write_json round trip, so key order follows the
    // writer: the "zz" object is compared with "a" before "b".
    EXPECT_EQ(reply.text,
              R"({"success":true,"data":)" + write_json(Json::parse(body)) + R"(,"error":null,"message":null})")
        << body;
  }
}

std::shared_ptr<AppState> assistant_state() {
  auto state = std::make_shared<AppState>();
  // The test writes through this pointer, so it must be set before use. The optional inside starts
  // empty.
  state->rag_active_mst = std::make_shared<Guarded<std::optional<std::string>>>();
  return state;
}

struct ActiveCase {
  std::string name;
  std::string args;
  std::optional<std::string> recorded;
  // Raw JSON pasted into the expected reply, so a tax code carries its own quotes and a cleared
  // one is the bare word null.
  std::string reply_mst;
};

class RagSetActiveCompany : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(RagSetActiveCompany, RecordsTheTrimmedTaxCodeOrClearsIt) {
  auto state = assistant_state();
  // Starts from a different code, so the clearing cases cannot pass merely because nothing was
  // recorded.
  state->rag_active_mst->value = "0300000000";
  CommandRunner runner(commands(), state);
  Reply reply = runner.call("rag_set_active_company", Json::parse(GetParam().args));
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"mst":)" + GetParam().reply_mst + R"(},"error":null,"message":null})");
  EXPECT_EQ(state->rag_active_mst->value, GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(Values, RagSetActiveCompany,
                         ::testing::Values(ActiveCase{"Trimmed", R"({"mst":"  0101234567\u3000"})", "0101234567",
                                                      "\"0101234567\""},
                                           ActiveCase{"BlankClears", R"({"mst":"   "})", std::nullopt, "null"},
                                           ActiveCase{"NullClears", R"({"mst":null})", std::nullopt, "null"},
                                           ActiveCase{"AbsentClears", "{}", std::nullopt, "null"}),
                         [](const auto& info) { return info.param.name; });

// The backend service commands through the command table, against the scripted stand-in backend.
class BackendServices : public ::testing::Test {
 protected:
  // Folds both outcomes into one string. The "rejected: " prefix sets a rejected call apart from
  // one that resolves with "success":false inside its text.
  std::string call(const std::string& name, Json args = Json::object()) {
    CommandRunner runner(commands(), nullptr, backend.settings());
    Reply reply = runner.call(name, std::move(args));
    return (reply.resolved ? "" : "rejected: ") + reply.text;
  }
  // GoogleTest builds a new fixture for each test, so scripted replies and recorded requests do
  // not carry over.
  testing::BackendStandIn backend;
};

struct ServiceCase {
  std::string name;
  std::string command;
  std::string path;
  // Served in order, one per request. In IndexedDocumentsByPages the first page brings one of two
  // documents, so a second is fetched, and its bare array is accepted like an "items" object.
  // Without a total, the answer ends with the first page.
  std::vector<testing::ScriptedReply> replies;
  // Failures surface in three ways. For rag_health a 502 is still a success whose status begins
  // with "unreachable: ", while a 403 resolves with "success":false, as a failed cost query does.
  // The document list rejects, and an error on page two discards the documents of page one.
  std::string answer;
};

// Takes WithParamInterface because the fixture already derives from Test; TestWithParam would
// bring in a second Test base.
class BackendService : public BackendServices, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(BackendService, ReshapesTheReply) {
  backend.script("GET", GetParam().path, GetParam().replies);
  EXPECT_EQ(call(GetParam().command), GetParam().answer);
}

using testing::reply_of;

// Values of the wrong kind are replaced, not reported: 3.5 documents reads as 0, "yes" for
// redis_ok as null, and the string "null" for job_worker_mode as a real null. Missing texts become
// empty strings. A provider with no id or an empty one is dropped, a numeric id 7 becomes "7", and
// "true" in quotes does not count as configured. The cost reply passes through with only its keys
// sorted.
INSTANTIATE_TEST_SUITE_P(
    Commands, BackendService,
    ::testing::Values(
        ServiceCase{"HealthRead",
                    "rag_health",
                    "/api/v1/rag/health",
                    {reply_of(200, R"({"status":"ok","qdrant_url":"http://q","openrouter_configured":true,)"
                                   R"("documents":3.5,"redis_ok":"yes","job_worker_mode":"null"})")},
                    R"({"success":true,"data":{"status":"ok","qdrant_url":"http://q","openrouter_configured":true,)"
                    R"("documents":0,"redis_ok":null,"job_worker_mode":null},"error":null,"message":null})"},
        ServiceCase{"HealthCounts",
                    "rag_health",
                    "/api/v1/rag/health",
                    {reply_of(200, R"({"documents":12,"redis_ok":false,"job_worker_mode":"celery"})")},
                    R"({"success":true,"data":{"status":"","qdrant_url":"","openrouter_configured":false,)"
                    R"("documents":12,"redis_ok":false,"job_worker_mode":"celery"},"error":null,"message":null})"},
        ServiceCase{
            "HealthForbidden",
            "rag_health",
            "/api/v1/rag/health",
            {reply_of(403, "cấm")},
            R"({"success":false,"data":null,"error":"Máy chủ trợ lý trả lời mã 403 (không được phép truy cập): cấm","message":null})"},
        ServiceCase{
            "HealthUnreachableIsAState",
            "rag_health",
            "/api/v1/rag/health",
            {reply_of(502, "")},
            R"x({"success":true,"data":{"status":"unreachable: Máy chủ trợ lý trả lời mã 502 (cổng vào máy chủ không nhận được trả lời hợp lệ)","qdrant_url":"",)x"
            R"("openrouter_configured":false,"documents":0,"redis_ok":false,"job_worker_mode":null},)"
            R"("error":null,"message":null})"},
        ServiceCase{"OcrCostsUnchanged",
                    "rag_ocr_costs",
                    "/api/v1/ocr/costs",
                    {reply_of(200, R"({"b":1,"a":2})")},
                    R"({"success":true,"data":{"a":2,"b":1},"error":null,"message":null})"},
        ServiceCase{
            "OcrCostsFailure",
            "rag_ocr_costs",
            "/api/v1/ocr/costs",
            {reply_of(500, "x")},
            R"({"success":false,"data":null,"error":"Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ): x","message":null})"},
        ServiceCase{"OcrProviders",
                    "rag_ocr_providers",
                    "/api/v1/ocr/providers",
                    {reply_of(200, R"({"providers":[{"id":"a","name":"A","configured":"true"},{"name":"no id"},)"
                                   R"({"id":"","name":"empty"},{"id":7,"configured":true}],"default_provider":"a"})")},
                    R"({"success":true,"data":{"providers":[{"id":"a","name":"A","configured":false},)"
                    R"({"id":"7","name":"","configured":true}],"default_provider":"a"},"error":null,"message":null})"},
        ServiceCase{"IndexedDocumentsByPages",
                    "rag_list_indexed_documents",
                    "/api/v1/rag/documents",
                    {reply_of(200, R"({"items":[{"doc_id":"a","title":"A","status":"ok"}],"total":2})"),
                     reply_of(200, R"([{"doc_id":1}])")},
                    R"({"success":true,"data":[{"doc_id":"a","title":"A","status":"ok"},)"
                    R"({"doc_id":"1","title":"","status":""}],"error":null,"message":null})"},
        ServiceCase{"IndexedDocumentsWithoutTotal",
                    "rag_list_indexed_documents",
                    "/api/v1/rag/documents",
                    {reply_of(200, R"({"items":[{"doc_id":"a"}]})"), reply_of(200, R"({"items":[{"doc_id":"b"}]})")},
                    R"({"success":true,"data":[{"doc_id":"a","title":"","status":""}],"error":null,"message":null})"},
        ServiceCase{"IndexedDocumentsFailure",
                    "rag_list_indexed_documents",
                    "/api/v1/rag/documents",
                    {reply_of(200, R"({"items":[{"doc_id":"a"}],"total":9})"), reply_of(500, "")},
                    "rejected: Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ)"}),
    [](const auto& info) { return info.param.name; });

TEST_F(BackendServices, AListThatNeverReachesItsTotalStopsAfterTheLastAllowedPage) {
  // The same single document answers every page, so the number of entries equals the number of
  // pages fetched. Repeated ids are kept, not merged.
  backend.reply("GET", "/api/v1/rag/documents", 200, R"({"items":[{"doc_id":"a"}],"total":1000000})");
  Json answer = Json::parse(call("rag_list_indexed_documents"));
  EXPECT_EQ(answer["data"].size(), size_t(kMaxListPages));
  // The page number is written out, so changing kMaxListPages means changing this line too.
  EXPECT_EQ(backend.requests().back().target, "/api/v1/rag/documents?page=200&size=50");
}

TEST_F(BackendServices, CitationLinksResolveAndOpenOnlyOverHttp) {
  EXPECT_EQ(call("rag_resolve_citation_url", {{"url", "docs/12"}}),
            R"({"success":true,"data":")" + backend.base_url() + R"(/api/v1/docs/12","error":null,"message":null})");
  EXPECT_EQ(call("rag_resolve_citation_url", {{"url", " "}}), "rejected: Thiếu URL");
  shell_services::RecordingUrlOpener opener;
  // Called directly, not through the command table, so that the opener can be passed in. The
  // blanks around the address must be gone in both the reply and the opener's list.
  auto opened = rag_open_external_url(rag_backend(backend.settings()), opener, " https://luat.vn/a ");
  ASSERT_OK(opened);
  EXPECT_EQ(records::write_api_response_json(*opened),
            R"({"success":true,"data":{"url":"https://luat.vn/a"},"error":null,"message":null})");
  RagBackend odd{.base_url = "file://"};
  auto refused = rag_open_external_url(odd, opener, "/etc/passwd");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Không mở được trình duyệt: chỉ mở được địa chỉ http hoặc https");
  // Still one entry: the refused address never reached the opener.
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://luat.vn/a"});
}

}  // namespace
}  // namespace sokara::assistant
