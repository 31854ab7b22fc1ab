// A started local store, with a subsystem's commands over it when the test names them: calls go through the real
// argument reader and return the reply text; SQL helpers read and seed the database directly. A test that includes
// this compiles tests/db/db_test_support.cpp.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/app_state.h"
#include "db/db_test_support.h"
#include "support/command_runner.h"
#include "support/result_assert.h"

namespace sokara::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_OK(started);
    state = *started;
    runner = std::make_unique<CommandRunner>(commands_under_test(), state);
  }

  // The commands the test calls.
  virtual std::vector<CommandEntry> commands_under_test() { return {}; }

  // Starts the store again on the same data folder, as the program's next run would, and calls the commands on the
  // new state; rows seeded by hand before are read as a store an earlier build left.
  void restart() {
    auto started = harness_.start();
    ASSERT_OK(started);
    state = *started;
    runner = std::make_unique<CommandRunner>(commands_under_test(), state);
  }

  // The reply of one call: its JSON text when resolved, "rejected: TEXT" when rejected.
  std::string call(const std::string& name, const Json& args) {
    Reply reply = runner->call(name, args);
    return reply.resolved ? reply.text : "rejected: " + reply.text;
  }

  // The reply of a call that must resolve, parsed.
  Json ok(const std::string& name, const Json& args) {
    Reply reply = runner->call(name, args);
    EXPECT_TRUE(reply.resolved) << name << ": " << reply.text;
    return reply.resolved ? Json::parse(reply.text) : Json();
  }

  // The `data` of a call that must resolve with success.
  Json data(const std::string& name, const Json& args) {
    Reply reply = runner->call(name, args);
    EXPECT_TRUE(reply.resolved) << name << ": " << reply.text;
    if (!reply.resolved) return Json();
    Json parsed = Json::parse(reply.text);
    EXPECT_EQ(parsed["success"], true) << reply.text;
    return parsed["data"];
  }

  // Runs SQL text (no values) on the database, for setting up rows the commands under test do not write.
  void exec(const std::string& sql) {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto st = (*conn)->exec_script(sql);
    ASSERT_OK(st) << "\n" << sql;
  }

  // Runs one statement with bound values.
  template <class... Params>
  void exec_values(const std::string& sql, const Params&... params) {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto st = (*conn)->execute(sql, params...);
    ASSERT_OK(st) << "\n" << sql;
  }

  std::vector<std::string> rows(const std::string& sql) { return testing::rows(harness_.db_path(), sql); }
  std::string value(const std::string& sql) { return testing::value(harness_.db_path(), sql); }
  const std::filesystem::path& data_dir() const { return harness_.data_dir(); }

  std::shared_ptr<AppState> state;
  std::unique_ptr<CommandRunner> runner;

 private:
  StartHarness harness_;
};

}  // namespace sokara::testing
