// The numbered schema migrations of the application database and the run that applies the missing ones.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "db/sqlite.h"

namespace sokara::db {

// The version of the newest migration; it also names the backup made before migrating an older schema.
inline constexpr int kLatestSchemaVersion = 25;

// One statement group of a migration, carried out on the migrating connection.
using MigrationStep = std::function<Status(Connection&)>;

// One entry of MIGRATIONS: its version, the name recorded in `schema_migrations`, and its steps in order.
struct Migration {
  int version = 0;
  std::string name;
  std::vector<MigrationStep> steps;
};

// MIGRATIONS: every migration, in ascending order of version (1-4 and 7-16).
const std::vector<Migration>& migrations();

// Whether `table` has a column named exactly `column`; false for a table that does not exist.
Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column);

// Carries out one migration's steps on `conn`, inside the transaction the caller opened; the first failure ends it.
Status run_migration(Connection& conn, const Migration& migration);

// Creates `schema_migrations` when missing, then runs every migration up to `through_version` that is not recorded
// yet, each in its own write transaction together with its record, all on one pooled connection. The first failure
// is rolled back and ends the run with the database's error. `before_commit` runs inside each migration's
// transaction, just before it commits, with the migration's version (tests stop the process there).
Status apply_migrations(Pool& pool, int through_version = kLatestSchemaVersion,
                        const std::function<void(int version)>& before_commit = {});

}  // namespace sokara::db
