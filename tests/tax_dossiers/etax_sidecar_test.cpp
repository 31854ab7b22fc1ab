// The dossier commands over the stand-in sidecar: one request per process under its own id, the reply read past
// other lines, its failures as texts, a whole search with its attached files, and the portal lock's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "core/fs.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "tax_dossiers/commands.h"
#include "tax_dossiers/dossier_file.h"
#include "tax_dossiers/dossier_search.h"
#include "tax_dossiers/dossier_store.h"
#include "tax_dossiers/file_reveal.h"
#include "tax_dossiers/one_shot_request.h"
#include "tax_dossiers/portal_actions.h"
#include "tax_portal/portal_fixture.h"

namespace sokara::tax_dossiers {
namespace {

constexpr const char* kMst = "0101234567";

class EtaxSidecar : public testing::PortalTest {};

TEST_F(EtaxSidecar, OneRequestPerProcessUnderItsOwnId) {
  const auto config = env().sidecar;
  // Each call returns a result that holds either the reply's data or an error text. ASSERT_OK
  // stops the test on an error, so the data can be read right after it.
  auto captcha = sidecar_request_once(config, "tax_captcha", Json{{"mst", kMst}});
  ASSERT_OK(captcha);
  EXPECT_TRUE((*captcha)["image_base64"].is_string());
  auto login = sidecar_request_once(config, "tax_login", Json{{"mst", kMst}});
  ASSERT_OK(login);

  const auto lines = transcript();
  // A size other than two must end the test here, because both lines are indexed below.
  ASSERT_EQ(lines.size(), 2u);
  const Json first = Json::parse(lines[0]);
  // The line is compared as text, which pins the key order (action, id, payload) and the absence
  // of blanks between them. The id differs from run to run, so it is taken from the parsed line
  // and put back into the expected text.
  EXPECT_EQ(lines[0], R"({"action":"tax_captcha","id":")" + first["id"].get<std::string>() +
                          R"(","payload":{"mst":"0101234567"}})");
  // The id is the action, an underscore and 36 more characters, the length of a UUID in text form:
  // 12 + 36 = 48 here.
  EXPECT_EQ(first["id"].get<std::string>().size(), std::string("tax_captcha_").size() + 36);
  EXPECT_NE(Json::parse(lines[1])["id"], first["id"]);
}

struct OnceCase {
  std::string name;
  std::string scenario;
  std::string outcome;  // "ok <data>" or the failure text (a prefix when it ends with "…")
};

class OneShot : public EtaxSidecar, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(OneShot, ReadsTheReplyOrItsFailure) {
  const auto& c = GetParam();
  auto got = sidecar_request_once(env(c.scenario).sidecar, "tax_login", Json{{"mst", kMst}});
  // Data and failure are folded into one text so that a row can expect either. The "ok " in front
  // keeps them apart: data false gives "ok false", while a failure with an empty error text gives
  // "".
  const std::string text = got ? "ok " + write_json(*got) : got.error();
  // The ellipsis takes three bytes in UTF-8, so its length comes from the string and is not
  // written as 1. Searching backwards from position 0 can match only at the start, which makes
  // this a prefix test: "ok …" accepts any data, but no failure.
  if (c.outcome.ends_with("…")) {
    EXPECT_EQ(text.rfind(c.outcome.substr(0, c.outcome.size() - std::string("…").size()), 0), 0u) << text;
  } else {
    EXPECT_EQ(text, c.outcome);
  }
}

// Three kinds of line are passed over before the reply: an object with another id, an array, and
// an object whose id is a number. A line that is not JSON is not passed over; it ends the request
// with a parse failure. Success must be the boolean true, so the text "true" takes the failure
// path and yields "E". Missing data becomes null, and an error that is not a text is replaced by
// kNoErrorDetail, while an empty error text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, OneShot,
    ::testing::Values(
        OnceCase{"OtherLinesAreSkipped",
                 R"({"steps":[{"action":"tax_login","lines":[{"id":"require_captcha","image_base64":"x"},[1],{"id":5}],
                     "reply":{"success":true,"data":false}}]})",
                 "ok false"},
        OnceCase{"NoDataIsNull", R"({"steps":[{"action":"tax_login","reply":{"success":true}}]})", "ok null"},
        OnceCase{"TextTrueIsAFailure", R"({"steps":[{"action":"tax_login","reply":{"success":"true","error":"E"}}]})",
                 "E"},
        OnceCase{"EmptyErrorText", R"({"steps":[{"action":"tax_login","reply":{"success":false,"error":""}}]})", ""},
        OnceCase{"ErrorNotAText", R"({"steps":[{"action":"tax_login","reply":{"success":false,"error":3}}]})",
                 kNoErrorDetail},
        OnceCase{"EndsBeforeTheReply", R"({"steps":[{"action":"tax_login","then":"exit"}]})", kEndedBeforeReply},
        OnceCase{"ReadyLineIsNotRead", R"({"ready":"not json at all"})", "ok …"},
        OnceCase{"LogLineBeforeTheReply", R"({"steps":[{"action":"tax_login","lines":["starting browser"],
                     "reply":{"success":true}}]})",
                 "JSON không hợp lệ: …"}),
    [](const ::testing::TestParamInfo<OnceCase>& info) { return info.param.name; });

