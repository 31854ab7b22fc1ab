#include "db/sqlite.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/fs.h"
#include "core/in_place_budget.h"
#include "db/storage_errors.h"
#include "db/wal_index_guard.h"

namespace sokara::db {

namespace {

// Pages copied per step of a backup (1 MiB with the default page size).
constexpr int kBackupStepPages = 256;

// The connection's message is the more precise one (it names the table, the constraint, the trigger's text); what
// it means to the user comes first.
std::string message_of(sqlite3* db, int rc) {
  if (!db) return storage_failure_text(rc, sqlite3_errstr(rc));
  return storage_failure_text(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Every failure of this file is the database's.
Err db_error(std::string text) { return Err::database(std::move(text)); }

// A failure of SQLite's. Under an in-place budget a busy database gives the budget up: the call runs again where it
// may wait for the lock.
Err failure(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_BUSY) {
    if (InPlaceBudget* budget = InPlaceBudget::current()) budget->give_up();
  }
  return db_error(message_of(db, rc));
}

bool only_blanks_or_semicolons(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p != ';' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') return false;
  }
  return true;
}

// SQLite counts the memory it holds under one process-wide mutex on every allocation, which readers running side by
// side would then queue for; nothing here reads those counts. Set once, before the library is first used (a call
// after that is refused by SQLite and changes nothing); then every file opens through the guard of the write-ahead
// index (db/wal_index_guard.h).
void configure_library_once() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    install_wal_index_guard();
    return true;
  }();
  (void)configured;
}

// How many virtual-machine steps a statement takes between two looks at an in-place budget: a few microseconds.
constexpr int kStepsBetweenLooks = 1000;

// Stops the statement (SQLITE_INTERRUPT) once the in-place budget of this thread is spent.
int stop_when_budget_spent(void*) {
  InPlaceBudget* budget = InPlaceBudget::current();
  return budget && budget->spent() ? 1 : 0;
}

}  // namespace

void Connection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Connection> Connection::open(const std::string& path) {
  configure_library_once();
  // Made here when missing, never opened when there: closing a descriptor of a database in use would end the locks
  // this process holds on it. SQLite's own names (":memory:", "") are no files.
  if (!path.empty() && path != ":memory:") {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
  }
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) return failure(raw, rc);
  sqlite3_progress_handler(raw, kStepsBetweenLooks, stop_when_budget_spent, nullptr);
  return conn;
}

Status Connection::exec_script(std::string_view sql) {
  std::string text(sql);
  int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return failure(db_.get(), rc);
  return {};
}

Connection::Connection(sqlite3* db)
    : db_(db), cached_(std::make_unique<std::map<std::string, Statement, std::less<>>>()) {}

Result<Statement*> Connection::prepare_cached(std::string_view sql) {
  if (auto it = cached_->find(sql); it != cached_->end()) {
    sqlite3_reset(it->second.stmt_.get());
    sqlite3_clear_bindings(it->second.stmt_.get());
    return &it->second;
  }
  auto stmt = prepare(sql);
  if (!stmt) return stmt.err();
  if (cached_->size() >= kCachedStatements) cached_->clear();
  return &cached_->emplace(std::string(sql), std::move(*stmt)).first->second;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement stmt(db_.get(), raw);
  if (rc != SQLITE_OK) return failure(db_.get(), rc);
  if (!raw) return db_error(program_fault_text("empty SQL statement"));
  if (tail && !only_blanks_or_semicolons(tail, sql.data() + sql.size())) {
    return db_error(program_fault_text("more than one SQL statement given to prepare"));
  }
  return stmt;
}

