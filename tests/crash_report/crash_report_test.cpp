/*
 * Checks the way of a crash report from its raw text to the folder: secrets are masked, the text
 * is cut to its bound, and the result goes to a file named by kind and second under crash_logs,
 * while panics are also printed to stderr. A fixture gives each file test a folder of its own, and
 * the fixtures for exceptions and for the hook build on it. The hook tests let a forked child
 * install the hook and fail; the parent then matches the child's stderr and reads the report it
 * left in the shared folder.
 */
#include "crash_report/crash_report.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/fs.h"
#include "core/panic.h"
#include "core/task_pool.h"
#include "crash_report/crash_report_internal.h"
#include "support/case_name.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace sokara::crash_report {
namespace {

using sokara::testing::repeat;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

struct MaskCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

// What is masked depends on the kind of value. A string value goes whole, up to its first
// unescaped quote; an object goes whole, as for raw_json and private_key; a number, an array and
// an unclosed string or object stay as they are. A query value ends at an ampersand, a blank or a
// quote, a bearer credential at a blank, and a header value at the end of its line or of the
// string around it.
class RedactSecrets : public ::testing::TestWithParam<MaskCase> {};

TEST_P(RedactSecrets, MasksExactlyTheSecretValues) { EXPECT_EQ(redact_secrets(GetParam().input), GetParam().expected); }

// A text can be a value and a key at once: in {"password": "mat_khau": "x"} the middle string is
// masked as the password and still acts as a key for "x". With 10'000 repeats, a masker that
// scanned to the end of the text for each key lacking its colon or closing brace would do work
// that grows with the square of the length.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedactSecrets,
    ::testing::Values(
        MaskCase{"StringValueNumberKept", R"({"mat_khau": "abc123", "so_luong": 5})",
                 R"({"mat_khau": "[REDACTED]", "so_luong": 5})"},
        MaskCase{"NestedObjectWhole", R"({"raw_json": {"a": {"b": [1]}, "c": "d"}, "next": "x"})",
                 R"({"raw_json": [REDACTED], "next": "x"})"},
        MaskCase{"EveryOccurrenceAnyCase", R"({"password": "a", "PASSWORD": "longer-secret", "Password":"xy"})",
                 R"({"password": "[REDACTED]", "PASSWORD": "[REDACTED]", "Password":"[REDACTED]"})"},
        MaskCase{"EmptyString", R"({"mat_khau": ""})", R"({"mat_khau": "[REDACTED]"})"},
        MaskCase{"UnicodeSpaceBeforeValue", "{\"password\":\n\t\xC2\xA0\"x\"}",
                 R"({"password":)"
                 "\n\t\xC2\xA0"
                 R"("[REDACTED]"})"},
        MaskCase{"NumberKept", R"({"password": 12345, "x": "y"})", R"({"password": 12345, "x": "y"})"},
        MaskCase{"ArrayKept", R"({"password": ["a"]})", R"({"password": ["a"]})"},
        MaskCase{"UnclosedStringKept", R"({"password": "abc)", R"({"password": "abc)"},
        MaskCase{"BraceInsideStringDoesNotEndTheObject",
                 R"({"raw_json": {"note": "}", "mat_khau_cu": "x{y"}, "next": "x"})",
                 R"({"raw_json": [REDACTED], "next": "x"})"},
        MaskCase{"UnclosedObjectKept", R"({"raw_json": {"a": 1)", R"({"raw_json": {"a": 1)"},
        MaskCase{"KeyWithoutColonKept", R"(["password"])", R"(["password"])"},
        MaskCase{"EscapedQuoteInsideValue", R"({"password": "ab\"cd", "x": "y"})",
                 R"({"password": "[REDACTED]", "x": "y"})"},
        MaskCase{"EscapedBackslashEndsValue", R"({"password": "ab\\", "x": "y"})",
                 R"({"password": "[REDACTED]", "x": "y"})"},
        MaskCase{"FrontEndAndSidecarSpellings", R"({"matKhau": "p1", "SECRET_TOKEN": "t1", "mst": "0101"})",
                 R"({"matKhau": "[REDACTED]", "SECRET_TOKEN": "[REDACTED]", "mst": "0101"})"},
        MaskCase{"EveryAliasOfTheZaloSecret", R"({"secretToken": "z1", "Authorization": "Bearer b1", "n": 1})",
                 R"({"secretToken": "[REDACTED]", "Authorization": "[REDACTED]", "n": 1})"},
        MaskCase{"SecretAndTokenQueryValues", "u?secret=s1&access_token=t1&TOKEN=t2 next",
                 "u?secret=[REDACTED]&access_token=[REDACTED]&TOKEN=[REDACTED] next"},
        MaskCase{"AuthorizationHeaderToTheEndOfItsLine", "POST /x\r\nAuthorization: Bearer abc def\r\nHost: h",
                 "POST /x\r\nAuthorization: [REDACTED]\r\nHost: h"},
        MaskCase{"AuthorizationHeaderInsideAString", R"({"e": "authorization:Basic eA== failed"})",
                 R"({"e": "authorization:[REDACTED]"})"},
        MaskCase{"ServiceKeysAndTheBridgesTokenAsJsonKeys",
                 R"({"apiKey": "k1", "API_KEY": "k2", "X-Sokara-Token": "t1", "Cookie": "c=1", "mst": "0101"})",
                 R"({"apiKey": "[REDACTED]", "API_KEY": "[REDACTED]", "X-Sokara-Token": "[REDACTED]", )"
                 R"("Cookie": "[REDACTED]", "mst": "0101"})"},
        MaskCase{
            "CookieAndBridgeTokenHeadersToTheEndOfTheirLines",
            "GET / HTTP/1.1\r\nCookie: sokara_token_8080=abc; theme=dark\r\nx-sokara-token: 0f9e\r\n"
            "Set-Cookie: id=7; HttpOnly\nHost: h",
            "GET / HTTP/1.1\r\nCookie: [REDACTED]\r\nx-sokara-token: [REDACTED]\r\nSet-Cookie: [REDACTED]\nHost: h"},
        MaskCase{"QueryValueBeforeAmpersand", "user=a&password=s3cr3t&next=1", "user=a&password=[REDACTED]&next=1"},
        MaskCase{"QueryValueAtEnd", "GET /login?PassWord=abc", "GET /login?PassWord=[REDACTED]"},
        MaskCase{"TwoQueryValues", "password=a&x=1 password=bb\"c", "password=[REDACTED]&x=1 password=[REDACTED]\"c"},
        MaskCase{"EmptyQueryValue", "password=&x=1", "password=[REDACTED]&x=1"},
        MaskCase{"KeysBeforeOneColonShareItsValue", R"("password" "mat_khau": "s", "x": 1)",
                 R"("password" "mat_khau": "[REDACTED]", "x": 1)"},
        MaskCase{"StringValueThatIsAKeyMasksBoth", R"({"password": "mat_khau": "x"})",
                 R"({"password": "[REDACTED]": "[REDACTED]"})"},
        MaskCase{"ClosedObjectInsideAnUnclosedOne", R"({"raw_json": {"raw_json": {"a": "}"}, "b": 2)",
                 R"({"raw_json": {"raw_json": [REDACTED], "b": 2)"},
        MaskCase{"EscapedQuoteAndBraceInsideObjectString", R"({"raw_json": {"a": "\"}{"}, "b": 1})",
                 R"({"raw_json": [REDACTED], "b": 1})"},
        MaskCase{"ManyUnclosedObjectsKept", repeat(R"("raw_json": {"password": 1, )", 10'000),
                 repeat(R"("raw_json": {"password": 1, )", 10'000)},
        MaskCase{"ManyKeysWithoutColon", repeat(R"("password" )", 10'000), repeat(R"("password" )", 10'000)},
        MaskCase{"ManyStringValues", repeat(R"({"mat_khau": "x\"y"}, )", 10'000),
                 repeat(R"({"mat_khau": "[REDACTED]"}, )", 10'000)},
        // Every spelling of a secret, wherever it stands.
        MaskCase{"TheBridgesLinkToken", "mở http://127.0.0.1:8123/?k=4f1c9e&x=1 rồi /?a=1&k=77",
                 "mở http://127.0.0.1:8123/?k=[REDACTED]&x=1 rồi /?a=1&k=[REDACTED]"},
        MaskCase{"AKeyNamedKInAQueryOnly", "rank=3 k=4 ?key=AIza1&monkey=2", "rank=3 k=4 ?key=[REDACTED]&monkey=2"},
        MaskCase{"ServiceKeysInAQuery", "GET /v1?api_key=s1&apikey=s2&API-KEY=s3&x_api_key=s4&page=2",
                 "GET /v1?api_key=[REDACTED]&apikey=[REDACTED]&API-KEY=[REDACTED]&x_api_key=[REDACTED]&page=2"},
        MaskCase{"TokensInAQuery", "cb?access_token=a1&refresh_token=r1&id_token=i1&client_secret=c1",
                 "cb?access_token=[REDACTED]&refresh_token=[REDACTED]&id_token=[REDACTED]&client_secret=[REDACTED]"},
        MaskCase{
            "TokenKeysInJson",
            R"({"access_token": "a1", "accessToken": "a2", "ACCESS-TOKEN": "a3", "refresh_token": "r1", )"
            R"("idToken": "i1", "token": "t1", "expires_in": 3600})",
            R"({"access_token": "[REDACTED]", "accessToken": "[REDACTED]", "ACCESS-TOKEN": "[REDACTED]", )"
            R"("refresh_token": "[REDACTED]", "idToken": "[REDACTED]", "token": "[REDACTED]", "expires_in": 3600})"},
        MaskCase{"OtherSecretKeysInJson",
                 R"({"client_secret": "c1", "x-api-key": "k1", "private_key": {"d": "x"}, "passwd": "p", )"
                 R"("matkhau_moi": "m", "ten": "A"})",
                 R"({"client_secret": "[REDACTED]", "x-api-key": "[REDACTED]", "private_key": [REDACTED], )"
                 R"("passwd": "[REDACTED]", "matkhau_moi": "[REDACTED]", "ten": "A"})"},
        MaskCase{"ABearerCredentialAnywhere", "gọi API thất bại với bearer eyJhbGciOi.x.y; mã 401",
                 "gọi API thất bại với bearer [REDACTED] mã 401"},
        MaskCase{"AnApiKeyHeader", "GET /x\r\nX-Api-Key: k-123\r\nHost: h",
                 "GET /x\r\nX-Api-Key: [REDACTED]\r\nHost: h"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh folder per test, removed afterwards.
class CrashReportFiles : public ::testing::Test {
 protected:
  // Declared before dir_, which is initialised from it; members are initialised in the order of
  // declaration.
  sokara::testing::TempDir tmp_;
  std::string content(const fs::path& p) { return read_file(p).value(); }
  fs::path dir_ = tmp_.path();
};

// MatchesRegex takes the whole text, so this piece is joined with the text around it into one
// pattern. The fraction may be missing, since a moment on a whole second has none.
constexpr const char* kHeaderTime =
    R"([0-9]{4}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9](\.[0-9]{3}|\.[0-9]{6}|\.[0-9]{9})?\+00:00)";

TEST_F(CrashReportFiles, FileNameReplacesEveryUnsafeCharacterHeaderKeepsKind) {
  auto path = write_crash_report(dir_, "ui/lỗi x.y", R"({"password": "p"})");
  ASSERT_OK(path);
  EXPECT_EQ(path->parent_path(), dir_ / "crash_logs");
  // The slash, the letter, the blank and the dot each give one underscore, the three-byte ỗ too,
  // so replacement goes by character and not by byte. With the slash gone the kind cannot name a
  // subfolder, while the header shows it as given.
  EXPECT_THAT(path->filename().string(), MatchesRegex(R"(crash-ui_l_i_x_y-[0-9]{8}-[0-9]{6}\.log)"));
  EXPECT_THAT(content(*path), MatchesRegex(std::string(R"(=== ui/lỗi x\.y @ )") + kHeaderTime + " ===\n" +
                                           R"(\{"password": "\[REDACTED\]"\})" + "\n"));
}

TEST_F(CrashReportFiles, SameKindWithinOneSecondAppendsToOneFile) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto first = write_crash_report(dir_, kBackendKind, "one");
    auto second = write_crash_report(dir_, kBackendKind, "two");
    ASSERT_TRUE(first.ok() && second.ok());
    if (*first != *second) continue;  // the second fell into the next second
    std::string header = std::string("=== backend-panic @ ") + kHeaderTime + " ===\n";
    EXPECT_THAT(content(*first), MatchesRegex(header + "one\n" + header + "two\n"));
    return;
  }
  FAIL() << "two reports never shared a second";
}

TEST_F(CrashReportFiles, ReportsAreTheirOwnersAloneAndOnlyTheNewestAreKept) {
  // Old reports of other kinds, the oldest first, and a file of someone else's that is no report.
  const fs::path logs = dir_ / "crash_logs";
  fs::create_directories(logs);
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // With the new report there are kMaxReports + 6, so the six oldest, 0 to 5, must go and 6 is the
  // first to stay.
  for (size_t i = 0; i < kMaxReports + 5; ++i) {
    const fs::path old = logs / ("crash-ui_" + std::to_string(i) + "-20240101-000000.log");
    std::ofstream(old) << "=== cũ ===\n";
    // All these names carry the same stamp, and files made in a loop can share a write time, so
    // the age is set by hand, one second apart.
    fs::last_write_time(old, long_ago + std::chrono::seconds(i));
  }
  std::ofstream(logs / "ghi-chu.txt") << "không phải báo cáo";
  auto path = write_crash_report(dir_, "ui", "m");
  ASSERT_OK(path);
  EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  size_t reports = 0;
  for (const auto& e : fs::directory_iterator(logs)) reports += e.path().extension() == ".log";
  EXPECT_EQ(reports, kMaxReports);
  EXPECT_TRUE(fs::exists(*path)) << "the newest stays";
  EXPECT_FALSE(fs::exists(logs / "crash-ui_5-20240101-000000.log")) << "the oldest go";
  EXPECT_TRUE(fs::exists(logs / "crash-ui_6-20240101-000000.log"));
  EXPECT_TRUE(fs::exists(logs / "ghi-chu.txt"));

  // The bytes too: a few large reports push out the older ones, but never the one just written.
  const std::string big(kMaxReportTextBytes, 'x');
  fs::path last;
  for (int i = 0; i < 20; ++i) {
    // A new kind on each turn gives each report a file of its own; reports of one kind in the same
    // second would share a file and meet its bound first.
    auto written = write_crash_report(dir_, "lon-" + std::to_string(i), big);
    ASSERT_OK(written);
    last = *written;
  }
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(logs)) {
    if (e.path().extension() == ".log") total += e.file_size();
  }
  EXPECT_LE(total, kMaxReportsBytes);
  EXPECT_TRUE(fs::exists(last));
}

// The one-second file of a kind is kept but bounded: a busy second's reports beyond it are refused, not appended.
TEST_F(CrashReportFiles, TheFileOfOneSecondStaysWithinItsBound) {
  const std::string big(kMaxReportTextBytes, 'x');
  for (int attempt = 0; attempt < 5; ++attempt) {
    fs::remove_all(dir_ / "crash_logs");
    std::vector<Result<fs::path>> written;
    const auto start = std::chrono::system_clock::now();
    for (int i = 0; i < 6; ++i) written.push_back(write_crash_report(dir_, "ui", big));
    if (std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) !=
        std::chrono::floor<std::chrono::seconds>(start)) {
      continue;  // the reports fell into two seconds
    }
    // Four texts of 1 MiB would fill 4 MiB exactly, but each report also has a header, so the
    // fourth no longer fits: three of six are written and three refused.
    int refused = 0;
    for (const auto& w : written) {
      if (!w.ok()) {
        ++refused;
        EXPECT_THAT(w.error(), HasSubstr("các báo cáo trong cùng giây này đã đủ 4 MiB"));
      }
    }
    EXPECT_EQ(refused, 3) << "three reports of 1 MiB and their headers fill the file";
    EXPECT_LE(fs::file_size(*written.front()), kMaxReportFileBytes);
    return;
  }
  FAIL() << "six reports never shared a second";
}

// Eight processes report 1 MiB crashes for six seconds; the folder, looked at while no report is being written, never
// holds more than its bound.
TEST_F(CrashReportFiles, EightReportersKeepTheFolderWithinItsBound) {
  const fs::path logs = dir_ / "crash_logs";
  // Creates crash_logs before the forks, so that opening it below does not depend on a child
  // having got there first.
  ASSERT_OK(write_crash_report(dir_, "first", "m"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  std::vector<pid_t> reporters;
  for (int k = 0; k < 8; ++k) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string big(kMaxReportTextBytes, static_cast<char>('a' + k));
      // Three kinds per child make at most 24 file names in any second, so reports both append to
      // files and start new ones.
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        (void)write_crash_report(dir_, "bao-cao-" + std::to_string(k) + "-" + std::to_string(i % 3), big);
      }
      // Leaves without running destructors; otherwise the child would return into the test, remove
      // the folder the others use and go on with GoogleTest's run.
      std::_Exit(0);
    }
    reporters.push_back(pid);
  }
  std::uintmax_t largest = 0;
  size_t looks = 0;
  // Opened after the forks, because a flock belongs to the open file description and a child that
  // inherited this one would share the parent's lock. The look falls between two reports only
  // while the writers lock the folder in the same way.
  const int folder = ::open(logs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  while (std::chrono::steady_clock::now() < until) {
    // Between two writers' turns: what the folder holds then is what it holds at that moment.
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    // Every file counts here, not only those ending in .log, so a temporary file would be seen as
    // well.
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(logs)) total += e.file_size();
    ::flock(folder, LOCK_UN);
    largest = std::max(largest, total);
    ++looks;
    // Leaves the lock free for a while; looking again at once could keep the writers out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(folder);
  for (pid_t pid : reporters) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::uintmax_t total = 0;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(logs)) {
    total += e.file_size();
    ++files;
  }
  // The bound would also hold for a folder that stayed nearly empty or was hardly looked at, so
  // the test demands over 100 looks and at least one above half the bound.
  EXPECT_GT(looks, 100u);
  EXPECT_GT(largest, kMaxReportsBytes / 2) << "the reporters filled the folder";
  EXPECT_LE(largest, kMaxReportsBytes);
  EXPECT_LE(total, kMaxReportsBytes);
  EXPECT_LE(files, kMaxReports);
}

