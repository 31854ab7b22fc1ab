/*
 * Runs gdt_sync_invoices against a scripted sidecar and compares what a run leaves behind: its
 * reply, the request lines the sidecar received, the pauses taken and the rows in the database. A
 * JSON scenario given to env() shapes the portal's answers, and download() turns the outcome of a
 * run into one string, so a success and a failure are compared in the same way. The transcript and
 * the recorded pauses go on growing over the runs of one test, so counts after a second run
 * include the first. Pages are stored as they arrive, which is why a run that fails midway can
 * still leave invoices. The last test runs two downloads at once over one shared state to show how
 * they take turns.
 */
#include "tax_portal/invoice_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <thread>

#include "audit/invoice_chain.h"
#include "portal_fixture.h"
#include "support/result_assert.h"

namespace sokara::tax_portal {
namespace {

using namespace std::chrono_literals;

// The SQL and JSON literals below spell out the same digits, so changing the value here alone
// breaks them.
constexpr const char* kMst = "0100000000";

// Every test here starts with one saved company, so most need only a scenario;
// WithoutAnActiveCompanyNothingStarts switches that company off again.
class InvoiceSync : public testing::PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    // The space and the accented letters make the sealed login payload prove that UTF-8 text comes
    // back unchanged when it is opened.
    add_company(kMst, "mật khẩu 1");
  }

  // The download of one direction of March 2024; the reply's text or "failed: TEXT".
  std::string download(const PortalEnv& e, const std::string& chieu = "ban_ra", std::optional<int32_t> tthai = {},
                       std::optional<int32_t> ttxly = {}) {
    // The days go in as ISO text and reach the sidecar day first: 2024-03-01 is sent as
    // 01/03/2024.
    DirectionRequest request{kMst, chieu, "2024-03-01", "2024-03-31", tthai, ttxly, true};
    auto result = gdt_sync_invoices(e, *state, request);
    if (!result) return "failed: " + result.error();
    // A run that succeeded can still yield a result that makes no reply; the separate "unreadable:
    // " prefix keeps that apart from a failed run.
    auto reply = direction_reply(*result);
    return reply ? records::write_api_response_json(records::api_ok_record(*reply)) : "unreadable: " + reply.error();
  }

  // The comparison is on text, so `data` must list its keys in the order the writer puts them out,
  // which is alphabetical: fetched, imported, skipped, status, total.
  static std::string ok(const std::string& data) {
    return R"({"success":true,"data":)" + data + R"(,"error":null,"message":null})";
  }
};

// With 50 invoices to a page, 120 take three requests (50, 50 and 20). Together with the key
// set-up and the login that makes the five transcript lines.
TEST_F(InvoiceSync, DownloadsAMonthPageByPageWithSealedCredentials) {
  EXPECT_EQ(download(env(R"({"invoice_count":120})")),
            ok(R"({"fetched":120,"imported":120,"status":"success","total":120})"));

  const auto lines = transcript();
  ASSERT_EQ(lines.size(), 5u);
  // The match results point into lines[0], so `lines` has to stay alive and unchanged for as long
  // as key[1] is read.
  std::smatch key;
  ASSERT_TRUE(std::regex_match(
      lines[0], key,
      std::regex(R"re(\{"action":"setup_key","id":"setup_key_1","payload":\{"key":"([0-9a-f]{64})"\}\})re")))
      << lines[0];
  // The hexadecimal lengths fix the sizes: 24 digits are a 12-byte IV and 32 digits a 16-byte tag.
  // Matching the whole line also shows that the tax code and the password appear nowhere in clear
  // text.
  ASSERT_TRUE(std::regex_match(lines[1], std::regex(R"(\{"action":"login","encrypted":\{"ciphertext":"[0-9a-f]+",)"
                                                    R"("iv":"[0-9a-f]{24}","tag":"[0-9a-f]{32}"\},"id":"login_1",)"
                                                    R"("payload":\{"allow_browser":true,"headless":false\}\})")))
      << lines[1];
  // The key captured from the set-up line opens the login, which ties the two lines together: a
  // login sealed with another key would fail here.
  EXPECT_EQ(testing::open_sealed(Json::parse(lines[1])["encrypted"], key[1]),
            R"({"mat_khau":"mật khẩu 1","mst":"0100000000"})");
  // An exact match of the whole line, so the first request is shown to carry no "state"; the
  // cursor appears in later pages, as checked for the third one below.
  EXPECT_EQ(lines[2], R"({"action":"lay_danh_sach","id":"fetch_page_0","payload":{"chieu":"ban_ra",)"
                      R"("den_ngay":"31/03/2024","size":50,"tu_ngay":"01/03/2024"}})");
  EXPECT_EQ(Json::parse(lines[3])["id"], "fetch_page_1");
  EXPECT_EQ(Json::parse(lines[4])["id"], "fetch_page_2");
  EXPECT_TRUE(Json::parse(lines[4])["payload"]["state"].is_string());
  // Pauses fall between pages: three pages give two, with none after the last.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{1s, 1s}));

  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don WHERE mst_cty = '0100000000' AND chieu = 'ban_ra' "
                  "AND ngay_hd BETWEEN '2024-03-01' AND '2024-03-31' AND raw_json LIKE '{%'"),
            "120");
  // The join needs a detail row per invoice, holding the same raw text as the invoice itself.
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don_detail d JOIN hoa_don h ON h.id = d.hoa_don_id "
                  "WHERE d.raw_json = h.raw_json"),
            "120");
  // The search index follows the rows.
  const std::string so_hd = value("SELECT so_hd FROM hoa_don ORDER BY id LIMIT 1");
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don_fts WHERE hoa_don_fts MATCH 'so_hd:" + so_hd + "'"), "1");
}

