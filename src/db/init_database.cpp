#include "db/init_database.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/fs.h"
#include "core/log.h"
#include "core/utf8.h"
#include "db/migrations.h"
#include "local_at_rest/app_key.h"
#include "local_at_rest/session_files.h"
#include "records/schema.h"

namespace sokara {

namespace {

constexpr const char* kDatabaseFailure = "Không thể khởi tạo database";
// Threads of the front doors that may run a quick read themselves: the bridge's event threads and the window's.
constexpr size_t kFrontDoorReaders = 6;
constexpr const char* kKeyFailure = "Không thể tạo encryption key";

Err fatal(const char* what, std::string_view detail) { return Err::database(fmt::format("{}: {}", what, detail)); }

std::string read_only_folder(const std::string& folder) {
  return fmt::format("thư mục dữ liệu {} chỉ cho phép đọc", folder);
}

std::string read_only_file(const std::string& file) {
  return fmt::format("tệp cơ sở dữ liệu {} chỉ cho phép đọc", file);
}

// Whether this process is refused writing at `path`: by its permissions, an immutable file or a read-only mount.
bool write_refused(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

// SQLite opens a file it may not write read-only without a word, and a folder it may not write fails with a text
// that names neither; this names the place that keeps the store from being written.
std::optional<std::string> read_only_cause(const std::string& data_dir, const std::string& db_path) {
  if (write_refused(data_dir)) return read_only_folder(data_dir);
  if (write_refused(db_path)) return read_only_file(db_path);
  return std::nullopt;
}

// A connection that SQLite opened read-only for a reason the checks above did not see.
bool opened_read_only(db::Pool& pool) {
  auto conn = pool.acquire();
  return conn && (*conn)->read_only();
}

// How each kind of data is protected, in the order the rows are first written; kept for whoever inspects the file.
constexpr std::array<std::pair<const char*, const char*>, 6> kPolicyRows = {{
    {"at_rest.sessions", "aes-256-gcm-envelope-v1"},
    {"at_rest.credentials_db", "aes-256-gcm-column"},
    {"at_rest.sqlite_file", "none"},
    {"sync.plan", "row_sync_tls_account_key_later"},
    {"sync.exclude", "password,session,app_key"},
    {"sync.machine_key_usage", "local_only_never_sync"},
}};

constexpr std::string_view kInsertPolicyRow =
    "INSERT INTO local_crypto_meta (key, value, updated_at)\n"
    "VALUES (?, ?, CURRENT_TIMESTAMP)\n"
    "ON CONFLICT(key) DO NOTHING";

constexpr std::string_view kInsertPendingConversion =
    "INSERT INTO local_crypto_meta (key, value, updated_at)\n"
    "VALUES ('at_rest.migrated_sessions_v1', 'pending', CURRENT_TIMESTAMP)\n"
    "ON CONFLICT(key) DO NOTHING";

constexpr std::string_view kWriteConversionSummary =
    "INSERT INTO local_crypto_meta (key, value, updated_at)\n"
    "VALUES ('at_rest.migrated_sessions_v1', ?, CURRENT_TIMESTAMP)\n"
    "ON CONFLICT(key) DO UPDATE SET\n"
    "value = excluded.value,\n"
    "updated_at = CURRENT_TIMESTAMP";

// A damaged file still starts: only the first problem SQLite reports is shown.
void check_integrity(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return;
  auto stmt = (*conn)->prepare("PRAGMA integrity_check;");
  if (!stmt) return;
  auto row = stmt->step();
  if (!row || !*row) return;
  std::string verdict = stmt->is_null(0) ? "unknown" : stmt->column_text(0);
  if (verdict != "ok") log_line("DB", "Cảnh báo integrity_check: " + verdict);
}

// Runs a one-value query; an error when it fails or yields no row.
Result<int64_t> query_integer(db::Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  auto row = stmt->step();
  if (!row) return row.err();
  if (!*row) return Err::database("Truy vấn không trả về dòng nào");
  return stmt->column_int64(0);
}

bool path_exists(const std::string& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

// Copies the database once before an older schema is migrated. A database that was never migrated has nothing to
// lose; an existing copy is never touched, so the first copy of each newer schema survives.
void backup_before_migrate(db::Pool& pool, const std::string& db_path, const std::function<void()>& after_step) {
  auto conn = pool.acquire();
  if (!conn) return;
  auto tables =
      query_integer(**conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='schema_migrations'");
  if (!tables || *tables == 0) return;
  auto version = query_integer(**conn, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (version && *version >= db::kLatestSchemaVersion) return;
  std::string backup_path = pre_migrate_backup_path(db_path);
  if (path_exists(backup_path)) return;
  if ((*conn)->backup_to(backup_path, after_step)) log_line("DB", "Đã backup trước migrate: " + backup_path);
}

// Records the protection policy; rows already present keep their value. The first failure ends the step.
void seed_policy_rows(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) {
    log_line("local_at_rest", "seed policy: " + conn.error());
    return;
  }
  for (const auto& [key, value] : kPolicyRows) {
    if (!(*conn)->execute(kInsertPolicyRow, key, value)) {
      log_line("local_at_rest", fmt::format("seed policy: seed local_crypto_meta.{}", key));
      return;
    }
  }
  if (auto st = (*conn)->execute(kInsertPendingConversion); !st) {
    log_line("local_at_rest", "seed policy: " + st.error());
  }
}

void convert_session_files(db::Pool& pool, const std::string& data_dir, const AppKey& key) {
  SessionMigrationSummary summary = migrate_plaintext_sessions(data_dir, key);
  if (summary.gdt + summary.tax > 0 || summary.errors > 0) {
    log_line("local_at_rest",
             fmt::format("migrate sessions: gdt={} tax={} err={}", summary.gdt, summary.tax, summary.errors));
  }
  auto conn = pool.acquire();
  if (!conn) return;
  std::string text = fmt::format("ok gdt={} tax={} errors={}", summary.gdt, summary.tax, summary.errors);
  (void)(*conn)->execute(kWriteConversionSummary, text);
}

}  // namespace

Status publish_codes_stored_with_white_space(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT mst FROM cau_hinh_cong_ty");
  if (!stmt) return stmt.err();
  std::vector<std::string> spaced;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.err();
    if (!*row) break;
    if (stmt->column_type(0) != db::ColumnType::text) continue;
    const std::string code = stmt->column_text(0);
    for (std::size_t pos = 0; pos < code.size();) {
      const Utf8Char c = utf8_decode_at(code, pos);
      if (c.valid && is_unicode_space(c.value)) {
        spaced.push_back(code);
        break;
      }
      pos += c.length;
    }
  }
  records::set_stored_with_white_space(std::move(spaced));
  return {};
}

std::string database_path(const std::filesystem::path& data_dir) { return data_dir.string() + "/sokara.db"; }

std::string pre_migrate_backup_path(const std::string& database_path) {
  return fmt::format("{}.pre_migrate_v{}.bak", database_path, db::kLatestSchemaVersion);
}

Result<std::shared_ptr<AppState>> init_database(AppHandle& app) { return init_database(app, {}); }

Result<std::shared_ptr<AppState>> init_database(AppHandle& app, const InitDatabaseOptions& options) {
  const std::string data_dir = app.data_dir.string();
  const std::string db_path = database_path(app.data_dir);

  std::error_code ec;
  std::filesystem::create_directories(app.data_dir, ec);
  if (ec) {
    return fatal(kDatabaseFailure,
                 fmt::format("không tạo được thư mục dữ liệu {}: {}", data_dir, errno_text(ec.value())));
  }
  // The books and the key are the user's alone: on every start, whatever made the folder or its files.
  if (auto st = make_private_folder(app.data_dir); !st) {
    log_line("DB", fmt::format("Không giới hạn được quyền của thư mục dữ liệu {}: {}", data_dir, st.error()));
  }
  // What killed runs were writing (a copy before migrating is as large as the database) goes before anything else.
  remove_stale_temporaries_in(app.data_dir);

  if (auto cause = read_only_cause(data_dir, db_path)) return fatal(kDatabaseFailure, *cause);
  auto pool = db::Pool::open(db_path, options.pool);
  if (!pool) return fatal(kDatabaseFailure, pool.error());
  if (opened_read_only(**pool)) return fatal(kDatabaseFailure, read_only_file(db_path));

  check_integrity(**pool);
  backup_before_migrate(**pool, db_path, options.after_backup_step);
  if (auto st = db::apply_migrations(**pool, db::kLatestSchemaVersion, options.before_migration_commit); !st) {
    return fatal(kDatabaseFailure, st.error());
  }

  std::unique_ptr<KeyStore> system_store;
  KeyStore* store = options.key_store;
  if (!store) {
    system_store = make_system_key_store();
    store = system_store.get();
  }
  auto key = load_or_create_app_key(data_dir, *store);
  if (!key) return fatal(kKeyFailure, key.error());

  seed_policy_rows(**pool);
  convert_session_files(**pool, data_dir, *key);
  // A registry that cannot be read here leaves codes stored with white space to be trimmed like any other.
  if (auto conn = (*pool)->acquire(); !conn) {
    log_line("DB", "Không đọc được danh sách công ty: " + conn.error());
  } else if (auto st = publish_codes_stored_with_white_space(**conn); !st) {
    log_line("DB", "Không đọc được danh sách công ty: " + st.error());
  }
  // The database and its journal files made by this start.
  (void)make_private_folder(app.data_dir);

  auto state = std::make_shared<AppState>();
  state->data_dir = app.data_dir;
  state->db = std::move(pool.value());
  state->app_key = std::make_shared<Guarded<AppKey>>();
  state->app_key->value = *key;
  state->captcha_answer_slot = std::make_shared<Guarded<std::optional<std::promise<std::string>>>>();
  state->rag_active_mst = std::make_shared<Guarded<std::optional<std::string>>>();
  state->tax_portal_lock = std::make_shared<TurnLock>();
  // Two reading connections for each thread that runs reads, those of the read pool and the front doors' own (a
  // quick read runs there): a read that opens a second connection while it holds one never waits for another.
  db::PoolOptions reading = options.pool;
  reading.read_only = true;
  reading.max_connections = 2 * (app.runtime.reads.max_threads() + kFrontDoorReaders);
  auto reads = db::Pool::open(db_path, reading);
  if (!reads) return fatal(kDatabaseFailure, reads.error());
  state->reads = std::move(reads.value());
  // The caller starts the audit upload worker on state->db next, so it never runs before any command could.
  app.states.set(state, read_view(state));
  return state;
}

}  // namespace sokara