TEST_F(CrashReportFiles, UnwritableFolderGivesTheSystemText) {
  std::ofstream(dir_ / "not-a-folder") << "x";
  auto blocked = write_crash_report(dir_ / "not-a-folder", "ui", "m");
  ASSERT_FALSE(blocked.ok());
  EXPECT_THAT(blocked.error(), HasSubstr("Not a directory"));

  // A file name may have 255 bytes on common Linux file systems; the kind alone has 300.
  auto too_long = write_crash_report(dir_, std::string(300, 'k'), "m");
  ASSERT_FALSE(too_long.ok());
  EXPECT_THAT(too_long.error(), HasSubstr("File name too long"));
}

TEST_F(CrashReportFiles, LineBreaksOfTheKindNeverReachTheHeader) {
  // Each line break character becomes one blank: one for \n, two for \r\n, one for U+2028.
  // Otherwise the kind could start a line that reads like the header of another report.
  auto path = write_crash_report(dir_, "ui\n=== forged @ x ===\r\nnext\u2028end", "m");
  ASSERT_OK(path);
  EXPECT_THAT(content(*path),
              MatchesRegex(std::string("=== ui === forged @ x ===  next end @ ") + kHeaderTime + " ===\nm\n"));
}

TEST_F(CrashReportFiles, LongTextIsCutOnAWholeCharacterAfterMasking) {
  // 2 bytes short of the cap, then a 3-byte letter across it and 10 more bytes.
  const std::string kept(kMaxReportTextBytes - 2, 'a');
  // The cut would fall inside the letter, so it moves back to the letter's start: 3 + 10 = 13
  // bytes are dropped. The mark is added after the cap.
  auto path = write_crash_report(dir_, "ui", kept + "ệ" + std::string(10, 'b'));
  ASSERT_OK(path);
  const std::string report = content(*path);
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of a megabyte.
  EXPECT_TRUE(report.substr(report.find('\n') + 1) == kept + "\n[… báo cáo quá dài, đã bỏ 13 byte cuối]\n");

  // A secret that runs across the cut is masked before the text is cut, so none of it remains and the report,
  // shorter now, keeps its end.
  const std::string around_cut =
      std::string(kMaxReportTextBytes - 100, 'a') + R"({"password": ")" + std::string(100, 's') + R"("} end)";
  ::testing::internal::CaptureStderr();
  // The raw text is 20 bytes over the cap (-100 + 14 + 100 + 6). Masking turns the 100 letters
  // into the 10 bytes of [REDACTED], leaving it 70 under, so even with the 14 bytes of "panic at
  // here" and its newline nothing is cut.
  report_panic(dir_, around_cut, "here");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(printed.ends_with(R"({"password": "[REDACTED]"} end)"
                                "\n"));
  EXPECT_EQ(printed.find("sss"), std::string::npos);
}

