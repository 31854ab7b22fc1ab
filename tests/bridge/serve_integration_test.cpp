// The real executable behind its loopback bridge: start-up, commands over HTTP, a clean stop.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "core/json.h"
#include "db/sqlite.h"
#include "serve_process.h"
#include "support/disk_states.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test a fresh process on an empty home folder. SetUp starts the executable, the test
// talks to it over HTTP through invoke, and TearDown drops the process before its folder. Tests
// that look at files or the database afterwards call terminate themselves first.
class ServeIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one program
    // share the path, so whatever an aborted run left there is removed before the start.
    home = fs::temp_directory_path() / ("sokara-serve-" + std::to_string(::getpid()));
    fs::remove_all(home);
    auto started = ServeProcess::start(SOKARA_BINARY, home, 30s);
    // A failed start leaves SetUp here with sokara still null. GoogleTest then skips the test body
    // but still runs TearDown, where resetting a null pointer does no harm.
    ASSERT_OK(started);
    sokara = std::move(started.value());
  }
  void TearDown() override {
    sokara.reset();
    fs::remove_all(home);
  }

  // Returns the answer's body only for status 200. A transport error or another status comes back
  // as text in angle brackets, which can equal no JSON answer, so a failed comparison prints the
  // cause. Each call makes its own client and thus its own connection.
  std::string invoke(const std::string& body) {
    httplib::Client c("127.0.0.1", sokara->port());
    auto res = c.Post("/__ipc/invoke", {{"X-Sokara-Token", sokara->token()}}, body, "application/json");
    if (!res) return "<no answer: " + httplib::to_string(res.error()) + ">";
    if (res->status != 200) return "<status " + std::to_string(res->status) + ">";
    return res->body;
  }

  fs::path home;
  std::unique_ptr<ServeProcess> sokara;
};

TEST_F(ServeIntegrationTest, PrintsItsAddressAndCreatesSettingsOnFirstStart) {
  // regex_match must cover the whole line, so text before or after the address fails too. The port
  // may be any number, but the key must be exactly 64 lower-case hex digits.
  EXPECT_TRUE(std::regex_match(sokara->line(), std::regex(R"(http://127\.0\.0\.1:\d+/\?k=[0-9a-f]{64})")))
      << sokara->line();
  fs::path settings = sokara->data_dir() / "settings.json";
  ASSERT_TRUE(fs::is_regular_file(settings));
  // Pins the default settings to their exact length; a change of the defaults that alters the
  // length has to change this number as well.
  EXPECT_EQ(fs::file_size(settings), 109u);
}

TEST_F(ServeIntegrationTest, AnswersThroughTheCommandTable) {
  // Answers are compared as whole strings, so the order of the keys and the spacing count. An
  // unknown command carries no code, while a missing argument below carries invalid_args.
  EXPECT_EQ(invoke(R"({"cmd":"khong_co_lenh_nay","args":{}})"),
            R"({"ok":false,"error":"Command khong_co_lenh_nay not found"})");
  EXPECT_EQ(invoke(R"({"cmd":"report_frontend_crash","args":{"message":"x"}})"),
            R"({"ok":false,"error":"invalid args `source` for command `report_frontend_crash`: )"
            R"(command report_frontend_crash missing required key source","code":"invalid_args"})");
}

TEST_F(ServeIntegrationTest, FrontendCrashReportLandsInCrashLogs) {
  // The slash and the accented letter are there to test the file name: ui/lỗi becomes ui_l_i, one
  // underscore for each, although ỗ takes several bytes in UTF-8. The report's text keeps the
  // source unchanged.
  std::string answer = invoke(R"({"cmd":"report_frontend_crash","args":{"source":"ui/lỗi","message":"m","stack":""}})");
  ASSERT_EQ(answer, R"({"ok":true,"value":null})");
  std::vector<fs::path> reports;
  for (auto& e : fs::directory_iterator(sokara->data_dir() / "crash_logs")) {
    if (e.path().filename().string().starts_with("crash-ui_l_i-")) reports.push_back(e.path());
  }
  ASSERT_EQ(reports.size(), 1u);
  std::ifstream in(reports[0], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str().starts_with("=== ui/lỗi @ ")) << text.str();
  // With the empty stack, the message m is followed by three line breaks and nothing else.
  EXPECT_TRUE(text.str().ends_with(" ===\nm\n\n\n")) << text.str();
}

