/*
 * Checks how the sidecar is found, how its output is read and what its failure texts mean. The
 * location tests only build a command from folders in a temporary directory. The line tests
 * install a small script as the sidecar, run it with node and read until the output ends, a read
 * fails or a limit stops it. The failure tests need no process.
 */
#include "tax_portal/sidecar_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SidecarLocation : public ::testing::Test {
 protected:
  fs::path installed_script() const { return tmp_.path() / "resources" / kSidecarFolder / kSidecarScript; }
  SidecarConfig config() const {
    SidecarConfig c;
    c.resource_dir = tmp_.path() / "resources";
    c.data_dir = tmp_.path() / "data";
    return c;
  }
  testing::TempDir tmp_;
};

TEST_F(SidecarLocation, TheInstalledScriptRunsWithNodeFromItsOwnFolder) {
  // An empty file is enough, because building the command does not run the script.
  testing::put(installed_script(), "");
  auto command = build_sidecar_command(config());
  ASSERT_OK(command);
  EXPECT_EQ(command->program, "node");
  EXPECT_EQ(command->args, std::vector<std::string>{"dist/index.js"});
  EXPECT_EQ(command->working_dir, fs::canonical(tmp_.path() / "resources" / kSidecarFolder));
  EXPECT_EQ(command->environment_additions,
            std::vector<std::string>{"SOKARA_APP_DIR=" + (tmp_.path() / "data").string()});

  SidecarConfig no_data = config();
  no_data.data_dir.reset();
  EXPECT_TRUE(build_sidecar_command(no_data)->environment_additions.empty());
}

TEST_F(SidecarLocation, WithoutTheInstalledScriptTheDevelopmentScriptNeedsTheSwitch) {
  const std::string not_found =
      "Không tìm thấy GDT sidecar: cần sidecar/dist/index.js (dev) hoặc bundle resources/gdt-sidecar (release).";
  fs::create_directories(installed_script());  // a folder of that name does not count
  // The development script is looked for from the current directory, which belongs to the whole
  // process. Both commands are built before it is restored, and the assertions come after, so a
  // failing one cannot leave the process in a folder about to be deleted.
  const fs::path previous = fs::current_path();
  testing::put(tmp_.path() / "work" / kDevSidecarScript, "");
  fs::current_path(tmp_.path() / "work");

  // The development script is already in place here, so only the switch separates the refusal from
  // the success below.
  auto refused = build_sidecar_command(config());
  SidecarConfig dev = config();
  dev.allow_dev_script = true;
  auto allowed = build_sidecar_command(dev);
  fs::current_path(previous);

  EXPECT_EQ(refused.ok() ? "" : refused.error(), not_found);
  ASSERT_OK(allowed);
  EXPECT_EQ(allowed->working_dir, fs::canonical(tmp_.path() / "work" / "sidecar"));
  EXPECT_EQ(allowed->args, std::vector<std::string>{"dist/index.js"});
}

// A sidecar made of one script, to watch the line reading.
class SidecarLines : public SidecarLocation {
 protected:
  SidecarChild start(const std::string& script, std::chrono::milliseconds inactivity = 20s) {
    testing::put(installed_script(), script);
    SidecarConfig c = config();
    c.inactivity_limit = inactivity;
    auto child = SidecarChild::start(c);
    EXPECT_OK(child);
    return std::move(*child);
  }
  // Folds the three outcomes of a read into one string: an error with its text, a line, or the end
  // of the output.
  static std::string next(SidecarChild& child) {
    auto line = child.read_line();
    if (!line) return "error: " + line.error();
    return *line ? **line : "<end>";
  }
};

TEST_F(SidecarLines, LinesEndAtLineBreaksOfAnyLength) {
  // The expression joins from left to right as text, so the argument count and the endsWith result
  // come out as "0true". The last line has no line break and must still be delivered.
  SidecarChild child = start(
      "process.stdout.write('a\\r\\n\\r\\n' + 'x'.repeat(3 << 20) + '\\n' + process.cwd() + '\\n' + "
      "process.env.SOKARA_APP_DIR + '\\n' + process.argv.slice(2).length + process.argv[1].endsWith('dist/index.js') +"
      " '\\nlast')");
  EXPECT_EQ(next(child), "a");
  EXPECT_EQ(next(child), "");
  // At 3,145,728 bytes the line is far longer than a pipe holds, so it has to be put together from
  // many reads.
  EXPECT_EQ(next(child), std::string(3 << 20, 'x'));
  EXPECT_EQ(next(child), fs::canonical(tmp_.path() / "resources" / kSidecarFolder).string());
  EXPECT_EQ(next(child), (tmp_.path() / "data").string());
  EXPECT_EQ(next(child), "0true");
  EXPECT_EQ(next(child), "last");
  EXPECT_EQ(next(child), "<end>");
  EXPECT_EQ(next(child), "<end>");
}