TEST_F(EtaxSidecar, ASearchStoresTheCompanysDossiersWithTheirFiles) {
  // Wraps the sidecar settings in a callable that takes an action and its payload. The search,
  // detail and download commands below all go through this one callable.
  const EtaxRequest portal = sidecar_etax_request(env().sidecar);
  ::testing::internal::CaptureStderr();
  auto reply = tim_kiem_ho_so_thue(portal, *state, kMst);
  ::testing::internal::GetCapturedStderr();
  ASSERT_OK(reply);
  const auto data = records::to_json(*reply)["data"];
  EXPECT_EQ(data["saved"], 4);
  EXPECT_EQ(data["files_saved"], 2);

  // Read back from the database, so the counts in the reply are checked against what was stored.
  auto list = list_dossiers(*state->db, kMst);
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 4u);
  int with_file = 0;
  for (const auto& dossier : *list) {
    // A dossier without an attached file has no path; two of the four are skipped here, which the
    // count after the loop confirms.
    if (!dossier.file_path) continue;
    ++with_file;
    auto content = read_file(*dossier.file_path);
    ASSERT_OK(content);
    // Each file must carry the code of its own dossier, so files stored under the wrong dossier
    // would be noticed even though the count is right.
    EXPECT_NE(content->find("<MaHSo>" + dossier.ma_ho_so + "</MaHSo>"), std::string::npos);
  }
  EXPECT_EQ(with_file, 2);

  // The detail and the download of one of them, each in a sidecar of its own.
  const std::string code = list->front().ma_ho_so;
  auto detail = thue_dien_tu_lay_chi_tiet(portal, *state, kMst, code);
  ASSERT_OK(detail);
  EXPECT_EQ(records::to_json(*detail)["success"], true);
  // The detail is read from the row and not from the reply, which shows that the command stored
  // it. The key is quoted inside the JSON path because it contains blanks.
  EXPECT_EQ(value("SELECT json_extract(chi_tiet_json, '$.\"Mã hồ sơ\"') FROM ho_so_thue_dien_tu WHERE ma_ho_so='" +
                  code + "'"),
            code);
  // A dossier without an attachment is not a failed call: the result is OK and the reason stands
  // in the error field of the reply.
  auto without_file = thue_dien_tu_tai_ho_so(portal, *state, kMst, code);
  ASSERT_OK(without_file);
  EXPECT_EQ(records::to_json(*without_file)["error"], "Hồ sơ không có tệp đính kèm");
  const auto& filed = list->back();
  ASSERT_TRUE(filed.file_path.has_value());
  // The search has already written this file. It is removed first, so that finding it again at the
  // end proves that the download wrote it, and at the path the dossier already had.
  ASSERT_TRUE(std::filesystem::remove(*filed.file_path));
  auto download = thue_dien_tu_tai_ho_so(portal, *state, kMst, filed.ma_ho_so);
  ASSERT_OK(download);
  EXPECT_EQ(records::to_json(*download)["data"]["file_path"], *filed.file_path);
  EXPECT_TRUE(std::filesystem::exists(*filed.file_path));
}

