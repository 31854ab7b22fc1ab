/*
 * Starts the store through StartHarness on a temporary data folder and checks what is left behind:
 * the database, the copy made before migrating, the files beside them, and the text printed or
 * returned. A test typically arranges files, starts, and reads the result back through a
 * connection of its own, so it judges what is on disk. Tables of cases cover when a copy is made,
 * which failures stop a start, and which read-only place is named. Locks, a kill and file
 * permissions are tried from child processes, because the test's own process could not see or
 * survive them.
 */
#include "db/init_database.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>

#include "db_test_support.h"
#include "support/result_assert.h"

namespace sokara {
namespace {

using testing::contents;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::lines_starting_with;
using testing::make_database;
using ::testing::Not;
using testing::put;
using testing::rows;
using testing::StartHarness;
using ::testing::StartsWith;
using testing::value;

// Written the way rows() gives kRecordedMigrations, "version|name", and compared whole and in
// order. The numbers go from 4 to 7, so the length is not the newest version: 23 entries end at
// 25. A new migration needs an entry here and a change in the BackupCase table, where 25 stands
// for a current schema.
const std::vector<std::string> kAllMigrations = {
    "1|initial_schema",
    "2|add_hoa_don_raw_json",
    "3|rebuild_hoa_don_fts",
    "4|add_invoice_detail_cache",
    "7|accounting_core",
    "8|add_hoa_don_ket_qua_kiem_tra",
    "9|split_hoa_don_detail",
    "10|add_ho_so_thue_dien_tu",
    "11|add_local_crypto_meta",
    "12|add_auto_journal_tables",
    "13|add_service_hub_and_token_table",
    "14|add_security_audit_and_integrity",
    "15|add_hoa_don_report_index",
    "16|add_stock_notes",
    "17|add_radar_covering_indexes",
    "18|add_journal_day_totals",
    "19|add_ledger_line_indexes",
    "20|clear_own_code_as_original_invoice",
    "21|add_invoice_search_index",
    "22|add_line_voucher_dates",
    "23|add_invoice_search_scope",
    "24|add_voucher_reversal_link",
    "25|cover_journal_day_totals",
};

constexpr const char* kRecordedMigrations = "SELECT version, name FROM schema_migrations ORDER BY version";

TEST(InitDatabase, FirstStartCreatesEverythingQuietly) {
  StartHarness h;
  std::string err;
  auto state = h.start(&err);
  ASSERT_OK(state);

  std::string db = h.db_path();
  EXPECT_EQ(rows(db, kRecordedMigrations), kAllMigrations);
  // LaterStartRunsNoMigrationAndKeepsWhatIsThere deletes one of these rules and expects 26, so the
  // two numbers change together.
  EXPECT_EQ(value(db,
                  "SELECT COUNT(*) FROM auto_journal_rules WHERE mst_cty = '' AND match_type = 'contains' "
                  "AND priority = 10"),
            "27");
  EXPECT_THAT(rows(db, "SELECT keyword, tk_no, tk_co, ghi_chu FROM auto_journal_rules WHERE id IN (1, 4, 27)"),
              ElementsAre("xăng|6422|331|Nhiên liệu xăng xe", "vé cầu đường|6422|111|Phí cầu đường, bot",
                          "bàn làm việc|242|331|Bàn ghế văn phòng"));
  // Compared in rowid order. The last row counts sealed session files: none exist here, so its
  // numbers are 0, while PlaintextSessionFilesAreSealedAndCounted gets gdt=1 under the same key.
  EXPECT_THAT(rows(db, "SELECT key, value FROM local_crypto_meta ORDER BY rowid"),
              ElementsAre("at_rest.sessions|aes-256-gcm-envelope-v1", "at_rest.credentials_db|aes-256-gcm-column",
                          "at_rest.sqlite_file|none", "sync.plan|row_sync_tls_account_key_later",
                          "sync.exclude|password,session,app_key", "sync.machine_key_usage|local_only_never_sync",
                          "at_rest.migrated_sessions_v1|ok gdt=0 tax=0 errors=0"));

  EXPECT_FALSE(std::filesystem::exists(h.backup_path()));
  EXPECT_THAT(lines_starting_with(err, "[DB]"), IsEmpty());
  EXPECT_THAT(lines_starting_with(err, "[local_at_rest]"), IsEmpty());

  const AppState& s = **state;
  EXPECT_EQ(s.data_dir, h.data_dir());
  EXPECT_EQ(s.db->path(), h.data_dir().string() + "/sokara.db");
  EXPECT_TRUE(std::filesystem::exists(h.data_dir() / "app.key"));
  EXPECT_FALSE(s.captcha_answer_slot->value.has_value());
  EXPECT_FALSE(s.rag_active_mst->value.has_value());
  EXPECT_NE(s.subsystems, nullptr);
  // Taken just to show that start-up left the lock free, and given back at once.
  EXPECT_TRUE(s.tax_portal_lock->try_lock());
  s.tax_portal_lock->unlock();
  // A save the user is told about is on disk: every commit flushes the write-ahead log.
  auto conn = s.db->acquire();
  ASSERT_OK(conn);
  // SQLite keeps this setting per connection and not in the file, so it is asked on a connection
  // from the pool; 2 is its FULL level.
  auto sync = (*conn)->prepare("PRAGMA synchronous");
  ASSERT_TRUE(sync.ok() && sync->step().value());
  EXPECT_EQ(sync->column_text(0), "2");
}

TEST(InitDatabase, CommandsThatOnlyReadGetConnectionsThatSeeEveryCommitAndCannotWrite) {
  StartHarness harness;
  auto state = harness.start();
  ASSERT_OK(state);
  auto reads = read_view(*state);
  ASSERT_NE(reads->db, (*state)->db) << "reads have connections of their own";
  EXPECT_EQ(reads->data_dir, (*state)->data_dir);
  EXPECT_EQ(reads->tax_portal_lock, (*state)->tax_portal_lock) << "the rest of the state is shared";
  {
    // The scope hands the writing connection back before the reader starts. The rows are committed
    // by then, and the reader, with a connection from another pool, has to find them.
    auto writer = (*state)->db->acquire();
    ASSERT_OK(writer);
    ASSERT_OK((*writer)->exec_script("CREATE TABLE seen (v INTEGER); INSERT INTO seen VALUES (7);"));
  }
  auto reader = reads->db->acquire();
  ASSERT_OK(reader);
  auto seen = (*reader)->prepare("SELECT v FROM seen");
  ASSERT_OK(seen);
  auto row = seen->step();
  ASSERT_OK(row);
  ASSERT_TRUE(*row);
  EXPECT_EQ(seen->column_int64(0), 7);
  for (const char* write : {"INSERT INTO seen VALUES (8)", "DELETE FROM seen", "CREATE TABLE other (v INTEGER)"}) {
    // Each refusal must come from SQLite itself, whose text for it contains "readonly"; a missing
    // table or a syntax error would fail the check on the message.
    auto refused = (*reader)->exec_script(write);
    ASSERT_FALSE(refused) << write;
    EXPECT_THAT(refused.error(), HasSubstr("readonly")) << write;
  }
}

TEST(InitDatabase, EveryStartKeepsTheDataFolderAndItsFilesToTheirOwner) {
  StartHarness h;
  // Uses lstat, so a symbolic link would show its own mode and not its target's. A file that
  // cannot be read gives 07777, which equals neither 0700 nor 0600, so a missing file fails the
  // test.
  const auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
  };
  // A folder made readable by everyone (by hand, or by an older version), with files to match.
  std::filesystem::create_directories(h.data_dir() / "crash_logs");
  put(h.data_dir() / "settings.json", "{}");
  // Set with chmod because the mode a file gets at creation depends on the umask of whoever runs
  // the tests. sokara.db and app.key do not exist yet; the start has to create those private.
  ASSERT_EQ(::chmod(h.data_dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((h.data_dir() / "settings.json").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((h.data_dir() / "crash_logs").c_str(), 0755), 0);
  ASSERT_OK(h.start());
  EXPECT_EQ(mode(h.data_dir()), 0700u);
  for (const char* name : {"sokara.db", "app.key", "settings.json"})
    EXPECT_EQ(mode(h.data_dir() / name), 0600u) << name;
  EXPECT_EQ(mode(h.data_dir() / "crash_logs"), 0700u);
}

// Whether another process would find a lock of this one on `length` bytes of `path` from `offset`: asked from a
// child, since a process never sees its own locks.
bool locked_for_others(const std::filesystem::path& path, off_t offset, off_t length) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened in the child, whose closing of it ends none of the parent's locks. Opened and closed
    // in the parent, the same probe would drop the very locks it asks about.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = offset;
    probe.l_len = length;
    // A write lock clashes with shared and exclusive locks alike, so F_GETLK finds either kind;
    // with no clash it sets l_type to F_UNLCK. The exit code carries the answer: 0 for locked, 1
    // for free, 2 when it could not be asked.
    if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0) ::_exit(2);
    ::_exit(probe.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  // A probe that failed counts as not locked, so a test that expects a lock fails instead of
  // passing without an answer.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0;
}

// Keeping the folder private must not cost the store its locks (closing any descriptor of a file ends all of a
// process's locks on it): without them another process takes the store for unused, empties the write-ahead log on
// closing, and the running program goes on reading what the file held before.
TEST(InitDatabase, AStartedStoreStaysLockedForOtherProcesses) {
  StartHarness h;
  // Has to stay in scope through the checks below: the state holds the pool, and the pool's open
  // connections hold the locks.
  auto state = h.start();
  ASSERT_OK(state);
  // SQLite's shared range of the database file, and the byte of its shared memory that says a process uses it.
  EXPECT_TRUE(locked_for_others(h.db_path(), 0x40000002, 510));
  EXPECT_TRUE(locked_for_others(h.db_path() + "-shm", 128, 1));
}

// Changes three things by hand between starts and tells apart what a later start keeps from what
// it writes anew: the edited sync.plan and the deleted rule stay as they are, while the row about
// migrated sessions is written again with a new time.
TEST(InitDatabase, LaterStartRunsNoMigrationAndKeepsWhatIsThere) {
  StartHarness h;
  ASSERT_OK(h.start());
  std::string db = h.db_path();
  std::string applied = value(db, "SELECT GROUP_CONCAT(applied_at) FROM schema_migrations");
  {
    auto conn = db::Connection::open(db);
    ASSERT_TRUE(
        conn->exec_script("UPDATE local_crypto_meta SET value = 'by hand' WHERE key = 'sync.plan';"
                          "UPDATE local_crypto_meta SET value = 'x', updated_at = '2000-01-01 00:00:00' "
                          "WHERE key = 'at_rest.migrated_sessions_v1';"
                          "DELETE FROM auto_journal_rules WHERE id = 1;"));
  }
  // A complete start whose state is gone at the end of this line; the key is copied out, so it can
  // be compared with that of the next start.
  auto key = (*h.start())->app_key->value;
  auto again = h.start();
  ASSERT_OK(again);

  EXPECT_EQ((*again)->app_key->value, key);
  EXPECT_EQ(value(db, "SELECT GROUP_CONCAT(applied_at) FROM schema_migrations"), applied);
  EXPECT_EQ(value(db, "SELECT value FROM local_crypto_meta WHERE key = 'sync.plan'"), "by hand");
  // The comparison is glued to the value as a digit: "errors=0" followed by 1 for a newer time
  // reads "errors=01". Had the time been left alone, the text would end in "errors=00".
  EXPECT_EQ(value(db,
                  "SELECT value || (updated_at > '2000-01-01 00:00:00') FROM local_crypto_meta "
                  "WHERE key = 'at_rest.migrated_sessions_v1'"),
            "ok gdt=0 tax=0 errors=01");
  EXPECT_EQ(value(db, "SELECT COUNT(*) FROM auto_journal_rules"), "26");
}

// When the copy before migrating is made: only for an older recorded schema, and only once.
struct BackupCase {
  std::string name;
  int fixture_version;  // -1: no database yet
  bool backup_there;    // a file already stands at the backup path
  bool expect_copy;
};

class BackupBeforeMigrate : public ::testing::TestWithParam<BackupCase> {};

// Starts twice. The first start must copy or not as the case says; the second must print no notice
// and leave the bytes at the backup path as they were, whether a copy, an earlier file or nothing
// stands there.
TEST_P(BackupBeforeMigrate, CopiesOnlyAnOlderSchemaOnce) {
  const BackupCase& c = GetParam();
  StartHarness h;
  // With -1 there is no file at all; with 0 there is a database file without a recorded version.
  // Neither has an older schema to keep, so neither is copied.
  if (c.fixture_version >= 0) make_database(h.db_path(), c.fixture_version);
  if (c.backup_there) put(h.backup_path(), "an earlier copy");

  std::string err;
  ASSERT_OK(h.start(&err));
  auto notices = lines_starting_with(err, "[DB] Đã backup trước migrate:");
  if (c.expect_copy) {
    EXPECT_THAT(notices, ElementsAre("[DB] Đã backup trước migrate: " + h.backup_path()));
    // The copy's newest version is the fixture's, for example 13 while the store itself is at 25,
    // which shows that it was taken before the first migration ran.
    EXPECT_EQ(value(h.backup_path(), "SELECT MAX(version) FROM schema_migrations"), std::to_string(c.fixture_version));
  } else {
    EXPECT_THAT(notices, IsEmpty());
    EXPECT_EQ(contents(h.backup_path()), c.backup_there ? "an earlier copy" : "<missing>");
  }
  EXPECT_EQ(rows(h.db_path(), kRecordedMigrations), kAllMigrations);

  // A later start finds the copy (or a current schema) and copies nothing.
  std::string before = contents(h.backup_path());
  ASSERT_OK(h.start(&err));
  EXPECT_THAT(lines_starting_with(err, "[DB] Đã backup"), IsEmpty());
  EXPECT_EQ(contents(h.backup_path()), before);
}

// Version 25 is the newest, so it is the one fixture with recorded migrations that is not copied
// for its version alone. Once a migration 26 exists, schema_25 becomes an older schema that
// expects a copy, and a new last case takes its place. backup_exists has an old schema too, but a
// file already at the backup path stops the copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupBeforeMigrate,
    ::testing::Values(BackupCase{"new_database", -1, false, false}, BackupCase{"empty_database_file", 0, false, false},
                      BackupCase{"schema_13", 13, false, true}, BackupCase{"schema_4", 4, false, true},
                      BackupCase{"schema_14", 14, false, true}, BackupCase{"schema_15", 15, false, true},
                      BackupCase{"schema_16", 16, false, true}, BackupCase{"schema_17", 17, false, true},
                      BackupCase{"schema_18", 18, false, true}, BackupCase{"schema_19", 19, false, true},
                      BackupCase{"schema_20", 20, false, true}, BackupCase{"schema_21", 21, false, true},
                      BackupCase{"schema_22", 22, false, true}, BackupCase{"schema_23", 23, false, true},
                      BackupCase{"schema_24", 24, false, true}, BackupCase{"schema_25", 25, false, false},
                      BackupCase{"backup_exists", 13, true, false}),
    [](const auto& info) { return info.param.name; });

TEST(InitDatabase, BackupHoldsWhatIsStillOnlyInTheWriteAheadLog) {
  StartHarness h;
  make_database(h.db_path(), 13);
  // Another handle keeps the log from being folded into the file, as after a crash of the previous run.
  auto holder = db::Connection::open(h.db_path());
  ASSERT_OK(holder);
  // With automatic checkpoints off and this connection still open during the start, the new row
  // stays in the log. A copy of the main file's bytes alone would lack it, so finding '0101' in
  // the backup shows that the log was read too.
  ASSERT_TRUE(
      holder->exec_script("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                          "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) "
                          "VALUES ('Cty A', '0101', 'x');"));

