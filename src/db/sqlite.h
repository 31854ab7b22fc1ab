// A thin RAII layer over the SQLite C API: one connection, its prepared statements and transactions. Values reach
// SQL only through bound parameters; every failure comes back as a value carrying SQLite's own message. Under an
// in-place budget (core/in_place_budget.h) a statement stops with SQLite's "interrupted" once the budget is spent, and
// a busy database gives the budget up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "core/turn_lock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sokara::db {

class Statement;

// One value for a parameter when the parameters of a statement are only known at run time (a filter whose
// conditions depend on which fields were given).
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// One open database handle. Move-only; closing happens on destruction. A connection is used by one thread at a time.
class Connection {
 public:
  // Opens `path` for reading and writing, creating the file when it does not exist (of mode 0600, so that its
  // journal files, which SQLite gives the database's mode, are its owner's alone too). Nothing is read from the
  // file yet, so a file that is not a database only fails at the first statement.
  static Result<Connection> open(const std::string& path);

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection() = default;

  // Runs fixed SQL text of one or more statements, in order; stops at the first failing one. Never pass values here.
  Status exec_script(std::string_view sql);

  // Compiles one statement; the statement must not outlive this connection.
  Result<Statement> prepare(std::string_view sql);

  // The statement of `sql` compiled once and kept by this connection, for a statement run again and again (every
  // page of a download): handed out reset, its bindings cleared. Valid until the connection closes or, since at most
  // kCachedStatements are kept, until a statement not yet kept is asked for; never use two at once under one text.
  Result<Statement*> prepare_cached(std::string_view sql);
  static constexpr std::size_t kCachedStatements = 64;

  // Prepares `sql`, binds `params` to its ?-parameters in order and steps it to the end.
  template <class... Params>
  Status execute(std::string_view sql, const Params&... params);

  // Copies the whole database into a new file at `path` through SQLite's online backup, so the copy is consistent
  // and includes what is still only in the write-ahead log. The copy is written under a temporary name beside
  // `path`, flushed and only then renamed, so `path` names a complete copy or nothing, even when the process is
  // killed midway; what an earlier killed copy left is removed first. An existing `path` is never replaced (an
  // error). A failed copy leaves no file behind. `after_step` runs after each chunk of pages.
  Status backup_to(const std::string& path, const std::function<void()>& after_step = {});

  // How long a statement waits for a lock held by another connection before it fails as busy (none until set).
  void set_busy_timeout(int milliseconds);
  int busy_timeout() const { return busy_timeout_ms_; }

  // The turn that the writers of one store take, in the order they come, before they ask SQLite for its write lock
  // (Transaction::Mode::immediate), so that they are served in turn rather than by whoever retries first; none: the
  // transaction waits for the write lock alone.
  void share_write_turn(std::shared_ptr<TurnLock> turn) { write_turn_ = std::move(turn); }
  TurnLock* write_turn() const { return write_turn_.get(); }

  // Whether SQLite opened the file for reading only (it does so silently when the file may not be written).
  bool read_only() const;
  // Whether no transaction is open on this connection.
  bool autocommit() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const;
  int64_t last_insert_rowid() const;
  // SQLite's message for the last failure on this connection.
  std::string last_error() const;

  sqlite3* handle() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db);
  std::unique_ptr<sqlite3, Closer> db_;
  int busy_timeout_ms_ = 0;
  std::shared_ptr<TurnLock> write_turn_;
  // Declared after the handle, so the statements are finalized before it closes.
  std::unique_ptr<std::map<std::string, Statement, std::less<>>> cached_;
};

// The storage class of one column of the current row.
enum class ColumnType { integer, real, text, blob, null };

// The store's name of a kind: "INTEGER", "REAL", "TEXT", "BLOB" or "NULL".
const char* column_type_name(ColumnType type);