TEST_F(ServeIntegrationTest, HealthCheckReportsTheDatabase) {
  // The version is part of the expected text, so raising the application's version means changing
  // it here and in the plugin:app|version check.
  const std::string healthy =
      R"({"ok":true,"value":{"success":true,"data":{"db":"sqlite_connected","status":"ok","version":"0.1.16"},)"
      R"("error":null,"message":null}})";
  EXPECT_EQ(invoke(R"({"cmd":"health_check","args":{}})"), healthy);
  // Arguments that are not an object hold no key; health_check declares none, so it answers the same.
  EXPECT_EQ(invoke(R"({"cmd":"health_check","args":[1,2]})"), healthy);
}

// A serving process never shows a window, so it maps none of the window's libraries, nor the window module.
TEST_F(ServeIntegrationTest, MapsNoLibraryOfTheWindow) {
  // One answered command comes first, so the map is read from a process that has finished starting
  // and already served a call.
  ASSERT_TRUE(invoke(R"({"cmd":"health_check","args":{}})").starts_with(R"({"ok":true)"));
  std::ifstream maps("/proc/" + std::to_string(sokara->pid()) + "/maps");
  // Counts mappings, not distinct libraries, since one library usually has several lines. If the
  // map could not be read, the loop would run zero times and find nothing wrong; the check after
  // it catches that.
  int libraries = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(".so") == std::string::npos) continue;
    ++libraries;
    for (const char* window : {"libgtk-", "libgdk-", "libwebkit2gtk", "libjavascriptcoregtk", "libsokara_window"}) {
      EXPECT_EQ(line.find(window), std::string::npos) << line;
    }
  }
  EXPECT_GT(libraries, 0) << "no shared library read from the process's map";
}

TEST_F(ServeIntegrationTest, SecondStartLeavesSettingsAndKeyAsTheyWere) {
  const fs::path settings = sokara->data_dir() / "settings.json";
  const fs::path key = sokara->data_dir() / "app.key";
  // Written while the first process still runs, so the test also covers its stop: neither shutting
  // down nor starting again may put other settings in this file.
  std::ofstream(settings, std::ios::binary | std::ios::trunc) << "{\"theme\":\"dark\"}";
  std::stringstream key_before;
  key_before << std::ifstream(key, std::ios::binary).rdbuf();
  ASSERT_TRUE(sokara->terminate(15s).has_value());

  // The second process is local to the test body, so its object is gone before TearDown deletes
  // the home folder that both starts share.
  auto again = ServeProcess::start(SOKARA_BINARY, home, 30s);
  ASSERT_OK(again);
  std::stringstream settings_after, key_after;
  settings_after << std::ifstream(settings, std::ios::binary).rdbuf();
  key_after << std::ifstream(key, std::ios::binary).rdbuf();
  EXPECT_EQ(settings_after.str(), "{\"theme\":\"dark\"}");
  EXPECT_EQ(key_after.str(), key_before.str());
}