  ASSERT_OK(h.start());
  EXPECT_EQ(value(h.backup_path(), "SELECT mst FROM cau_hinh_cong_ty"), "0101");
  EXPECT_EQ(value(h.backup_path(), "PRAGMA integrity_check"), "ok");
}

// The names in the backup's folder that start with the backup's own name followed by `suffix`.
std::vector<std::string> files_named_like(const std::string& backup, const std::string& suffix) {
  std::vector<std::string> out;
  std::filesystem::path path(backup);
  std::string prefix = path.filename().string() + suffix;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  return out;
}

TEST(InitDatabase, BackupKilledMidwayIsMadeWholeByTheNextStart) {
  StartHarness h;
  make_database(h.db_path(), 13);
  {
    // About 3 MB, so the copy takes several steps and the kill lands in the middle of it.
    auto conn = db::Connection::open(h.db_path());
    // 500 random bytes become 1000 hex characters, and 3000 such rows make the 3 MB. The scope
    // closes the connection before the start.
    ASSERT_TRUE(
        conn->exec_script("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                          "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) "
                          "SELECT 'Cty ' || i, printf('%010d', i), hex(randomblob(500)) FROM n;"));
  }

  // Called from inside the start after a step of the copy. SIGKILL cannot be handled, so no
  // destructor or clean-up code runs, and the folder stays as a crash would leave it.
  h.after_backup_step = [] { std::raise(SIGKILL); };
  // EXPECT_EXIT runs the start in a child process, so the kill ends that child and the test goes
  // on to look at the files it left.
  EXPECT_EXIT(h.start_uncaptured(), ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(contents(h.backup_path()), "<missing>") << "a partial copy never carries the backup's name";
  EXPECT_THAT(files_named_like(h.backup_path(), ".tmp-"), Not(IsEmpty())) << "the copy had begun";
  EXPECT_EQ(value(h.db_path(), "SELECT MAX(version) FROM schema_migrations"), "13") << "nothing was migrated";

  // Must be cleared first: the next start runs in this process, and the callback would kill the
  // test itself.
  h.after_backup_step = nullptr;
  std::string err;
  ASSERT_OK(h.start(&err));
  EXPECT_THAT(lines_starting_with(err, "[DB] Đã backup trước migrate:"),
              ElementsAre("[DB] Đã backup trước migrate: " + h.backup_path()));
  EXPECT_EQ(value(h.backup_path(), "SELECT COUNT(*) FROM cau_hinh_cong_ty"), "3000");
  EXPECT_EQ(value(h.backup_path(), "SELECT MAX(version) FROM schema_migrations"), "13");
  EXPECT_EQ(value(h.backup_path(), "PRAGMA integrity_check"), "ok");
  EXPECT_THAT(files_named_like(h.backup_path(), ".tmp-"), IsEmpty()) << "the killed run's leftovers are gone";
}