// One compiled statement. Bind parameters (1-based, or by name such as ":mst"), step through the rows, and read the
// columns of the current row by 0-based index or by name.
class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;
  ~Statement() = default;

  Status bind(int index, std::nullptr_t);
  Status bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Status bind(int index, int64_t value);
  Status bind(int index, double value);
  Status bind(int index, std::string_view text);
  Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  // Binds `bytes` as a BLOB (the text overloads bind TEXT).
  Status bind_blob(int index, std::string_view bytes);
  template <class T>
  Status bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  // Binds a named parameter (with its prefix: ":name", "@name" or "$name").
  template <class T>
  Status bind(std::string_view name, const T& value) {
    auto index = parameter_index(name);
    if (!index) return index.err();
    return bind(*index, value);
  }
  Status bind(int index, const SqlValue& value) {
    return std::visit([&](const auto& v) { return bind(index, v); }, value);
  }
  // Binds every argument to ?1, ?2, ... in order.
  template <class... Params>
  Status bind_all(const Params&... params) {
    int index = 0;
    Status status;
    ((status = status ? bind(++index, params) : status), ...);
    return status;
  }
  // Binds `values` to ?1, ?2, ... in order.
  Status bind_list(const std::vector<SqlValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (auto st = bind(static_cast<int>(i + 1), values[i]); !st) return st;
    }
    return {};
  }

  // Advances to the next row: true when a row is there, false when the statement has finished.
  Result<bool> step();
  // Steps until the statement has finished, ignoring any rows.
  Status run();
  // Makes the statement ready to run again; bindings stay.
  void reset();

  int column_count() const;
  std::string column_name(int index) const;
  // The index of the result column called `name` (exact, case significant), or an error naming it.
  Result<int> column_index(std::string_view name) const;

  ColumnType column_type(int index) const;
  bool is_null(int index) const { return column_type(index) == ColumnType::null; }
  int64_t column_int64(int index) const;
  double column_double(int index) const;
  // The column as text (numbers converted by SQLite); empty for NULL.
  std::string column_text(int index) const;
  // The same without a copy: valid until the next step, reset or read of the column in another form.
  std::string_view column_text_view(int index) const;
  std::string column_blob(int index) const;
  // The bytes of a BLOB column of the current row without copying them: valid until the next step or reset.
  std::string_view column_blob_view(int index) const;

  // Typed reads of the current row by column name, for row mapping. Strict: an integer needs an INTEGER value, a
  // number an INTEGER or REAL value, a text a TEXT value; NULL only where the type is optional.
  Result<int64_t> get_int64(std::string_view name) const;
  Result<double> get_double(std::string_view name) const;
  Result<std::string> get_text(std::string_view name) const;
  Result<std::optional<int64_t>> get_optional_int64(std::string_view name) const;
  Result<std::optional<double>> get_optional_double(std::string_view name) const;
  Result<std::optional<std::string>> get_optional_text(std::string_view name) const;

 private:
  friend class Connection;
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Result<int> parameter_index(std::string_view name) const;
  Status check_bind(int rc) const;
  Result<int> typed_column(std::string_view name, ColumnType wanted, bool allow_null) const;

  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
  mutable std::vector<std::string> names_;   // column names, read on first lookup by name
  mutable std::vector<bool> first_of_name_;  // whether each column's name stands there for the first time
  mutable std::size_t next_column_ = 0;      // the column after the one last looked up
};

template <class... Params>
Status Connection::execute(std::string_view sql, const Params&... params) {
  auto stmt = prepare(sql);
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_all(params...); !st) return st;
  return stmt->run();
}

// A transaction on one connection: rolled back on destruction unless committed.
class Transaction {
 public:
  enum class Mode { deferred, immediate };

  // Sends "BEGIN" or "BEGIN IMMEDIATE" (the latter takes the write lock at once). An immediate transaction on a
  // connection with a write turn waits for its turn first, at most the connection's busy time-out (then it asks
  // SQLite without it, as a connection without a turn does), and holds it until it ends.
  static Result<Transaction> begin(Connection& conn, Mode mode = Mode::deferred);

  Transaction(Transaction&& other) noexcept : conn_(other.conn_), turn_(other.turn_) {
    other.conn_ = nullptr;
    other.turn_ = nullptr;
  }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Sends "COMMIT". A transaction whose commit failed is still open and is rolled back on destruction.
  Status commit();
  // Sends "ROLLBACK"; its own outcome is ignored.
  void rollback();

 private:
  Transaction(Connection& conn, TurnLock* turn) : conn_(&conn), turn_(turn) {}
  // Ends the transaction's hold on the write turn, once it is over.
  void end_turn();
  Connection* conn_;
  TurnLock* turn_;  // the write turn it holds, if any
};

// A savepoint inside the caller's open transaction, so that one step's writes are kept whole or not at all: release()
// keeps them; a savepoint dropped unreleased rolls its writes back and is released. Savepoints may nest.
class Savepoint {
 public:
  // Sends "SAVEPOINT".
  static Result<Savepoint> begin(Connection& conn);

  Savepoint(Savepoint&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  Savepoint& operator=(Savepoint&&) = delete;
  ~Savepoint();

  // Sends "RELEASE". A savepoint whose release failed is still open and is rolled back on destruction.
  Status release();

 private:
  explicit Savepoint(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
};

// A list of ids as the one parameter a query reads it from (`json_each(?)`): a JSON array, "[3,1,2]".
std::string id_array(std::span<const int64_t> ids);

}  // namespace sokara::db
