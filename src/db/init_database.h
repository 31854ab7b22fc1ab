// Start-up of the local store: builds the AppState of the process.
#pragma once

#include <functional>
#include <memory>

#include "core/app_handle.h"
#include "core/result.h"
#include "db/app_state.h"
#include "db/pool.h"
#include "local_at_rest/key_store.h"

namespace sokara {

// What start-up takes from outside, so tests can control it.
struct InitDatabaseOptions {
  // Holds the second copy of the app key; null means the system's credential store.
  KeyStore* key_store = nullptr;
  // The books' database: every commit is on disk before the call that made it answers.
  db::PoolOptions pool{.sync_every_commit = true};
  // Runs after each chunk of the copy made before migrating; tests stop the process there.
  std::function<void()> after_backup_step;
  // Runs inside each migration's transaction just before it commits, with its version; tests stop the process there.
  std::function<void(int version)> before_migration_commit;
};

// Opens and migrates the database in the data folder, loads or creates the app key, records the at-rest policy,
// seals plaintext session files, then builds AppState and registers it in `app`. Problems that leave the store
// usable are only reported on standard error. The error is the full stop text ("Không thể khởi tạo database: ..."
// or "Không thể tạo encryption key: ..."); a data folder or database file that cannot be written is named there.
Result<std::shared_ptr<AppState>> init_database(AppHandle& app);
Result<std::shared_ptr<AppState>> init_database(AppHandle& app, const InitDatabaseOptions& options);

// Publishes the tax codes that companies are stored under with white space in them, as builds that kept a code as
// typed stored them (records::set_stored_with_white_space), read from the company registry on `conn`: start-up does,
// and a company's deletion once it has committed. The error is the database's; nothing is published then.
Status publish_codes_stored_with_white_space(db::Connection& conn);

// The database file in a data folder: the folder's path as text, "/", "sokara.db".
std::string database_path(const std::filesystem::path& data_dir);

// The copy made before an older schema is migrated: the database path, ".pre_migrate_v{latest version}.bak".
std::string pre_migrate_backup_path(const std::string& database_path);

}  // namespace sokara
