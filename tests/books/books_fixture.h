// A started local store with the books' commands over it: calls go through the real argument reader and return the
// reply text; SQL helpers read and seed the database directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "books/commands.h"
#include "db/app_state.h"
#include "db/db_test_support.h"
#include "support/command_runner.h"

namespace sokara::testing {

class BooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = harness_.start();
    ASSERT_TRUE(started.ok()) << started.error();
    state = *started;
    runner = std::make_unique<CommandRunner>(books::commands(), state);
  }

  // The reply of one call: its JSON text when resolved, "rejected: TEXT" when rejected.
  std::string call(const std::string& name, const std::string& args_json) {
    Reply reply = runner->call(name, Json::parse(args_json));
    return reply.resolved ? reply.text : "rejected: " + reply.text;
  }

  // The reply of a call that must resolve, parsed.
  Json ok(const std::string& name, const std::string& args_json) {
    Reply reply = runner->call(name, Json::parse(args_json));
    EXPECT_TRUE(reply.resolved) << name << ": " << reply.text;
    return reply.resolved ? Json::parse(reply.text) : Json();
  }

  // Runs SQL text (no values) on the database, for setting up rows the commands under test do not write.
  void exec(const std::string& sql) {
    auto conn = state->db->acquire();
    ASSERT_TRUE(conn.ok()) << conn.error();
    auto st = (*conn)->exec_script(sql);
    ASSERT_TRUE(st.ok()) << st.error() << "\n" << sql;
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
