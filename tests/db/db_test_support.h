// Helpers of the local store's tests: fresh data folders, database fixtures at a given schema version, and a
// start-up harness that runs init_database the way the shell does and keeps what it printed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "db/init_database.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/sqlite.h"
#include "local_at_rest/key_store.h"
#include "support/temp_dir.h"

namespace sokara::testing {

// Every row of `sql` on the database at `path`, each row's columns as text joined by "|" (NULL as "NULL"), read on a
// connection of its own that waits for the store's locks as the pool's connections do (five seconds).
std::vector<std::string> rows(const std::string& path, std::string_view sql);

// The single value of a one-row, one-column query.
std::string value(const std::string& path, std::string_view sql);

// Creates the database at `path` with every migration up to `version` applied (0: an empty database file).
void make_database(const std::string& path, int version);

// Runs start-ups on one data folder, each with a fresh shell handle, as separate processes would.
class StartHarness {
 public:
  StartHarness() : data_dir_(tmp_.path() / "user" / "com.sokara.app") {}

  // Runs init_database; `err` receives what it printed on standard error.
  Result<std::shared_ptr<AppState>> start(std::string* err = nullptr);
  // The same without capturing standard error, for a death test (which captures it itself).
  Result<std::shared_ptr<AppState>> start_uncaptured();

  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::string db_path() const { return database_path(data_dir_); }
  std::string backup_path() const { return pre_migrate_backup_path(db_path()); }
  InMemoryKeyStore& key_store() { return store_; }
  // The temporary folder that holds the data folder.
  const std::filesystem::path& root() const { return tmp_.path(); }

  // Passed to every start as InitDatabaseOptions::after_backup_step.
  std::function<void()> after_backup_step;

 private:
  TempDir tmp_;
  std::filesystem::path data_dir_;
  InMemoryKeyStore store_;
  Runtime runtime_{1, 1};
  EventBus events_;
};

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting_with(const std::string& text, std::string_view prefix);

}  // namespace sokara::testing