TEST_F(InvoiceSync, AListedItemIsStoredWithItsStatusAndProcessingTexts) {
  // The two status codes come in different JSON types, tthai as a number and ttxly as a string,
  // and both must be turned into their texts.
  const std::string scenario =
      R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":{"items":[)"
      R"({"shdon":123,"khhdon":"C24TAA","tdlap":"2024-03-05T00:00:00Z","tthai":6,"ttxly":"8"}],)"
      R"("total":1}}}]})";
  EXPECT_EQ(download(env(scenario)), ok(R"({"fetched":1,"imported":1,"status":"success","total":1})"));
  // The timestamp is cut to its day. What the item lacks gets a default: VND as currency, 0.0 for
  // the amount and the rate, empty text for ma_hd_goc. The raw JSON is written back with its keys
  // sorted, so shdon no longer comes first.
  EXPECT_EQ(rows("SELECT so_hd, ky_hieu_hd, ngay_hd, trang_thai, ket_qua_kiem_tra, dong_tien, tong_tien, ty_gia, "
                 "ma_hd_goc, raw_json FROM hoa_don"),
            std::vector<std::string>{"123|C24TAA|2024-03-05|Hóa đơn đã bị hủy|Cục thuế đã nhận HĐ có mã từ MTT|VND|0.0|"
                                     R"(0.0||{"khhdon":"C24TAA","shdon":123,"tdlap":"2024-03-05T00:00:00Z","tthai":6,)"
                                     R"("ttxly":"8"})"});
}

