// The desktop opener hands the address to its program as one argument, never through a shell.
#include "shell_services/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::shell_services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for xdg-open that writes its arguments, one a line, to args.txt beside itself.
fs::path fake_opener(const fs::path& dir) {
  // The script collects its arguments in args.tmp and then renames that file to args.txt, so a
  // waiter that sees args.txt reads the full list and not a half-written one.
  fs::path program = dir / "fake-xdg-open";
  testing::put(program,
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
               "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

std::string wait_for(const fs::path& file) {
  // Polls up to 500 times with a 10 ms pause, about 5 seconds in all, because the program may
  // still be running when open() has returned.
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  return testing::contents(file);
}

TEST(XdgUrlOpener, PassesTheAddressAsOneArgumentUntouched) {
  testing::TempDir dir;
  XdgUrlOpener opener(fake_opener(dir.path()).string());
  // Spaces, quotes, $(...), backquotes, a semicolon and a pipe would be split or run by a shell.
  // One unchanged line in args.txt shows that a single argument arrived.
  const std::string url = "https://example.com/a b?q='x'&r=$(touch pwned);`id`|cat";
  ASSERT_OK(opener.open(url));
  EXPECT_EQ(wait_for(dir.path() / "args.txt"), url + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST(XdgUrlOpener, RefusesWhatTheDefaultHandlerMustNotOpen) {
  testing::TempDir dir;
  XdgUrlOpener opener(fake_opener(dir.path()).string());
  for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "sokara://localhost/", ""}) {
    EXPECT_FALSE(opener.open(url).ok()) << url;
  }
  // Absence can't be waited for, so this pause gives a wrongly started program time to write
  // args.txt before the check.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(dir.path() / "args.txt"));
}

TEST(XdgUrlOpener, AMissingProgramIsAnError) {
  XdgUrlOpener opener("/nonexistent/xdg-open");
  EXPECT_FALSE(opener.open("https://example.com/").ok());
}

TEST(RecordingUrlOpener, KeepsWhatItAdmits) {
  RecordingUrlOpener opener;
  EXPECT_OK(opener.open("mailto:a@b.vn"));
  EXPECT_FALSE(opener.open("file:///x").ok());
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"mailto:a@b.vn"});
}

}  // namespace
}  // namespace sokara::shell_services
