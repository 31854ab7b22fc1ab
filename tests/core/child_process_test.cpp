// Child processes: output and exit codes, the search path, environment and working folder, the descriptors a child
// holds, the output and time limits, and a child (with what it started) killed and reaped when its owner drops it.
#include "core/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "core/fs.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

using namespace std::chrono_literals;

ChildLaunch launch_of(std::vector<std::string> argv, std::optional<std::string> search_path = std::nullopt) {
  ChildLaunch launch;
  launch.argv = std::move(argv);
  launch.search_path = std::move(search_path);
  return launch;
}

ChildLaunch sh(const std::string& script) { return launch_of({"sh", "-c", script}); }

// Running, not merely a zombie waiting for a parent (an orphan's may wait long where nothing reaps them).
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(ChildProcessTest, CollectsOutputAndExitCode) {
  auto run = run_child(sh("echo out; echo err >&2; exit 3"), 10s);
  ASSERT_OK(run);
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->out, "out\n");
  EXPECT_EQ(run->err, "err\n");
  EXPECT_FALSE(run->succeeded());

  auto limited = run_child(sh("head -c 100000 /dev/zero"), 10s, 1000);
  ASSERT_OK(limited);
  EXPECT_EQ(limited->out.size(), 1000u);
  EXPECT_TRUE(limited->out_truncated);
  EXPECT_TRUE(limited->succeeded());
}

TEST(ChildProcessTest, FindsProgramsOnTheGivenPathOnly) {
  testing::TempDir dir;
  testing::put(dir.path() / "hello", "#!/bin/sh\necho \"hi $GREETING from $(pwd)\"\n");
  std::filesystem::permissions(dir.path() / "hello", std::filesystem::perms::owner_all);
  ChildLaunch launch = launch_of({"hello"}, dir.path().string());
  launch.environment = std::vector<std::string>{"GREETING=chào", "PATH=/usr/bin:/bin"};
  launch.working_directory = "/";
  auto run = run_child(launch, 10s);
  ASSERT_OK(run);
  EXPECT_EQ(run->out, "hi chào from /\n");

  auto missing = run_child(launch_of({"hello"}, "/nonexistent"), 10s);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Không khởi động được chương trình hello: không tìm thấy trên PATH");
  EXPECT_FALSE(run_child(launch_of({"/nonexistent/prog"}), 10s).ok());
  EXPECT_FALSE(find_program("sh", "/nonexistent:").has_value());
  EXPECT_TRUE(find_program("sh", "/nonexistent:/bin").has_value());
}

TEST(ChildProcessTest, TimeLimitKillsTheChildAndWhatItStarted) {
  const auto start = std::chrono::steady_clock::now();
  auto run = run_child(sh("sleep 30 & echo $!; wait"), 300ms);
  ASSERT_OK(run);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(run->timed_out);
  EXPECT_FALSE(run->exit_code.has_value());
  const pid_t grandchild = std::stoi(run->out);
  for (int i = 0; i < 100 && alive(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(alive(grandchild));
}

TEST(ChildProcessTest, DroppingAChildKillsAndReapsIt) {
  pid_t pid = -1;
  {
    auto child = ChildProcess::start(sh("sleep 30"));
    ASSERT_OK(child);
    pid = child->pid();
    EXPECT_TRUE(alive(pid));
  }
  EXPECT_FALSE(alive(pid));  // killed and reaped: not even a zombie is left
}

TEST(ChildProcessTest, AReleasedChildRunsOnAndIsReaped) {
  pid_t pid = -1;
  {
    auto child = ChildProcess::start(sh("sleep 0.3"));
    ASSERT_OK(child);
    pid = child->pid();
    child->release();
  }
  EXPECT_TRUE(alive(pid));  // dropping a released child leaves it running
  for (int i = 0; i < 100 && alive(pid); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(alive(pid));  // it ended and was reaped, not left a zombie
}

TEST(ChildProcessTest, AChildHoldsNoDescriptorOfOursButItsStandardStreams) {
  // A descriptor without close-on-exec, as a library may leave one; the child's shell looks for it by number.
  const int ours = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 0);
  const int kept = ::fcntl(ours, F_DUPFD, 60);
  ::close(ours);
  ASSERT_GE(kept, 60);
  const std::string look = "[ -e /proc/$$/fd/" + std::to_string(kept) + " ] && echo open || echo closed";
  auto run = run_child(sh(look + "; [ -e /proc/$$/fd/1 ] && echo out"), 10s);
  ::close(kept);
  ASSERT_OK(run);
  EXPECT_EQ(run->out, "closed\nout\n");
}

TEST(ChildProcessTest, StandardInputIsPipedWhenAsked) {
  ChildLaunch cat = launch_of({"cat"});
  cat.stdin_mode = ChildStream::Pipe;
  auto child = ChildProcess::start(cat);
  ASSERT_OK(child);
  ASSERT_OK(child->write_stdin("dòng một\n"));
  const ChildRun run = child->collect(10s, 1 << 20);
  EXPECT_EQ(run.out, "dòng một\n");
  EXPECT_EQ(run.exit_code, 0);

  ChildLaunch quick = launch_of({"true"});
  quick.stdin_mode = ChildStream::Pipe;
  auto closed = ChildProcess::start(quick);
  ASSERT_OK(closed);
  closed->collect(10s, 1024);  // reaped; its input is closed on this side
  auto refused = closed->write_stdin("x");
  EXPECT_EQ(refused.ok() ? "written" : refused.error(), errno_text(EBADF)) << "the system's text, unchanged";
}

}  // namespace
}  // namespace sokara