TEST_F(InvoiceSync, DownloadingAgainUpdatesInPlaceAndKeepsTheChainSealed) {
  // The data is a bare array here, not an object with items and a total, so the reply's total is
  // null and the run still counts as a success. std::to_string writes 1000 as 1000.000000, which
  // is a valid JSON number.
  auto page = [](double total, const std::string& seller) {
    return R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":[)"
           R"({"shdon":"0007","khhdon":"C24TAA","khmshdon":1,"tdlap":"2024-03-05","nbmst":"0101","nbten":")" +
           seller + R"(","tgtttbso":)" + std::to_string(total) +
           R"(},{"shdon":"0008","khhdon":"C24TAA","khmshdon":1,"tdlap":"2024-03-06","nbten":"B","tgtttbso":5}]}}]})";
  };
  ASSERT_EQ(download(env(page(1000, "Minh Phát"))),
            ok(R"({"fetched":2,"imported":2,"status":"success","total":null})"));
  // These values must survive the second download. The portal sends no file paths, but it does
  // send khmshdon 1 for both invoices: row 0007 keeps its own ky_hieu_mau, while 0008 holds the 1
  // from the portal.
  exec("UPDATE hoa_don SET file_pdf = '/a.pdf', file_xml = '/a.xml', ky_hieu_mau = 'giữ' WHERE so_hd = '0007'");
  exec("UPDATE hoa_don_detail SET detail_json = '{\"giu\":1}'");
  ASSERT_TRUE(audit::check_invoice_chain(*state->db, kMst).value().hop_le);  // seals both rows
  const std::string ids = value("SELECT group_concat(id) FROM hoa_don");

  ASSERT_EQ(download(env(page(2500, "Hoàng Long"))),
            ok(R"({"fetched":2,"imported":2,"status":"success","total":null})"));
  // Equal ids mean the rows were updated where they stood. Deleting and inserting them again would
  // not be an update in place, and the detail rows point at these ids.
  EXPECT_EQ(value("SELECT group_concat(id) FROM hoa_don"), ids);
  EXPECT_EQ(rows("SELECT so_hd, tong_tien, ten_nguoi_ban, file_pdf, file_xml, ky_hieu_mau FROM hoa_don ORDER BY id"),
            (std::vector<std::string>{"0007|2500.0|Hoàng Long|/a.pdf|/a.xml|giữ", "0008|5.0|B|NULL|NULL|1"}));
  // The stored detail stays on both rows while the raw text is refreshed; just 0007 carries the
  // new amount, hence one.
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don_detail WHERE detail_json = '{\"giu\":1}' AND raw_json LIKE '%2500%'"),
            "1");
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don_fts WHERE hoa_don_fts MATCH 'ten_nguoi_ban:Hoàng'"), "1");
  // The old seller name must be gone from the index as well, or a search would still find the
  // invoice under a name it no longer has.
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don_fts WHERE hoa_don_fts MATCH 'ten_nguoi_ban:Minh'"), "0");
  // The amount changed by the download itself does not read as a change made outside the application.
  auto check = audit::check_invoice_chain(*state->db, kMst);
  ASSERT_OK(check);
  EXPECT_TRUE(check->hop_le) << ::testing::PrintToString(check->chi_tiet_loi);
}

TEST_F(InvoiceSync, RateLimitedPagesAreAskedAgainAfterGrowingPauses) {
  // The first two requests for page 0 are refused and the third is answered, so the transcript
  // holds key, login and three requests for the same page.
  const std::string limited = R"({"invoice_count":3,"steps":[{"id":"fetch_page_0","times":2,)"
                              R"("reply":{"success":false,"error":"HTTP 429 Too Many Requests"}}]})";
  EXPECT_EQ(download(env(limited)), ok(R"({"fetched":3,"imported":3,"status":"success","total":3})"));
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{5s, 10s}));
  const auto lines = transcript();
  ASSERT_EQ(lines.size(), 5u);
  // A repeated request is the same line again, with the same id and payload, not a new page
  // number.
  EXPECT_EQ(lines[2], lines[3]);
  EXPECT_EQ(lines[3], lines[4]);

  // The limit is recognized by this text too, not just by "HTTP 429". Here it never lifts.
  const std::string always = R"({"steps":[{"id":"fetch_page_0","repeat":true,)"
                             R"("reply":{"success":false,"error":"GDT_RATE_LIMIT"}}]})";
  EXPECT_EQ(download(env(always)), "failed: Lỗi tải dữ liệu GDT: GDT_RATE_LIMIT");
  // Two pauses come from the first run and two from this one: the third refusal in a row is final
  // and is not followed by another pause.
  EXPECT_EQ(sleeps().size(), 4u);
}

TEST_F(InvoiceSync, ARedirectedLoginSavesTheOtherCompanyAndDownloadsNothing) {
  // The profile's tax code differs from the one the run was started for, and that difference is
  // what redirects it.
  const std::string scenario =
      R"({"login_data":{"profile_mst":"0109999999","profile":{"mst":"0109999999","name":"Công ty B"}}})";
  // The reply's data and the event's payload must be the same text, so one string serves both
  // checks.
  const std::string redirect = R"({"company_created":true,"from_mst":"0100000000","imported":0,)"
                               R"("redirected_mst":"0109999999","status":"redirected","ten_cty":"Công ty B"})";
  EXPECT_EQ(download(env(scenario)), ok(redirect));
  EXPECT_EQ(transcript().size(), 2u);  // key set-up and login only
  EXPECT_EQ(emitted(), std::vector<std::string>{"gdt-company-redirect " + redirect});
  EXPECT_EQ(value("SELECT ten_cty || '|' || active FROM cau_hinh_cong_ty WHERE mst = '0109999999'"), "Công ty B|1");
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don"), "0");
}