TEST_F(SidecarLines, BytesThatAreNotUtf8FailTheRead) {
  // 0xff occurs nowhere in UTF-8. The good line before it is still delivered, and only the read
  // that meets the bad byte fails.
  SidecarChild child = start("process.stdout.write(Buffer.from([0x6f, 0x6b, 0x0a, 0x61, 0xff, 0x0a]))");
  EXPECT_EQ(next(child), "ok");
  EXPECT_EQ(next(child), "error: Sidecar GDT gửi dữ liệu không phải UTF-8 hợp lệ");
}

TEST_F(SidecarLines, ASilentSidecarIsKilledAtTheInactivityLimit) {
  // The timer keeps node alive without output.
  SidecarChild child = start("process.stdout.write('ready\\n'); setInterval(() => {}, 1 << 30);", 4000ms);
  const pid_t pid = child.pid();
  EXPECT_EQ(next(child), "ready");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(next(child), "error: Sidecar GDT không phản hồi trong 4 giây; đã dừng sidecar.");
  EXPECT_TRUE(child.timed_out());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  // Signal 0 sends nothing and only looks the process up. A killed child that was not reaped would
  // still be found, so ESRCH shows that both happened.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(SidecarLines, ALineBeyondTheLimitKillsTheSidecar) {
  // 70 chunks of 1 MiB without a line break pass the 64 MB limit. A write that returns false has
  // still queued its chunk, so n is raised before waiting for drain.
  SidecarChild child = start(
      "const chunk = 'y'.repeat(1 << 20); let n = 0;"
      "(function more() { while (n < 70 && process.stdout.write(chunk)) n += 1;"
      " if (n < 70) { n += 1; process.stdout.once('drain', more); } })();");
  EXPECT_EQ(next(child), "error: Sidecar GDT gửi một dòng dài quá 64 MB; đã dừng sidecar.");
}

TEST_F(SidecarLines, WritingToASidecarThatHasExitedIsAnError) {
  SidecarChild child = start("process.exit(0)");
  EXPECT_EQ(next(child), "<end>");
  // Reading to the end first makes sure the child has closed its side. The failure must come back
  // as a result, so SIGPIPE may not end this process.
  auto written = child.write_line(std::string(1 << 20, 'z'));
  EXPECT_EQ(written.ok() ? "written" : written.error(), "Broken pipe (os error 32)") << "the system's text, unchanged";
}

}  // namespace
}  // namespace sokara::tax_portal

namespace sokara::tax_portal {
namespace {

// The sidecar's failure texts are read for their meaning in one place; every caller acts on the kind.
TEST(SidecarFailures, TheTextsMarkersGiveTheKind) {
  const struct {
    const char* text;
    ErrorKind kind;
  } cases[] = {
      {"SESSION_EXPIRED", ErrorKind::SessionExpired},
      {"Lỗi: SESSION_EXPIRED (phiên cũ)", ErrorKind::SessionExpired},
      {"session_expired", ErrorKind::OutsideService},  // the marker matches only in capitals
      {"GDT_RATE_LIMIT", ErrorKind::RateLimited},
      {"HTTP 429 Too Many Requests", ErrorKind::RateLimited},
      {"Không thể tải hóa đơn", ErrorKind::OutsideService},
  };
  for (const auto& c : cases) EXPECT_EQ(sidecar_error_kind(c.text), c.kind) << c.text;

  SidecarReply reply;
  reply.error = "GDT_RATE_LIMIT trang 3";
  const Err failure = reply_failure(reply, "Không thể tải hóa đơn");
  EXPECT_EQ(failure.text, "GDT_RATE_LIMIT trang 3");
  EXPECT_EQ(failure.kind, ErrorKind::RateLimited);
  reply.error.reset();
  EXPECT_EQ(reply_failure(reply, "Không thể tải hóa đơn").text, "Không thể tải hóa đơn");

  // The match ignores case for Vietnamese letters too; folding ASCII alone would miss Đ, Ă and Ậ.
  EXPECT_TRUE(names_the_login("ĐĂNG NHẬP thất bại"));
  EXPECT_TRUE(names_the_login("Vui lòng Đăng nhập lại"));
  EXPECT_FALSE(names_the_login("Không thể tải hóa đơn"));
}

}  // namespace
}  // namespace sokara::tax_portal
