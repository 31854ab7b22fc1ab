// The back end, run as an unprivileged user on its own data folder, while hard links and symbolic links of its own
// files lie in folders the user picked and in the data folder itself: the page's file service reads none of their
// bytes through any of its commands, and the store keeps its locks, so every voucher saved afterwards is in the
// database that a fresh connection reads once the program has stopped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "books/commands.h"
#include "db/db_test_support.h"
#include "shell_services/file_access.h"
#include "support/child_process.h"
#include "support/command_runner.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kVouchersAfter = 20;

std::string voucher(int n) {
  return write_json(Json{{"params",
                          {{"mst_cty", "0101234567"},
                           {"so_ct", "PKT" + std::to_string(n)},
                           {"ngay_ct", "2025-03-14"},
                           {"loai_ct", "PKT"},
                           {"but_toan", Json::array({{{"tk_no", "642"}, {"tk_co", "111"}, {"so_tien", 100 + n}}})}}}});
}

// The whole run, in the unprivileged child: what went wrong, one line each; empty when nothing did.
std::string run_as_the_user() {
  std::string failures;
  const auto fail = [&failures](const std::string& line) { failures += line + "\n"; };
  StartHarness harness;
  auto started = harness.start();
  if (!started) return "start: " + started.error() + "\n";
  std::shared_ptr<AppState> state = *started;
  auto runner = std::make_unique<CommandRunner>(books::commands(), state);
  const auto save = [&](int n) {
    Reply reply = runner->call("ke_toan_save_chung_tu", Json::parse(voucher(n)));
    if (!reply.resolved || reply.text.find("\"success\":true") == std::string::npos) {
      fail("voucher " + std::to_string(n) + ": " + reply.text);
    }
  };
  save(0);

  const fs::path data = harness.data_dir();
  const fs::path picked = harness.root() / "tai-lieu";
  fs::create_directories(picked / "sau");
  fs::create_directories(data / "exports");
  std::vector<fs::path> names;
  for (const char* own : {"app.key", "sokara.db", "sokara.db-wal", "sokara.db-shm"}) {
    if (!fs::exists(data / own)) {
      fail(std::string("no ") + own + " beside the running store");
      continue;
    }
    for (const fs::path& link : {picked / own, picked / "sau" / own, data / "exports" / own}) {
      std::error_code ec;
      fs::create_hard_link(data / own, link, ec);
      if (ec) fail("hard link " + link.string() + ": " + ec.message());
      names.push_back(link);
    }
    fs::create_symlink(data / own, picked / (std::string("lien-ket-") + own));
    names.push_back(picked / (std::string("lien-ket-") + own));
  }
  auto picks = std::make_shared<shell_services::PickedPaths>();
  picks->add_folder(picked, true);
  shell_services::FileAccess files({data, harness.root() / "state"}, picks);

  // Every command of the service on every name, and on the folders that hold them.
  for (const fs::path& name : names) {
    if (auto bytes = files.read_file(name.string())) fail("read_file read " + name.string());
    if (auto text = files.read_text_file(name.string())) fail("read_text_file read " + name.string());
    (void)files.exists(name.string());
    (void)files.stat(name.string());
    (void)files.lstat(name.string());
  }
  for (const fs::path& folder : {picked, picked / "sau", data / "exports"}) {
    if (!files.read_dir(folder.string())) fail("read_dir " + folder.string());
  }
  // Another program opens the store and closes it again, as a backup tool would: it must find the running store's
  // locks in place, and so leave its write-ahead log alone (had they been dropped, it would fold the log back and
  // remove it, and every later save would go into a file nobody reads again).
  const ProcessOutput outside = run_process({"sqlite3", harness.db_path(), "SELECT COUNT(*) FROM chung_tu;"});
  if (outside.exit_code != 0 || outside.output != "1\n") fail("another program read: " + outside.output);

  for (int n = 1; n <= kVouchersAfter; ++n) save(n);
  runner.reset();
  state.reset();
  const std::string stored = value(harness.db_path(), "SELECT COUNT(*) FROM chung_tu");
  if (stored != std::to_string(kVouchersAfter + 1)) {
    fail("the store holds " + stored + " vouchers after the stop, not " + std::to_string(kVouchersAfter + 1));
  }
  return failures;
}

TEST(OwnFiles, NoFileCommandReadsThemAndEveryLaterSaveReachesTheStore) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "no user `nobody` to run as";
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    // Root may link any file anywhere; the user the program runs as may link only what it owns, as here.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
      std::_Exit(77);
    }
    const std::string failures = run_as_the_user();
    for (size_t sent = 0; sent < failures.size();) {
      const ssize_t n = ::write(out[1], failures.data() + sent, failures.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    std::_Exit(failures.empty() ? 0 : 1);
  }
  ::close(out[1]);
  std::string failures;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "privileges could not be dropped";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace sokara::testing