TEST_F(InvoiceSync, PageShapesAndFilters) {
  EXPECT_EQ(download(env(R"({"invoice_count":0})")), ok(R"({"fetched":0,"imported":0,"status":"success","total":0})"));
  // The portal claims more but gives no cursor to continue from, so the run ends after this page.
  // With no total to compare against, it is still a success.
  const std::string more_without_cursor =
      R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":{"items":[{"shdon":1}],"has_more":true}}}]})";
  EXPECT_EQ(download(env(more_without_cursor)), ok(R"({"fetched":1,"imported":1,"status":"success","total":null})"));
  // Here a cursor is given, but one invoice fetched already meets the total of 1, so no second
  // page is requested.
  const std::string total_reached =
      R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":{"items":[{"shdon":2}],"has_more":true,)"
      R"("state":"x","total":1}}}]})";
  EXPECT_EQ(download(env(total_reached)), ok(R"({"fetched":1,"imported":1,"status":"success","total":1})"));
  EXPECT_EQ(transcript().size(), 9u);  // three runs of one page each

  // Filters outside their ranges are not sent.
  struct Filter {
    // `sent` is the part of the request expected for the two filters, in the order tthai, ttxly;
    // empty when neither may be sent.
    std::optional<int32_t> tthai, ttxly;
    std::string sent;
  };
  // The values sit on both sides of the limits: tthai is sent for 1 and 6 but not for 0 and 7,
  // ttxly for 0 and 8 but not for -1 and 9. A dropped filter leaves the other one in place, as the
  // first and last cases show.
  for (const Filter& f : {Filter{0, 0, R"("ttxly":0)"}, Filter{6, 8, R"("tthai":6,"ttxly":8)"}, Filter{7, 9, ""},
                          Filter{1, -1, R"("tthai":1)"}}) {
    download(env(R"({"invoice_count":0})"), "mua_vao", f.tthai, f.ttxly);
    // With no invoices a run asks for a single page, so the last transcript line is the page
    // request that carries the filters.
    const Json payload = Json::parse(transcript().back())["payload"];
    std::string sent;
    for (const char* key : {"tthai", "ttxly"}) {
      if (payload.contains(key))
        sent += (sent.empty() ? "" : ",") + std::string("\"") + key + "\":" + payload[key].dump();
    }
    EXPECT_EQ(sent, f.sent);
  }
}

// A download that did not store every invoice the portal listed says so, with its counts.
TEST_F(InvoiceSync, ADownloadThatLeftInvoicesOutIsPartial) {
  // One invoice arrives, the portal counts 120 and offers no further page: the shortfall alone
  // makes the run partial.
  const std::string fewer_than_listed =
      R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":{"items":[{"shdon":1}],"total":120}}}]})";
  EXPECT_EQ(download(env(fewer_than_listed)), ok(R"({"fetched":1,"imported":1,"status":"partial","total":120})"));

  // The store refuses one row: the others are kept.
  exec(
      "CREATE TRIGGER refuse_one BEFORE INSERT ON hoa_don WHEN NEW.so_hd = '2' "
      "BEGIN SELECT RAISE(ABORT, 'từ chối'); END");
  const std::string three = R"({"steps":[{"action":"lay_danh_sach","reply":{"success":true,"data":{"items":[)"
                            R"({"shdon":1},{"shdon":2},{"shdon":3}],"total":3}}}]})";
  // All three were fetched, so here the one refused row makes the run partial. "skipped" is left
  // out of the reply when nothing was refused, as in the case above.
  EXPECT_EQ(download(env(three)), ok(R"({"fetched":3,"imported":2,"skipped":1,"status":"partial","total":3})"));
  // The refused row is the middle one, so finding row 3 shows that storing went on after the
  // refusal.
  EXPECT_EQ(rows("SELECT so_hd FROM hoa_don ORDER BY so_hd"), (std::vector<std::string>{"1", "3"}));
  exec("DROP TRIGGER refuse_one");

  // The portal still lists more after the last page a run asks for.
  const std::string endless = R"({"steps":[{"action":"lay_danh_sach","repeat":true,"reply":{"success":true,)"
                              R"("data":{"items":[{"shdon":4}],"state":"c","has_more":true}}}]})";
  // Called directly because download() returns just the reply text, and page_cap_reached is read
  // from the result. Pages hold one invoice each, so the number fetched equals the number of pages
  // asked for.
  auto capped = gdt_sync_invoices(env(endless), *state, {kMst, "mua_vao", "2024-03-01", "2024-03-31", {}, {}, true});
  ASSERT_OK(capped);
  EXPECT_TRUE(capped->page_cap_reached);
  EXPECT_EQ(capped->fetched, kMaxPages);
  EXPECT_EQ(direction_reply(*capped)->status, "partial");
}