TEST_F(CrashReportFiles, PrintedLineIsCutLikeTheReport) {
  ::testing::internal::CaptureStderr();
  report_panic(dir_, std::string(3 * kMaxReportTextBytes, 'x'), "here");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(printed.size(), kMaxReportTextBytes + 100);
  // "panic at here\n" and the message, less what is kept.
  const size_t dropped = 14 + 3 * kMaxReportTextBytes - kMaxReportTextBytes;
  EXPECT_TRUE(printed.ends_with("xx\n[… báo cáo quá dài, đã bỏ " + std::to_string(dropped) + " byte cuối]\n"));
}

// Where report_exception says a caught exception happened.
struct ExceptionCase {
  const char* name;
  std::exception_ptr error;
  std::string printed;
};

void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }

// A Panic carries the place where it was made, not where it is thrown. One shared object therefore
// gives every test the same expected place, also when a thread throws it further down.
const Panic kRaisedHere("lỗi nghiêm trọng");

// TestWithParam derives from ::testing::Test as CrashReportFiles does, so only the parameter
// interface is added, to avoid a second Test base.
class ReportException : public CrashReportFiles, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(ReportException, NamesThePlaceAPanicCarriesElseTheCallers) {
  ::testing::internal::CaptureStderr();
  report_exception(dir_, GetParam().error, "command `lay_hoa_don`");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportException,
    ::testing::Values(ExceptionCase{"Panic", std::make_exception_ptr(kRaisedHere),
                                    "[crash_report] panic at " + location_text(kRaisedHere.where()) +
                                        "\nlỗi nghiêm trọng\n"},
                      ExceptionCase{"StdException", std::make_exception_ptr(std::runtime_error("boom")),
                                    "[crash_report] panic at command `lay_hoa_don`\nboom\n"},
                      ExceptionCase{"NotAnException", std::make_exception_ptr(42),
                                    "[crash_report] panic at command `lay_hoa_don`\nunknown panic payload\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole text must match from tests/ on, so an absolute path would fail.
TEST(LocationText, IsRelativeToTheSourceTree) {
  EXPECT_THAT(location_text(kRaisedHere.where()),
              MatchesRegex(R"(tests/crash_report/crash_report_test\.cpp:[0-9]+:[0-9]+)"));
}

TEST_F(CrashReportFiles, PanicReportStillPrintedWhenNotWritable) {
  std::ofstream(dir_ / "file") << "x";
  ::testing::internal::CaptureStderr();
  // The full comparison also shows that masking comes before printing and that the failed write
  // adds no line of its own.
  report_panic(dir_ / "file", R"(login {"mat_khau": "hunter2"})", "src/a.cpp:3:7");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[crash_report] panic at src/a.cpp:3:7\nlogin {\"mat_khau\": \"[REDACTED]\"}\n");
}

struct StampCase {
  std::chrono::nanoseconds since_epoch;
  std::string file;
  std::string header;
};

class UtcStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(UtcStamps, FractionUsesThreeSixOrNineDigits) {
  // The cast is needed because the system clock's tick may be coarser than a nanosecond, and such
  // a conversion is not implicit.
  Stamps s = utc_stamps(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(GetParam().since_epoch)));
  EXPECT_EQ(s.file, GetParam().file);
  EXPECT_EQ(s.header, GetParam().header);
}

using namespace std::chrono_literals;
constexpr auto kMoment = 1709622489s;  // 2024-03-05 07:08:09 UTC

// The fraction takes the shortest of the three lengths that loses nothing: 500 ms gives .500, 1500
// us is not a whole number of milliseconds and gives .001500, and zero gives none. Test names may
// hold only letters, digits and underscores, hence case_name for the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, UtcStamps,
    ::testing::Values(StampCase{kMoment, "20240305-070809", "2024-03-05T07:08:09+00:00"},
                      StampCase{kMoment + 500ms, "20240305-070809", "2024-03-05T07:08:09.500+00:00"},
                      StampCase{kMoment + 1500us, "20240305-070809", "2024-03-05T07:08:09.001500+00:00"},
                      StampCase{kMoment + 999999999ns, "20240305-070809", "2024-03-05T07:08:09.999999999+00:00"}),
    [](const auto& info) { return testing::case_name(info.param.header); });

// Death tests fork at the statement, so the child reports into the folder the parent then reads.
class CrashHook : public CrashReportFiles {
 protected:
  void SetUp() override {
    // The threadsafe style would run the test again in a new process with a fixture of its own,
    // and its report need not land in this dir_.
    GTEST_FLAG_SET(death_test_style, "fast");
    CrashReportFiles::SetUp();
  }
  // Expects rather than asserts, since ASSERT macros need a function returning void; at(0) then
  // throws when there is no file, which GoogleTest counts as a failure.
  std::string only_report() {
    std::vector<fs::path> files(fs::directory_iterator(dir_ / "crash_logs"), fs::directory_iterator{});
    EXPECT_EQ(files.size(), 1u);
    EXPECT_THAT(files.at(0).filename().string(), MatchesRegex(R"(crash-backend-panic-[0-9]{8}-[0-9]{6}\.log)"));
    return content(files.at(0));
  }
};

TEST_F(CrashHook, UncaughtExceptionOnAnyThreadIsReported) {
  // An exception that leaves a thread's function ends in std::terminate. The join keeps the child
  // alive until then.
  EXPECT_DEATH(
      {
        install_crash_panic_hook(dir_);
        std::thread([] { throw std::runtime_error(R"(boom {"password": "hunter2"})"); }).join();
      },
      R"(\[crash_report\] panic at uncaught exception std::runtime_error
boom \{"password": "\[REDACTED\]"\})");
  std::string report = only_report();
  EXPECT_THAT(report,
              HasSubstr("panic at uncaught exception std::runtime_error\nboom {\"password\": \"[REDACTED]\"}\n"));
  EXPECT_THAT(report, Not(HasSubstr("hunter2")));
}

TEST_F(CrashHook, PayloadThatIsNotAnExceptionIsUnknown) {
  EXPECT_DEATH(
      {
        install_crash_panic_hook(dir_);
        std::thread([] { throw 42; }).join();
      },
      "\\[crash_report\\] panic at uncaught exception int\nunknown panic payload");
  EXPECT_THAT(only_report(), HasSubstr("panic at uncaught exception int\nunknown panic payload\n"));
}

TEST_F(CrashHook, UncaughtPanicIsReportedWhereItWasRaised) {
  const std::string where = location_text(kRaisedHere.where());
  EXPECT_DEATH(
      {
        install_crash_panic_hook(dir_);
        std::thread([] { throw kRaisedHere; }).join();
      },
      "\\[crash_report\\] panic at " + where + "\nlỗi nghiêm trọng");
  EXPECT_THAT(only_report(), HasSubstr("panic at " + where + "\nlỗi nghiêm trọng\n"));
}

TEST_F(CrashHook, ExceptionInABackgroundTaskIsReportedAndEndsOnlyThatTask) {
  // The pool has one thread, so the second task can run only after the first has thrown; its
  // promise shows that the pool goes on. Exit code 2 stands for a second task that did not run in
  // 10 seconds, and leaving the inner scope destroys the pool before the exit with 0.
  EXPECT_EXIT(
      {
        install_crash_panic_hook(dir_);
        std::promise<void> next_ran;
        {
          TaskPool pool(1, TaskPool::kDefaultIdleTimeout, "sokara-audit");
          pool.submit([] { throw std::runtime_error(R"(tải lên thất bại {"password": "hunter2"})"); });
          pool.submit([&] { next_ran.set_value(); });
          if (next_ran.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) std::_Exit(2);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      R"(\[crash_report\] panic at background task on sokara-audit
tải lên thất bại \{"password": "\[REDACTED\]"\})");
  EXPECT_THAT(only_report(), HasSubstr("panic at background task on sokara-audit\n"));
}

// Recurses until the stack runs out; each frame keeps a few kilobytes so that it does not take long.
[[gnu::noinline]] int use_up_the_stack(int depth) {
  volatile char frame[4096];
  frame[depth % sizeof frame] = 1;
  // A way out that ordinary stacks never reach: at 4 KiB a frame it lies 8 TiB down.
  if (depth == std::numeric_limits<int>::max()) return frame[0];
  // Work left after the call keeps it from becoming a jump that reuses the same frame.
  return use_up_the_stack(depth + 1) + frame[1];
}

TEST_F(CrashHook, StackOverflowOnAWorkerThreadIsReported) {
  // An alternate signal stack belongs to one thread, and a handler cannot run on the exhausted
  // stack, so the worker must have one of its own for the report to be written. The sleep only
  // keeps the child alive until the signal ends it.
  EXPECT_EXIT(
      {
        install_crash_panic_hook(dir_);
        TaskPool pool(1);
        pool.submit([] { use_up_the_stack(0); });
        std::this_thread::sleep_for(std::chrono::seconds(60));
      },
      ::testing::KilledBySignal(SIGSEGV), "\\[crash_report\\] panic at signal SIGSEGV\nSegmentation fault");
  EXPECT_THAT(only_report(), HasSubstr("panic at signal SIGSEGV\nSegmentation fault\n"));
}

TEST_F(CrashHook, FatalSignalIsReportedThenEndsTheProcess) {
  // The signal itself must end the child; a handler that reported and then exited with a code
  // would fail here.
  EXPECT_EXIT(
      {
        install_crash_panic_hook(dir_);
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "\\[crash_report\\] panic at signal SIGSEGV\nSegmentation fault");
  EXPECT_THAT(only_report(), HasSubstr("panic at signal SIGSEGV\nSegmentation fault\n"));
}

}  // namespace
}  // namespace sokara::crash_report