Status Connection::backup_to(const std::string& path, const std::function<void()>& after_step) {
  remove_stale_temporaries(path);
  const std::string temporary = temporary_path_beside(path).string();
  Status status;
  {
    auto target = Connection::open(temporary);
    if (!target) return target.err();
    sqlite3_backup* backup = sqlite3_backup_init(target->handle(), "main", db_.get(), "main");
    if (!backup) {
      status = db_error(target->last_error());
    } else {
      int rc = SQLITE_OK;
      while (rc == SQLITE_OK) {
        rc = sqlite3_backup_step(backup, kBackupStepPages);
        if (rc == SQLITE_OK && after_step) after_step();
      }
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) status = failure(target->handle(), rc);
    }
  }  // closed before it is flushed and renamed
  if (status) status = commit_temporary_file(temporary, path, /*replace=*/false);
  if (!status) {
    std::remove(temporary.c_str());
    std::remove((temporary + "-journal").c_str());
  }
  return status;
}

void Connection::set_busy_timeout(int milliseconds) {
  busy_timeout_ms_ = milliseconds;
  sqlite3_busy_timeout(db_.get(), milliseconds);
}

bool Connection::read_only() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_.get()) != 0; }

int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }

std::string Connection::last_error() const { return message_of(db_.get(), sqlite3_errcode(db_.get())); }

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Status Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) return failure(db_, rc);
  return {};
}

Status Statement::bind(int index, std::nullptr_t) { return check_bind(sqlite3_bind_null(stmt_.get(), index)); }

Status Statement::bind(int index, int64_t value) { return check_bind(sqlite3_bind_int64(stmt_.get(), index, value)); }

Status Statement::bind(int index, double value) { return check_bind(sqlite3_bind_double(stmt_.get(), index, value)); }

Status Statement::bind(int index, std::string_view text) {
  return check_bind(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_blob(int index, std::string_view bytes) {
  return check_bind(sqlite3_bind_blob64(stmt_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

Result<int> Statement::parameter_index(std::string_view name) const {
  std::string key(name);
  int index = sqlite3_bind_parameter_index(stmt_.get(), key.c_str());
  if (index == 0) return db_error(program_fault_text(fmt::format("no SQL parameter named {}", name)));
  return index;
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return failure(db_, rc);
}

Status Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return row.err();
    if (!*row) return {};
  }
}

void Statement::reset() { sqlite3_reset(stmt_.get()); }

int Statement::column_count() const { return sqlite3_column_count(stmt_.get()); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_.get(), index);
  return name ? name : "";
}

Result<int> Statement::column_index(std::string_view name) const {
  if (names_.empty()) {
    int count = column_count();
    names_.reserve(static_cast<size_t>(count));
    first_of_name_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      names_.push_back(column_name(i));
      first_of_name_.push_back(std::find(names_.begin(), names_.end() - 1, names_.back()) == names_.end() - 1);
    }
  }
  // A row is mostly read in the order of its columns: the column after the last one found is tried first. A name
  // found there counts only where it stands for the first time, as the search from the start would find it.
  if (next_column_ < names_.size() && first_of_name_[next_column_] && names_[next_column_] == name) {
    return static_cast<int>(next_column_++);
  }
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      next_column_ = i + 1;
      return static_cast<int>(i);
    }
  }
  return db_error(program_fault_text(fmt::format("no column named {} in the result", name)));
}

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(stmt_.get(), index)) {
    case SQLITE_INTEGER:
      return ColumnType::integer;
    case SQLITE_FLOAT:
      return ColumnType::real;
    case SQLITE_TEXT:
      return ColumnType::text;
    case SQLITE_BLOB:
      return ColumnType::blob;
    default:
      return ColumnType::null;
  }
}

int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_.get(), index); }

double Statement::column_double(int index) const { return sqlite3_column_double(stmt_.get(), index); }

std::string Statement::column_text(int index) const { return std::string(column_text_view(index)); }

std::string_view Statement::column_text_view(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_.get(), index);
  if (!text) return {};
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), index)));
}

std::string Statement::column_blob(int index) const { return std::string(column_blob_view(index)); }

std::string_view Statement::column_blob_view(int index) const {
  const void* data = sqlite3_column_blob(stmt_.get(), index);
  if (!data) return {};
  return {static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), index))};
}

const char* column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::integer:
      return "INTEGER";
    case ColumnType::real:
      return "REAL";
    case ColumnType::text:
      return "TEXT";
    case ColumnType::blob:
      return "BLOB";
    case ColumnType::null:
      break;
  }
  return "NULL";
}