TEST_F(InvoiceSync, AnInvalidDirectionIsRefusedBeforeAnythingRuns) {
  EXPECT_EQ(download(env(), "ca_hai"), "failed: Chiều hóa đơn không hợp lệ: 'ca_hai' (chỉ nhận ban_ra hoặc mua_vao)");
  // Not even the key set-up line was written, so the direction is checked before the sidecar gets
  // its first request.
  EXPECT_TRUE(transcript().empty());
}

struct FailureCase {
  std::string name;
  std::string scenario;
  std::string error;  // the whole text, or its start when it ends in "…"
  // How many invoices are in the table after the failure: pages stored before it are kept.
  std::string stored = "0";
  // The inactivity limit: short only where the case waits for a silent sidecar, so a slow start is no failure.
  std::chrono::milliseconds silence = 20s;
};

// InvoiceSync is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SyncFailure : public InvoiceSync, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SyncFailure, FailsWithItsOwnText) {
  const FailureCase& c = GetParam();
  const auto started = std::chrono::steady_clock::now();
  const std::string got = download(env(c.scenario, c.silence));
  // A run must end by itself soon after its inactivity limit: a silent case with 3 s has 11 s in
  // all, the others have 28 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, c.silence + 8s);
  if (c.error.ends_with("…")) {
    // The ellipsis takes three bytes in UTF-8, so its own size is cut off, not one character. The
    // rest of the text comes from the JSON parser and is not pinned.
    EXPECT_TRUE(got.starts_with("failed: " + c.error.substr(0, c.error.size() - std::string("…").size()))) << got;
  } else {
    EXPECT_EQ(got, "failed: " + c.error);
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM hoa_don"), c.stored);
  // The portal lock is free again.
  EXPECT_TRUE(state->tax_portal_lock->try_lock());
  state->tax_portal_lock->unlock();
}

