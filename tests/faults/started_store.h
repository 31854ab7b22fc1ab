// One start of the local store on a data folder, as a process makes it, with the books' and reports' commands over
// it; what a fault test starts again after a crash or a failing disk to see what was kept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "book_reports/commands.h"
#include "books/commands.h"
#include "core/app_handle.h"
#include "core/json.h"
#include "db/init_database.h"
#include "db/pool.h"
#include "local_at_rest/key_store.h"
#include "support/command_runner.h"

namespace sokara::testing {

namespace fs = std::filesystem;

// One start of the store on a data folder, as a process would make it, with the books' and reports' commands.
class Store {
 public:
  explicit Store(const fs::path& data_dir, InitDatabaseOptions options = {})
      : app_{data_dir, {}, {}, runtime_, events_, {}} {
    options.key_store = &keys_;
    auto started = init_database(app_, options);
    if (!started) {
      error_ = started.error();
      return;
    }
    state_ = *started;
    std::vector<CommandEntry> all = books::commands();
    for (auto& entry : book_reports::commands()) all.push_back(std::move(entry));
    runner_ = std::make_unique<CommandRunner>(std::move(all), state_);
  }

  bool started() const { return state_ != nullptr; }
  const std::string& error() const { return error_; }
  AppState& state() { return *state_; }
  const fs::path& data_dir() const { return app_.data_dir; }

  // A command's reply as JSON: the envelope when resolved, {"rejected": TEXT} otherwise.
  Json call(const std::string& name, Json args) {
    Reply reply = runner_->call(name, std::move(args));
    return reply.resolved ? Json::parse(reply.text) : Json{{"rejected", reply.text}};
  }

  // Empties the page cache of every connection the pool may lend and moves the write-ahead log into the database,
  // so what an operation reads next comes from the disk and what it writes starts a new log, as after a restart.
  void drop_page_caches() {
    std::vector<db::PooledConnection> all;
    for (size_t i = 0; i < db::PoolOptions{}.max_connections; ++i) {
      auto conn = state_->db->acquire();
      if (!conn) break;
      (void)(*conn)->exec_script("PRAGMA shrink_memory");
      all.push_back(std::move(*conn));
    }
    if (!all.empty()) (void)all.front()->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
  }

  // The first column of every row of `sql`, as text.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    auto conn = state_->db->acquire();
    if (!conn) return out;
    auto stmt = (*conn)->prepare(sql);
    if (!stmt) return {"<" + stmt.error() + ">"};
    for (auto row = stmt->step(); row.ok() && *row; row = stmt->step()) out.push_back(stmt->column_text(0));
    return out;
  }

 private:
  Runtime runtime_{2, 1};
  EventBus events_;
  InMemoryKeyStore keys_;
  AppHandle app_;
  std::shared_ptr<AppState> state_;
  std::unique_ptr<CommandRunner> runner_;
  std::string error_;
};

}  // namespace sokara::testing