TEST(ServeStartFailure, UnopenableDatabaseStopsWithACrashReport) {
  const fs::path home = fs::temp_directory_path() / ("sokara-serve-fail-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const fs::path data_dir = home / "data" / "com.sokara.app";
  fs::create_directories(data_dir / "sokara.db");  // a folder where the database file should be

  auto started = ServeProcess::start(SOKARA_BINARY, home, 30s, /*quiet=*/true);
  EXPECT_FALSE(started.ok());
  std::string reports;
  // Iterating over a folder that does not exist would throw. With this check the reports stay
  // empty and the expectation below fails instead.
  if (fs::is_directory(data_dir / "crash_logs")) {
    for (auto& e : fs::directory_iterator(data_dir / "crash_logs")) {
      std::stringstream text;
      text << std::ifstream(e.path(), std::ios::binary).rdbuf();
      reports += text.str();
    }
  }
  EXPECT_NE(reports.find("Không thể khởi tạo database: "), std::string::npos) << reports;
  fs::remove_all(home);
}

// A data folder that cannot be written stops the start, and says why on standard output, where the address line would
// have been (a launcher, or the user at a terminal, reads that first), as well as on standard error: before the
// settings file is made in a new folder, and when the database of a folder used before cannot be written.
TEST(ServeStartFailure, AReadOnlyDataFolderIsSaidOnStandardOutput) {
  struct Case {
    const char* name;
    bool used_before;
    std::string said;  // the line on standard output, {dir} the data folder
  };
  // The two cases stop at different steps. An empty folder fails when the default settings are
  // made; a folder used before has its settings already, so the start gets as far as the database.
  const Case cases[] = {
      {"NewFolder", false, "Không thể khởi tạo settings mặc định: "},
      {"FolderUsedBefore", true, "Không thể khởi tạo database: thư mục dữ liệu {dir} chỉ cho phép đọc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = fs::temp_directory_path() / ("sokara-serve-ro-" + std::to_string(::getpid()));
    fs::remove_all(home);
    const fs::path data_dir = home / "data" / "com.sokara.app";
    if (c.used_before) {
      // A complete start and stop fills the folder with its settings and database. It must have
      // ended before the folder is locked.
      auto first = ServeProcess::start(SOKARA_BINARY, home, 30s, /*quiet=*/true);
      ASSERT_OK(first);
      ASSERT_TRUE((*first)->terminate(10s));
    } else {
      fs::create_directories(data_dir);
    }
    // Root may write into any folder by its modes; an immutable folder refuses it too.
    std::optional<ImmutableFile> frozen;
    if (::geteuid() == 0) {
      if (auto why = immutable_unsupported(data_dir); !why.empty()) {
        // Skipping returns from the test at once, so the folder is removed first.
        fs::remove_all(home);
        GTEST_SKIP() << why;
      }
      frozen.emplace(data_dir);
      ASSERT_EQ(frozen->error(), "");
    } else {
      // Read and execute without write: what is in the folder can still be listed and reached, but
      // no entry can be added.
      fs::permissions(data_dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    auto started = ServeProcess::start(SOKARA_BINARY, home, 30s, /*quiet=*/true);
    ASSERT_FALSE(started.ok());
    std::string said = c.said;
    // The marker {dir} is five characters long and gives way to the real data folder. The first
    // case has no marker and stays as it is.
    if (auto at = said.find("{dir}"); at != std::string::npos) said.replace(at, 5, data_dir.string());
    // Only the start of the error is compared, which leaves room for the system's own reason after
    // the text.
    EXPECT_THAT(started.error(), ::testing::StartsWith("not an address line: " + said)) << started.error();
    // The immutable flag has to go first: while it is set, neither the change of permissions nor
    // the removal would work, even for root.
    if (frozen) frozen->clear();
    fs::permissions(data_dir, fs::perms::owner_all);
    fs::remove_all(home);
  }
}

// The shell services through the real bridge with the stand-ins an end-to-end test selects: granted calls run,
// everything else is refused, picked files become readable, links and restarts are only recorded.
class ServeShellServicesTest : public ServeIntegrationTest {
 protected:
  void SetUp() override {
    shell = fs::temp_directory_path() / ("sokara-shell-" + std::to_string(::getpid()));
    fs::remove_all(shell);
    ::setenv("SOKARA_TEST_SHELL", shell.c_str(), 1);
    // The child inherits the environment as it is at this moment, so the variable is set before
    // the base class starts the process and unset right after, out of reach of processes started
    // later.
    ServeIntegrationTest::SetUp();
    ::unsetenv("SOKARA_TEST_SHELL");
  }
  void TearDown() override {
    ServeIntegrationTest::TearDown();
    fs::remove_all(shell);
  }
  // A file that cannot be opened reads as empty text, so a record that was never written shows up
  // as a failed comparison.
  std::string read(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
  }

  fs::path shell;
};

TEST_F(ServeShellServicesTest, GrantedServicesRunAndTheRestIsRefused) {
  EXPECT_EQ(invoke(R"({"cmd":"plugin:app|version"})"), R"({"ok":true,"value":"0.1.16"})");
  EXPECT_EQ(invoke(R"({"cmd":"plugin:window|set_title","args":{"value":"x"}})"),
            R"({"ok":false,"error":"Command plugin:window|set_title not allowed by ACL"})");
  EXPECT_EQ(invoke(R"({"cmd":"plugin:fs|read_text_file","args":{"path":"/etc/hostname"}})"),
            R"({"ok":false,"error":"forbidden path: /etc/hostname"})");
  // The shipped installation names no update key: updates are not set up, and the check says so, with the code of
  // what this installation lacks.
  EXPECT_EQ(invoke(R"({"cmd":"plugin:updater|check","args":{"timeout":30000}})"),
            R"({"ok":false,"error":"Bản cài đặt này chưa được thiết lập nguồn cập nhật (địa chỉ máy chủ cập nhật và )"
            R"(khóa ký gói) nên không kiểm tra được phiên bản mới. Vui lòng liên hệ hỗ trợ để nhận bản cài đặt có )"
            R"(cập nhật tự động.","code":"not_in_this_build"})");

  EXPECT_EQ(invoke(R"({"cmd":"plugin:shell|open","args":{"path":"https://ab"}})"), R"({"ok":true,"value":null})");
  // Position 0 means the answer begins with the refusal; the wording of the error is left open.
  EXPECT_EQ(invoke(R"({"cmd":"plugin:shell|open","args":{"path":"/etc/passwd"}})").find(R"({"ok":false)"), 0u);
  // Read after both calls, so the single line also proves that the refused path was not recorded.
  EXPECT_EQ(read(shell / "opened-urls.jsonl"), "\"https://ab\"\n");

  EXPECT_EQ(invoke(R"({"cmd":"plugin:process|restart"})"), R"({"ok":true,"value":null})");
  EXPECT_EQ(read(shell / "process.log"), "restart\n");
}

TEST_F(ServeShellServicesTest, AFilePickedInTheDialogBecomesReadable) {
  const fs::path picked = home / "Documents" / "sao-ke.csv";
  fs::create_directories(picked.parent_path());
  std::ofstream(picked, std::ios::binary) << "ngay;so_tien";
  const std::string read_call = R"({"cmd":"plugin:fs|read_text_file","args":{"path":")" + picked.string() + "\"}}";
  // The file exists by now and is still refused, so the later success comes from the pick and not
  // from where the file lies.
  EXPECT_EQ(invoke(read_call), R"({"ok":false,"error":"forbidden path: )" + picked.string() + "\"}");

  // The temporary stream closes at the end of this statement, so the answer is on disk before the
  // dialog call asks for it.
  std::ofstream(shell / "dialog-answers.json", std::ios::binary) << "[\"" << picked.string() << "\"]";
  EXPECT_EQ(invoke(R"({"cmd":"plugin:dialog|open","args":{"options":{"title":"Chọn sao kê"}}})"),
            R"({"ok":true,"value":")" + picked.string() + "\"}");
  EXPECT_EQ(invoke(read_call), R"({"ok":true,"value":"ngay;so_tien"})");
  EXPECT_NE(read(shell / "dialogs.jsonl").find("Chọn sao kê"), std::string::npos);
}

TEST_F(ServeIntegrationTest, AfterACleanStopTheDatabaseFileAloneHoldsEverySavedVoucher) {
  const std::string ok = R"("success":true)";
  ASSERT_NE(invoke(R"({"cmd":"luu_cau_hinh","args":{"tenCty":"Công ty Thử","mst":"0101234567","matKhau":"mk",)"
                   R"("thuMucLuu":null}})")
                .find(ok),
            std::string::npos);
  constexpr int kVouchers = 25;
  // The numbers run from PKT0 to PKT24, so no voucher repeats another's number.
  for (int i = 0; i < kVouchers; ++i) {
    const std::string saved = invoke(
        R"({"cmd":"ke_toan_save_chung_tu","args":{"params":{"mst_cty":"0101234567","so_ct":"PKT)" + std::to_string(i) +
        R"(","ngay_ct":"2025-01-15","loai_ct":"PKT","dien_giai":"Chi phí","but_toan":[{"tk_no":"642","tk_co":"111",)"
        R"("so_tien":150000}]}}})");
    ASSERT_NE(saved.find(ok), std::string::npos) << saved;
  }
  auto status = sokara->terminate(15s);
  ASSERT_TRUE(status.has_value());
  // The exit code means something only if the process exited by itself, hence WIFEXITED first.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  // The database file copied by itself, as a user backs up "the database".
  const fs::path alone = home / "copy" / "sokara.db";
  fs::create_directories(alone.parent_path());
  // Only sokara.db is copied. Rows still held in a side file, such as SQLite's write-ahead log,
  // would be missing from the count below.
  fs::copy_file(sokara->data_dir() / "sokara.db", alone);
  auto conn = db::Connection::open(alone.string());
  ASSERT_OK(conn);
  auto count = conn->prepare("SELECT COUNT(*) FROM chung_tu WHERE mst_cty = '0101234567'");
  ASSERT_OK(count) << "the file alone holds the books";
  auto row = count->step();
  ASSERT_TRUE(row.ok() && *row);
  EXPECT_EQ(count->column_int64(0), kVouchers);
}

// A statement of tens of MiB reaches the import through the bridge and gets its answer: stored when within the
// import's limit, refused in words naming its size and the limit above it; never a connection closed unanswered.
TEST_F(ServeIntegrationTest, ABankStatementOfTensOfMegabytesGetsItsAnswer) {
  // Receipts of i thousand đồng, one a line, until the statement reaches `bytes`.
  const auto statement = [](size_t bytes, long& lines, long& thousands) {
    std::string text = "Ngày;Diễn giải;Số tiền\n";
    // The size is tested before each line, so the text can pass the wanted size by part of a line;
    // the extra 64 bytes hold that without another allocation.
    text.reserve(bytes + 64);
    lines = thousands = 0;
    while (text.size() < bytes) {
      ++lines;
      const long amount = 1 + lines % 997;
      thousands += amount;
      text += std::to_string(1 + lines % 28) + "/03/2024;Thu tiền \"lần\" " + std::to_string(lines) + ";" +
              std::to_string(amount) + ".000\n";
    }
    return text;
  };
  const auto call = [&](const std::string& text) {
    const std::string body = Json{{"cmd", "ke_toan_import_sao_ke_ngan_hang"},
                                  {"args",
                                   {{"input",
                                     {{"mst", "0101234567"},
                                      {"ngan_hang", "VCB"},
                                      {"so_tai_khoan", "0071"},
                                      {"chu_tai_khoan", "CÔNG TY"},
                                      {"csv_content", text}}}}}}
                                 .dump();
    // Has its own client instead of using invoke, for time limits long enough for tens of MiB, and
    // returns the body whatever the status.
    httplib::Client c("127.0.0.1", sokara->port());
    c.set_read_timeout(120s);
    c.set_write_timeout(120s);
    auto res = c.Post("/__ipc/invoke", {{"X-Sokara-Token", sokara->token()}}, body, "application/json");
    if (!res) return "<no answer: " + httplib::to_string(res.error()) + ">";
    return res->body;
  };
  long lines = 0, thousands = 0;
  const std::string imported = call(statement(size_t{24} << 20, lines, thousands));
  EXPECT_NE(imported.find(fmt::format("Đã nạp thành công {} giao dịch", lines)), std::string::npos)
      << imported.substr(0, 300);
  // Separate counters, because the generator resets those it is given; the totals of the imported
  // statement are still needed for the database check.
  long refused_lines = 0, refused_thousands = 0;
  // 33 MiB and 100 bytes is just over 33 MB of 1048576 bytes each, and the answer says 33,1: the
  // size is rounded up to the next tenth.
  const std::string refused = call(statement((size_t{33} << 20) + 100, refused_lines, refused_thousands));
  EXPECT_NE(refused.find(R"("success":false)"), std::string::npos) << refused.substr(0, 300);
  EXPECT_NE(refused.find("Nội dung file sao kê quá lớn: 33,1 MB, tối đa 32 MB"), std::string::npos)
      << refused.substr(0, 300);

  ASSERT_TRUE(sokara->terminate(15s).has_value());
  auto conn = db::Connection::open((sokara->data_dir() / "sokara.db").string());
  ASSERT_OK(conn);
  // Needs no filter, as the home folder was new for this test. The totals must equal the first
  // statement alone, which shows that the refused one stored no rows.
  auto sums = conn->prepare("SELECT COUNT(*), SUM(phat_sinh_co), SUM(phat_sinh_no) FROM giao_dich_ngan_hang");
  ASSERT_OK(sums);
  auto row = sums->step();
  ASSERT_TRUE(row.ok() && *row);
  EXPECT_EQ(sums->column_int64(0), lines);
  // Comparing doubles exactly works here: the amounts are whole and their sum, some hundreds of
  // billions, is far below 2^53.
  EXPECT_EQ(sums->column_double(1), thousands * 1000.0);
  EXPECT_EQ(sums->column_double(2), 0.0);
}

TEST_F(ServeIntegrationTest, StopsCleanlyOnSigterm) {
  auto status = sokara->terminate(15s);
  ASSERT_TRUE(status.has_value());
  // False if the signal itself had killed the process, so this shows that SIGTERM was handled and
  // led to an ordinary exit.
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace sokara::testing