// Names say which stage breaks. With 50 invoices to a page, a failure at fetch_page_1 leaves 50
// stored and one at fetch_page_2 leaves 100. Wrong JSON types count as bad answers too:
// "success":"true" is a string and refuses the key set-up, and the error 5 is no text, so the
// login failure falls back to its general wording.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncFailure,
    ::testing::Values(
        FailureCase{"WrongPassword", R"({"password":"khác"})",
                    "Lỗi đăng nhập cổng thuế GDT: Sai mật khẩu hoặc mã số thuế"},
        FailureCase{"LoginRefusedWithoutText", R"({"steps":[{"action":"login","reply":{"success":false,"error":5}}]})",
                    "Lỗi đăng nhập cổng thuế GDT: Không rõ nguyên nhân"},
        FailureCase{"KeySetupRefused", R"({"steps":[{"action":"setup_key","reply":{"success":"true"}}]})",
                    "Không thể thiết lập khóa phiên bảo mật IPC"},
        FailureCase{"GarbageDuringKeySetup", R"({"steps":[{"action":"setup_key","lines":["xin chào"]}]})",
                    "Lỗi phân tích JSON từ sidecar (setup_key_1): JSON không hợp lệ: …"},
        FailureCase{"GarbageDuringLogin", R"({"steps":[{"action":"login","lines":[""]}]})",
                    "Lỗi phân tích JSON từ sidecar (login_loop): JSON không hợp lệ: …"},
        FailureCase{"GarbageBetweenPages", R"({"invoice_count":60,"steps":[{"id":"fetch_page_1","lines":["<html>"]}]})",
                    "JSON không hợp lệ: …", "50"},
        FailureCase{"ExitBeforeLogin", R"({"steps":[{"action":"login","then":"exit"}]})",
                    "Sidecar kết thúc đột ngột trước khi đăng nhập thành công"},
        FailureCase{"ExitBetweenPages", R"({"invoice_count":120,"steps":[{"id":"fetch_page_1","then":"exit"}]})",
                    "Sidecar kết thúc giữa chừng khi tải danh sách hóa đơn", "50"},
        FailureCase{"PageRefused",
                    R"({"steps":[{"action":"lay_danh_sach","reply":{"success":false,"error":"SESSION_EXPIRED"}}]})",
                    "Lỗi tải dữ liệu GDT: SESSION_EXPIRED"},
        FailureCase{"PageRefusedWithoutText", R"({"steps":[{"action":"lay_danh_sach","reply":{"success":false}}]})",
                    "Lỗi tải dữ liệu GDT: Không thể tải hóa đơn"},
        FailureCase{"SilentAtLogin", R"({"steps":[{"action":"login","then":"silence"}]})",
                    "Sidecar GDT không phản hồi trong 3 giây; đã dừng sidecar.", "0", 3s},
        FailureCase{"SilentBetweenPages", R"({"invoice_count":120,"steps":[{"id":"fetch_page_2","then":"silence"}]})",
                    "Sidecar GDT không phản hồi trong 3 giây; đã dừng sidecar.", "100", 3s},
        FailureCase{"CaptchaItCannotAnswer", R"({"captcha":{"image_base64":"aW1n"}})",
                    "Sidecar GDT không phản hồi trong 3 giây; đã dừng sidecar. Cổng GDT đang yêu cầu nhập mã captcha …",
                    "0", 3s}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(InvoiceSync, WithoutAnActiveCompanyNothingStarts) {
  // The company row is still there; being inactive is enough to refuse the run before the sidecar
  // gets a request.
  exec("UPDATE cau_hinh_cong_ty SET active = 0");
  EXPECT_EQ(
      download(env()),
      "failed: Không tìm thấy cấu hình hoạt động cho MST 0100000000: Không tìm thấy bản ghi phù hợp trong dữ liệu");
  EXPECT_TRUE(transcript().empty());
}

// The portal lock is held for each exchange (the login, one page) and released between them: two downloads take
// turns, each keeping its own order.
TEST_F(InvoiceSync, ConcurrentDownloadsTakeTurnsBetweenTheirExchanges) {
  // The delay on each reply keeps both runs going long enough to overlap.
  const PortalEnv e = env(R"({"invoice_count":120,"reply_delay_ms":300})");
  // Each string is written by one thread and read after both joins, so they need no lock.
  std::string sales, purchases;
  std::thread a([&] { sales = download(e, "ban_ra"); });
  std::thread b([&] { purchases = download(e, "mua_vao"); });
  a.join();
  b.join();
  EXPECT_EQ(sales, ok(R"({"fetched":120,"imported":120,"status":"success","total":120})"));
  EXPECT_EQ(purchases, sales);
  const auto lines = transcript();
  // Two runs of five lines each: key, login and three pages.
  ASSERT_EQ(lines.size(), 10u);
  // Each run's own lines in its order: key, login, three pages of its direction.
  std::vector<size_t> page_positions[2];
  std::vector<std::string> order;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Json line = Json::parse(lines[i]);
    // Key set-up and login lines have no chieu; they fall back to empty text and are left out of
    // the page positions.
    const std::string chieu = line["payload"].value("chieu", std::string());
    if (!chieu.empty()) page_positions[chieu == "ban_ra" ? 0 : 1].push_back(i);
    order.push_back(line["action"].get<std::string>());
  }
  for (const auto& positions : page_positions) {
    ASSERT_EQ(positions.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Json::parse(lines[positions[k]])["id"], "fetch_page_" + std::to_string(k));
  }
  // Nothing is shared between the runs: each sets its own key and logs in for itself.
  EXPECT_EQ(std::count(order.begin(), order.end(), "setup_key"), 2);
  EXPECT_EQ(std::count(order.begin(), order.end(), "login"), 2);
  // The runs interleave: the second run's pages begin before the first run's end.
  const size_t first = page_positions[0].front() < page_positions[1].front() ? 0 : 1;
  // If sales pages stood at 4, 6 and 8 and purchase pages at 5, 7 and 9, sales would be first and
  // 5 < 8 holds. Runs that did not interleave would give 4, 5, 6 and 7, 8, 9, and 7 < 6 fails.
  EXPECT_LT(page_positions[1 - first].front(), page_positions[first].back());
}

}  // namespace
}  // namespace sokara::tax_portal
