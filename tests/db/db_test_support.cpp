/*
 * Reads a database file back as lines of text, makes databases at a chosen schema version, and
 * runs start-ups with standard error caught. Each query opens a connection of its own, so a test
 * sees what the file holds for an outsider, not what a pool's connection has pending. The readers
 * report a failure to the running test and still return a value, so the caller's own checks go on.
 */
#include "db_test_support.h"

#include <sstream>

#include "support/result_assert.h"

namespace sokara::testing {

std::vector<std::string> rows(const std::string& path, std::string_view sql) {
  std::vector<std::string> out;
  auto conn = db::Connection::open(path);
  EXPECT_OK(conn);
  if (!conn) return out;
  // Another connection closing takes the file's lock a moment to see whether it was the last one.
  conn->set_busy_timeout(5000);
  auto stmt = conn->prepare(sql);
  EXPECT_OK(stmt);
  if (!stmt) return out;
  for (;;) {
    auto row = stmt->step();
    EXPECT_OK(row);
    // An error and the normal end of the rows both leave here, so after an error the caller gets
    // the rows read so far.
    if (!row || !*row) return out;
    std::string line;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i) line += '|';
      line += stmt->is_null(i) ? "NULL" : stmt->column_text(i);
    }
    out.push_back(line);
  }
}

std::string value(const std::string& path, std::string_view sql) {
  auto all = rows(path, sql);
  EXPECT_EQ(all.size(), 1u) << sql;
  return all.empty() ? "<no row>" : all.front();
}

void make_database(const std::string& path, int version) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto pool = db::Pool::open(path);
  ASSERT_OK(pool);
  if (version > 0) {
    auto st = db::apply_migrations(**pool, version);
    ASSERT_OK(st);
  }
}

Result<std::shared_ptr<AppState>> StartHarness::start(std::string* err) {
  ::testing::internal::CaptureStderr();
  auto state = start_uncaptured();
  // Ended before returning on success and failure alike: GoogleTest allows one capture of standard
  // error at a time, and the next start begins another.
  std::string printed = ::testing::internal::GetCapturedStderr();
  if (err) *err = printed;
  return state;
}

Result<std::shared_ptr<AppState>> StartHarness::start_uncaptured() {
  AppHandle app{data_dir_, {}, {}, runtime_, events_, {}};
  InitDatabaseOptions options;
  options.key_store = &store_;
  options.after_backup_step = after_backup_step;
  auto state = init_database(app, options);
  if (state.ok()) {
    EXPECT_EQ(app.states.get(), state.value()) << "AppState is registered with the shell";
  }
  return state;
}

std::vector<std::string> lines_starting_with(const std::string& text, std::string_view prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

}  // namespace sokara::testing