// The number of a process that has ended.
pid_t ended_process() {
  // The parent waits for this child below, because until then an ended child remains as a zombie
  // and its number still belongs to a process.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(InitDatabase, TemporariesOfKilledRunsGoAtStartUpWhateverTheyWereToBecome) {
  StartHarness h;
  ASSERT_OK(h.start());  // the schema is current: no copy is made, so nothing else would sweep them
  const pid_t dead = ended_process();
  // A process that runs now under a number that a killed run had, but started after its temporary last changed.
  pid_t younger = ::fork();
  if (younger == 0) {
    ::pause();
    ::_exit(0);
  }
  // A temporary's name is the target's name, ".tmp-", the writer's process number, "-" and a
  // further number. Here the writer has ended, so the file and the journal beside it have no owner
  // left.
  const std::string stale_backup = h.backup_path() + ".tmp-" + std::to_string(dead) + "-17";
  const std::vector<std::string> stale = {
      stale_backup,
      stale_backup + "-journal",
      (h.data_dir() / ("app.key.tmp-" + std::to_string(dead) + "-5")).string(),
      (h.data_dir() / ("settings.json.tmp-" + std::to_string(younger) + "-9")).string(),
  };
  for (const auto& file : stale) put(file, std::string(1 << 16, 'x'));
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // stale.back() is the file that carries the number of `younger`, so that entry has to stay last
  // in the list. Dated an hour back, it is older than the process now running under its number,
  // which therefore cannot have written it.
  std::filesystem::last_write_time(stale.back(), an_hour_ago);
  // Kept: a writer that may still be at work (it started before its file changed), and names that only look alike.
  const std::vector<std::string> kept = {
      (h.data_dir() / "settings.json.tmp-1-3").string(),
      (h.data_dir() / "ghi-chu.tmp-abc").string(),
      (h.data_dir() / ".tmp-123-4").string(),
  };
  // The first names process 1, which was running before the file was written. The second has no
  // process number after ".tmp-", and the third has no target name before it.
  for (const auto& file : kept) put(file, "x");

  // `younger` must still be alive during this start, or its file would go merely because its
  // process had ended; that is why it is killed afterwards.
  ASSERT_OK(h.start());
  ::kill(younger, SIGKILL);
  ::waitpid(younger, nullptr, 0);
  for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

// Adding the column by hand works because the schema at version 4 lacks it. The start must then
// still record all later migrations, and the row inserted before it must keep its value 'tt133'.
TEST(InitDatabase, AccountingRegimeColumnAlreadyPresentStillStarts) {
  StartHarness h;
  make_database(h.db_path(), 4);
  {
    auto conn = db::Connection::open(h.db_path());
    ASSERT_TRUE(
        conn->exec_script("ALTER TABLE cau_hinh_cong_ty ADD COLUMN che_do_ke_toan TEXT NOT NULL DEFAULT "
                          "'tt133';"
                          "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('A', '01', 'x');"));
  }
  auto state = h.start();
  ASSERT_OK(state);
  EXPECT_EQ(rows(h.db_path(), kRecordedMigrations), kAllMigrations);
  EXPECT_EQ(value(h.db_path(), "SELECT che_do_ke_toan FROM cau_hinh_cong_ty"), "tt133");
  EXPECT_EQ(value(h.db_path(), "SELECT COUNT(*) FROM danh_muc_tai_khoan"), "0");
}

TEST(InitDatabase, DamagedFileWarnsOnceWithTheFirstProblemAndStarts) {
  StartHarness h;
  std::filesystem::create_directories(h.data_dir());
  std::string db = h.db_path();
  {
    auto conn = db::Connection::open(db);
    ASSERT_TRUE(
        conn->exec_script("CREATE TABLE t(a TEXT); CREATE INDEX t_a ON t(a);"
                          "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                          "INSERT INTO t SELECT 'needle-' || i FROM n;"));
  }
  // Rewrite the keys inside the index page so that the index no longer matches its table.
  int root = std::stoi(value(db, "SELECT rootpage FROM sqlite_master WHERE name = 't_a'"));
  std::string bytes = contents(db);
  // SQLite counts pages from 1, so root page 3 would begin at (3 - 1) * 4096 = 8192. The
  // arithmetic holds for a page size of 4096; with another size the loop would change the wrong
  // bytes.
  size_t page = 4096, begin = static_cast<size_t>(root - 1) * page;
  // Stops at the end of the index page, so the table's own copies of the keys stay as they were
  // unless they lie in that page; the damage is the difference between the two.
  for (size_t at = bytes.find("needle", begin); at != std::string::npos && at < begin + page;
       at = bytes.find("needle", at + 1)) {
    // The new text is as long as the old one, so the cells of the page and the size of the file
    // keep their layout and just the keys differ.
    bytes.replace(at, 6, "NEEDLE");
  }
  std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;

  std::string err;
  auto state = h.start(&err);
  ASSERT_OK(state);
  auto warnings = lines_starting_with(err, "[DB] Cảnh báo integrity_check: ");
  // The rows run from 10 to 40, so 31 keys no longer match, yet a single warning line is expected.
  // It must name the index, and the start must still finish with all migrations recorded.
  ASSERT_EQ(warnings.size(), 1u) << err;
  EXPECT_THAT(warnings[0], Not(HasSubstr("\n")));
  EXPECT_THAT(warnings[0], HasSubstr("t_a"));
  EXPECT_EQ(rows(db, kRecordedMigrations), kAllMigrations);
}

// The same count is checked in two spellings, "err=0" in the printed line and "errors=0" in the
// stored row. The file keeps its name, and its content must carry the mark of the sealed form.
TEST(InitDatabase, PlaintextSessionFilesAreSealedAndCounted) {
  StartHarness h;
  put(h.data_dir() / "gdt-sessions" / "0101.json", R"({"cookie":"abc"})");
  std::string err;
  ASSERT_OK(h.start(&err));
  EXPECT_THAT(lines_starting_with(err, "[local_at_rest]"),
              ElementsAre("[local_at_rest] migrate sessions: gdt=1 tax=0 err=0"));
  EXPECT_EQ(value(h.db_path(), "SELECT value FROM local_crypto_meta WHERE key = 'at_rest.migrated_sessions_v1'"),
            "ok gdt=1 tax=0 errors=0");
  EXPECT_THAT(contents(h.data_dir() / "gdt-sessions" / "0101.json"), HasSubstr("\"skr_enc\": 1"));
}

// Start-ups that cannot go on: the fixed text, ": ", and the cause (checked whole where the cause is SQLite's).
struct FatalCase {
  std::string name;
  std::function<void(StartHarness&)> arrange;
  std::string expected;
  bool whole;
};

// GoogleTest finds these overloads through the namespace of the argument; without them it would
// print a failing parameter as raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class FatalStart : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalStart, StopsWithItsText) {
  StartHarness h;
  GetParam().arrange(h);
  auto state = h.start();
  ASSERT_FALSE(state.ok());
  // Where the cause comes from the system, its wording may differ, so just the beginning is
  // compared, and the longer size shows that some cause follows it.
  if (GetParam().whole) {
    EXPECT_EQ(state.error(), GetParam().expected);
  } else {
    EXPECT_THAT(state.error(), StartsWith(GetParam().expected));
    EXPECT_GT(state.error().size(), GetParam().expected.size()) << "the cause follows";
  }
}

// The first three cases fail on the database and share one fixed text; a damaged key file gives
// another. In data_folder_under_a_file a plain file takes the place of the data folder's parent,
// so the folder cannot be created.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatalStart,
    ::testing::Values(FatalCase{"not_a_database", [](StartHarness& h) { put(h.db_path(), std::string(4096, 'x')); },
                                "Không thể khởi tạo database: Tệp cơ sở dữ liệu bị hỏng; hãy khôi phục từ một bản sao "
                                "lưu (file is not a database)",
                                true},
                      FatalCase{
                          "data_folder_under_a_file",
                          [](StartHarness& h) { put(h.data_dir().parent_path(), "a file where a folder belongs"); },
                          "Không thể khởi tạo database: ", false},
                      FatalCase{"migration_fails",
                                [](StartHarness& h) {
                                  std::filesystem::create_directories(h.data_dir());
                                  auto conn = db::Connection::open(h.db_path());
                                  // An ordinary table takes the name that a migration needs.
                                  // FailedMigrationKeepsEarlierOnesAndNothingOfItself uses the
                                  // same trick to see where the migrations stop.
                                  ASSERT_TRUE(conn->exec_script("CREATE TABLE hoa_don_fts(x);"));
                                },
                                "Không thể khởi tạo database: Bảng hoa_don_fts của cơ sở dữ liệu thiếu cột hoa_don_fts "
                                "(table hoa_don_fts has no column named hoa_don_fts)",
                                true},
                      FatalCase{"damaged_key_file", [](StartHarness& h) { put(h.data_dir() / "app.key", "not a key"); },
                                "Không thể tạo encryption key: ", false}),
    [](const auto& info) { return info.param.name; });

// Runs `body` in a child process as an unprivileged user, since no permission bit stops root from writing, and
// returns the text it produced; none when this root process may not change its user.
std::optional<std::string> run_unprivileged(const std::filesystem::path& tree,
                                            const std::function<std::string()>& body) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
      // lchown changes a link itself and not what it points to. The iterator does not return
      // `tree`, so the folder is handed over separately below; without ownership the child could
      // neither write there nor change permission bits.
      if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return std::nullopt;
    }
    if (::chown(tree.c_str(), kNobody, kNobody) != 0) return std::nullopt;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The order matters: after setuid the process may no longer change its groups. Exit code 77
    // tells the parent that the change was refused, which it turns into an empty result and the
    // test into a skip.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(77);
    std::string text = body();
    ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buf[4096];
  // read returns 0 once the last write end is closed, so the parent has closed its own first;
  // otherwise this loop would wait forever. Reading before waitpid also keeps a child with more
  // text than the pipe holds from blocking.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  // Any other end, such as a crash or a short write, fails the test, though the text received so
  // far is still returned.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return text;
}