// The commands as the front end calls them, over the sidecar installed in the resource folder.
TEST_F(EtaxSidecar, TheCommandsReachTheInstalledSidecar) {
  testing::CommandRunner runner(commands(), state);
  // Both folders must be set before the first call: the sidecar is found through the resource
  // folder, and the dossier files and the database live under the data folder.
  runner.app().resource_dir = SOKARA_RESOURCE_DIR;
  runner.app().data_dir = data_dir();
  const Json mst{{"mst", kMst}};

  // The runner hands back the reply as text, with a flag that tells a resolved call from a
  // rejected one. The text is shown when the flag is wrong.
  Reply captcha = runner.call("thue_dien_tu_lay_captcha", mst);
  ASSERT_TRUE(captcha.resolved) << captcha.text;
  EXPECT_EQ(Json::parse(captcha.text)["data"]["mime"], "image/svg+xml");
  Reply login = runner.call("thue_dien_tu_dang_nhap", mst);
  ASSERT_TRUE(login.resolved) << login.text;
  EXPECT_EQ(Json::parse(login.text)["data"]["logged_in"], true);

  ::testing::internal::CaptureStderr();
  Reply search = runner.call("thue_dien_tu_tim_kiem", mst);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(search.resolved) << search.text;
  const Json found = Json::parse(search.text)["data"];
  EXPECT_EQ(found["saved"], 4);
  EXPECT_EQ(found["files_saved"], 2);

  Reply list = runner.call("thue_dien_tu_lay_danh_sach", mst);
  ASSERT_TRUE(list.resolved) << list.text;
  const Json dossiers = Json::parse(list.text)["data"];
  ASSERT_EQ(dossiers.size(), 4u);
  const std::string code = dossiers[0]["ma_ho_so"].get<std::string>();
  // The argument is spelled maHoSo, while the listed rows spell the same code ma_ho_so.
  Reply detail = runner.call("thue_dien_tu_lay_chi_tiet", Json{{"mst", kMst}, {"maHoSo", code}});
  ASSERT_TRUE(detail.resolved) << detail.text;
  EXPECT_EQ(Json::parse(detail.text)["success"], true);

  // Refused paths still resolve the call; the refusal is in the reply's error field, so the flag
  // alone does not show it.
  Reply blank = runner.call("thue_dien_tu_mo_file", Json{{"path", "  "}});
  ASSERT_TRUE(blank.resolved) << blank.text;
  EXPECT_EQ(Json::parse(blank.text)["error"], "Chưa có đường dẫn file");
  // The database lies in the data folder but not in a dossier folder, so being under the data
  // folder is not enough for a path to be opened.
  Reply outside = runner.call("thue_dien_tu_mo_file", Json{{"path", (data_dir() / "sokara.db").string()}});
  ASSERT_TRUE(outside.resolved) << outside.text;
  EXPECT_EQ(Json::parse(outside.text)["error"], kOutsideDossiers + (data_dir() / "sokara.db").string());
}

// Searches and logins never share the portal lock; the captcha never waits for it.
TEST_F(EtaxSidecar, ThePortalLockSerialisesAllButTheCaptcha) {
  // The delays make the order visible. The search stays in its request for 1500 ms, so a captcha
  // that does not wait for the lock finishes well before it, and each login stays for 200 ms, so
  // two logins running together would overlap.
  const EtaxRequest real = sidecar_etax_request(
      env(R"({"steps":[{"action":"tax_search","delay_ms":1500},{"action":"tax_login","delay_ms":200}]})").sidecar);
  std::mutex mu;
  std::vector<std::string> events;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::promise<void> search_inside;
  // Stands between the commands and the sidecar, counting the requests in progress and noting each
  // one as it finishes. The captcha is left out of the count because it may run beside the others.
  const EtaxRequest recorded = [&](const std::string& action, Json payload) {
    const bool locked = action != "tax_captcha";
    if (locked) {
      const int now = ++inside;
      int seen = most_inside.load();
      // Raises the recorded maximum without a lock. When another thread changes the value first,
      // the failed exchange reloads `seen`, and the loop ends once `seen` is at least `now`. With
      // now = 2 and seen = 1 the maximum becomes 2.
      while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
      }
    }
    // A promise can be set once and a second set_value throws, so this relies on the search
    // sending a single tax_search request.
    if (action == "tax_search") search_inside.set_value();
    auto reply = real(action, std::move(payload));
    {
      // The captcha can finish while another request is running, so the list of events needs a
      // mutex of its own.
      std::lock_guard lock(mu);
      events.push_back(action);
    }
    // Counted down before the reply goes back, while the calling command is still inside its
    // request. Doing it later could count the next command as an overlap.
    if (locked) --inside;
    return reply;
  };

  ::testing::internal::CaptureStderr();
  auto search = std::async(std::launch::async, [&] { return tim_kiem_ho_so_thue(recorded, *state, kMst); });
  // The logins start only after the search has reached its request. Otherwise a login could take
  // the lock first and the expected order would not hold.
  search_inside.get_future().wait();
  auto login1 = std::async(std::launch::async, [&] { return thue_dien_tu_dang_nhap(recorded, *state, kMst); });
  auto login2 = std::async(std::launch::async, [&] { return thue_dien_tu_dang_nhap(recorded, *state, kMst); });
  auto captcha = std::async(std::launch::async, [&] { return thue_dien_tu_lay_captcha(recorded, kMst); });
  // The limit only guards against a hang. A captcha that waited for the search could still finish
  // within 20 seconds, so the proof that it did not wait is its first place in the events.
  ASSERT_EQ(captcha.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(captcha.get().success);
  EXPECT_TRUE(login1.get().success);
  EXPECT_TRUE(login2.get().success);
  EXPECT_OK(search.get());
  ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(most_inside.load(), 1);
  // The events are in order of completion, not of start. The two logins carry the same text, so
  // either may come first. All four calls have ended by now, so the list is read without the
  // mutex.
  EXPECT_EQ(events, (std::vector<std::string>{"tax_captcha", "tax_search", "tax_login", "tax_login"}));
}

}  // namespace
}  // namespace sokara::tax_dossiers