Result<int> Statement::typed_column(std::string_view name, ColumnType wanted, bool allow_null) const {
  auto index = column_index(name);
  if (!index) return index;
  ColumnType found = column_type(*index);
  if (found == ColumnType::null) {
    if (allow_null) return -1;
    return db_error(
        unreadable_value_text(name, column_type_name(wanted), "NULL", fmt::format("column {}: unexpected NULL", name)));
  }
  bool fits = found == wanted || (wanted == ColumnType::real && found == ColumnType::integer);
  if (!fits)
    return db_error(unreadable_value_text(
        name, column_type_name(wanted), column_type_name(found),
        fmt::format("column {}: expected {}, found {}", name, column_type_name(wanted), column_type_name(found))));
  return *index;
}

Result<int64_t> Statement::get_int64(std::string_view name) const {
  auto index = typed_column(name, ColumnType::integer, false);
  if (!index) return index.err();
  return column_int64(*index);
}

Result<double> Statement::get_double(std::string_view name) const {
  auto index = typed_column(name, ColumnType::real, false);
  if (!index) return index.err();
  return column_double(*index);
}

Result<std::string> Statement::get_text(std::string_view name) const {
  auto index = typed_column(name, ColumnType::text, false);
  if (!index) return index.err();
  return column_text(*index);
}

Result<std::optional<int64_t>> Statement::get_optional_int64(std::string_view name) const {
  auto index = typed_column(name, ColumnType::integer, true);
  if (!index) return index.err();
  if (*index < 0) return std::optional<int64_t>();
  return std::optional<int64_t>(column_int64(*index));
}

Result<std::optional<double>> Statement::get_optional_double(std::string_view name) const {
  auto index = typed_column(name, ColumnType::real, true);
  if (!index) return index.err();
  if (*index < 0) return std::optional<double>();
  return std::optional<double>(column_double(*index));
}

Result<std::optional<std::string>> Statement::get_optional_text(std::string_view name) const {
  auto index = typed_column(name, ColumnType::text, true);
  if (!index) return index.err();
  if (*index < 0) return std::optional<std::string>();
  return std::optional<std::string>(column_text(*index));
}

Result<Transaction> Transaction::begin(Connection& conn, Mode mode) {
  // A connection already in a transaction is refused by SQLite below; it never waits for a turn first.
  TurnLock* turn = mode == Mode::immediate && conn.autocommit() ? conn.write_turn() : nullptr;
  if (turn && !turn->lock_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(conn.busy_timeout()))) {
    turn = nullptr;
  }
  Transaction transaction(conn, turn);
  auto st = conn.exec_script(mode == Mode::immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!st) return st.err();
  return transaction;
}

Transaction::~Transaction() {
  if (conn_ && !conn_->autocommit()) rollback();
  end_turn();
}

Status Transaction::commit() {
  auto st = conn_->exec_script("COMMIT");
  if (st) {
    conn_ = nullptr;
    end_turn();
  }
  return st;
}

void Transaction::rollback() {
  if (!conn_) return;
  (void)conn_->exec_script("ROLLBACK");
  conn_ = nullptr;
  end_turn();
}

void Transaction::end_turn() {
  if (turn_) turn_->unlock();
  turn_ = nullptr;
}

Result<Savepoint> Savepoint::begin(Connection& conn) {
  auto st = conn.exec_script("SAVEPOINT sokara_step");
  if (!st) return st.err();
  return Savepoint(conn);
}

Savepoint::~Savepoint() {
  if (!conn_) return;
  (void)conn_->exec_script("ROLLBACK TO sokara_step");
  (void)conn_->exec_script("RELEASE sokara_step");
}

Status Savepoint::release() {
  auto st = conn_->exec_script("RELEASE sokara_step");
  if (st) conn_ = nullptr;
  return st;
}

std::string id_array(std::span<const int64_t> ids) { return fmt::format("[{}]", fmt::join(ids, ",")); }

}  // namespace sokara::db