// A store that cannot be written stops start-up and says which place is read-only.
struct ReadOnlyCase {
  std::string name;
  bool started_before;  // a first start has made the database and the key
  bool folder;          // the data folder is made read-only, else the database file
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyStore : public ::testing::TestWithParam<ReadOnlyCase> {};

// The whole sequence of starts runs in the child, and it hands back text alone. The expectations
// stand in the parent, since a failure recorded in the child would be lost when it exits.
TEST_P(ReadOnlyStore, StopsNamingTheReadOnlyPlace) {
  using std::filesystem::perms;
  const ReadOnlyCase& c = GetParam();
  StartHarness h;
  // Made before run_unprivileged hands the tree over, so the folder belongs to the user who then
  // takes away its own right to write.
  std::filesystem::create_directories(h.data_dir());
  auto outcome = run_unprivileged(h.root(), [&] {
    // The state of this first start is gone at the end of the condition, so the store is no longer
    // held by it when the permissions change.
    if (c.started_before && !h.start().ok()) return std::string("the first start failed");
    if (c.folder) {
      // Read and execute let the user list and enter the folder, but no file can be created in it,
      // neither a database nor SQLite's companion files.
      std::filesystem::permissions(h.data_dir(), perms::owner_read | perms::owner_exec);
    } else {
      std::filesystem::permissions(h.db_path(), perms::owner_read | perms::group_read);
    }
    auto state = h.start();
    return state.ok() ? std::string("started") : state.error();
  });
  if (!outcome) GTEST_SKIP() << "root that may not become another user: no permission bit stops its writes";
  EXPECT_EQ(*outcome,
            c.folder ? "Không thể khởi tạo database: thư mục dữ liệu " + h.data_dir().string() + " chỉ cho phép đọc"
                     : "Không thể khởi tạo database: tệp cơ sở dữ liệu " + h.db_path() + " chỉ cho phép đọc");
}

// DataFolder and DataFolderOnFirstStart expect the same text: the folder is named whether or not a
// database already lies in it.
INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyStore,
                         ::testing::Values(ReadOnlyCase{"DatabaseFile", true, false},
                                           ReadOnlyCase{"DataFolder", true, true},
                                           ReadOnlyCase{"DataFolderOnFirstStart", false, true}),
                         [](const auto& info) { return info.param.name; });

TEST(InitDatabase, FailedMigrationKeepsEarlierOnesAndNothingOfItself) {
  StartHarness h;
  std::filesystem::create_directories(h.data_dir());
  {
    auto conn = db::Connection::open(h.db_path());
    ASSERT_TRUE(conn->exec_script("CREATE TABLE hoa_don_fts(x);"));
  }
  ASSERT_FALSE(h.start().ok());
  // The table stands in the way of migration 3, so 1 and 2 stay recorded and 3 does not; a later
  // start would go on from there.
  EXPECT_THAT(rows(h.db_path(), kRecordedMigrations), ElementsAre("1|initial_schema", "2|add_hoa_don_raw_json"));
}

}  // namespace
}  // namespace sokara
