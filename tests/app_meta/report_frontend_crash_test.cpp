/*
 * Checks how a crash reported by the front end becomes a log file in crash_logs under the data
 * folder. The layout cases call report_frontend_crash directly and read the file back; the others
 * go through the command and check its reply, the file's name or the error text. The fixture gives
 * each test its own folder.
 */
#include "app_meta/report_frontend_crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app_meta/commands.h"
#include "core/fs.h"
#include "db/app_state.h"
#include "support/command_runner.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class ReportFrontendCrash : public ::testing::Test {
 protected:
  // The "data" folder is only named here, not created: reporting has to make it, and the last test
  // can put a plain file in its place.
  void SetUp() override { state_.data_dir = tmp_.path() / "data"; }

  // The one report file of the test, without its header line.
  std::string report_body() {
    std::vector<fs::path> files(fs::directory_iterator(state_.data_dir / "crash_logs"), fs::directory_iterator{});
    EXPECT_EQ(files.size(), 1u);
    // at() throws when no report was written, where files[0] would be undefined behaviour after
    // the non-fatal check above.
    std::string text = read_file(files.at(0)).value();
    return text.substr(text.find('\n') + 1);
  }

  Reply call(const Json& args) {
    // The command gets a copy of the state, but data_dir names the same folder, so its files are
    // visible to the test.
    testing::CommandRunner runner(app_meta::commands(), std::make_shared<AppState>(state_));
    return runner.call("report_frontend_crash", args);
  }

  testing::TempDir tmp_;
  AppState state_;
};

struct StackCase {
  const char* name;
  std::optional<std::string_view> stack;
  std::string body;
};

class StackLayout : public ReportFrontendCrash, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackLayout, StackFollowsAfterAnEmptyLine) {
  ASSERT_OK(report_frontend_crash(state_, "ui", "TypeError: x", GetParam().stack));
  EXPECT_EQ(report_body(), GetParam().body);
}

// A missing stack and an empty one differ: "" still gets its separator and closing line break, so
// the message's "\n" is followed by "\n", nothing, and "\n".
INSTANTIATE_TEST_SUITE_P(Cases, StackLayout,
                         ::testing::Values(StackCase{"NoStack", std::nullopt, "TypeError: x\n"},
                                           StackCase{"EmptyStack", "", "TypeError: x\n\n\n"},
                                           StackCase{"Stack", "at f (app.js:1:2)",
                                                     "TypeError: x\n\nat f (app.js:1:2)\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportFrontendCrash, GlueResolvesNullAndNamesTheFileAfterTheSource) {
  Reply reply = call({{"source", "window/onerror"}, {"message", "boom"}, {"stack", "s"}});
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text, "null");
  auto files = std::vector<fs::path>(fs::directory_iterator(state_.data_dir / "crash_logs"), fs::directory_iterator{});
  ASSERT_EQ(files.size(), 1u);
  // The slash becomes "_" in the file name, where it would otherwise start a subfolder; the header
  // line keeps the source as given.
  EXPECT_THAT(files[0].filename().string(), MatchesRegex(R"(crash-window_onerror-[0-9]{8}-[0-9]{6}\.log)"));
  EXPECT_THAT(read_file(files[0]).value(), MatchesRegex("=== window/onerror @ [^=]+ ===\nboom\n\ns\n"));
}

TEST_F(ReportFrontendCrash, GlueRejectsWithTheSystemTextWhenNotWritable) {
  // The temporary stream closes at the end of this statement, leaving a regular file where a
  // folder is needed, which fails for root too.
  std::ofstream(state_.data_dir) << "a file where the data folder should be";
  Reply reply = call({{"source", "ui"}, {"message", "boom"}});
  EXPECT_FALSE(reply.resolved);
  EXPECT_THAT(reply.text, HasSubstr("Not a directory"));
}

}  // namespace
}  // namespace sokara
