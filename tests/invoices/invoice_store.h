// A migrated database in a temporary folder with the invoice commands on it: rows go in directly (or through the
// data generator), calls go through the real argument reader and reply writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/json.h"
#include "db/app_state.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "invoices/commands.h"
#include "support/command_runner.h"
#include "support/invoice_data.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"

namespace sokara::testing {

class InvoiceStore {
 public:
  InvoiceStore() {
    state_ = std::make_shared<AppState>();
    state_->data_dir = tmp_.path();
    state_->db = db::Pool::open((tmp_.path() / "sokara.db").string()).value();
    auto migrated = db::apply_migrations(*state_->db);
    EXPECT_OK(migrated);
    runner_ = std::make_unique<CommandRunner>(invoices::commands(), state_);
  }

  // Inserts one invoice; gives its id.
  int64_t insert(const InvoiceRow& row) {
    auto conn = state_->db->acquire();
    auto id = insert_invoice(**conn, row);
    EXPECT_OK(id);
    return id.ok() ? *id : -1;
  }

  // Runs fixed SQL on the database.
  void exec(std::string_view sql) {
    auto conn = state_->db->acquire();
    auto st = (*conn)->exec_script(sql);
    EXPECT_OK(st);
  }

  db::Pool& pool() { return *state_->db; }

  // The reply of one call: the resolved JSON, or the rejection text.
  Reply call(std::string_view name, const Json& args) { return runner_->call(name, args); }

  // The resolved reply parsed (a failed parse or a rejection fails the test).
  Json call_json(std::string_view name, const Json& args) {
    Reply reply = call(name, args);
    EXPECT_TRUE(reply.resolved) << reply.text;
    Json out;
    EXPECT_TRUE(parse_json(reply.text, out)) << reply.text;
    return out;
  }

 private:
  TempDir tmp_;
  std::shared_ptr<AppState> state_;
  std::unique_ptr<CommandRunner> runner_;
};

}  // namespace sokara::testing
