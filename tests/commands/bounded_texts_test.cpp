// Every text a command stores is bounded: each command of the table is called with 1 MiB, then 15 MiB, in each of
// its text arguments in turn (at every depth, its other arguments ordinary values), and afterwards no text column of
// any table of the store, nor of the document assistant's stores, holds more than the longest bound a stored text
// has. The stores are read by connections of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/install_settings.h"
#include "db/db_test_support.h"
#include "db/sqlite.h"
#include "records/schema.h"
#include "support/argument_samples.h"
#include "support/command_runner.h"
#include "support/env_guard.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;

// The longest text any column may hold after these calls: the largest bound of a stored text (records::kDataChars,
// a record's data as JSON in the audit trail), far below the smallest flood.
constexpr size_t kLongestStoredText = records::kDataChars;
constexpr size_t kFloods[] = {size_t{1} << 20, size_t{15} << 20};

// The longest text of each column of every table of the database at `db`, by "table.column", read by a connection
// of its own.
std::map<std::string, long long> longest_texts(const fs::path& db) {
  std::map<std::string, long long> out;
  if (!fs::exists(db)) return out;
  auto conn = db::Connection::open(db.string());
  if (!conn) {
    ADD_FAILURE() << db << ": " << conn.error();
    return out;
  }
  const auto texts = [&](const std::string& sql) {
    std::vector<std::string> got;
    auto stmt = conn->prepare(sql);
    if (!stmt) return got;
    while (true) {
      auto row = stmt->step();
      if (!row || !*row) return got;
      got.push_back(stmt->column_text(0));
    }
  };
  for (const std::string& table : texts("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                        "'sqlite_%' AND sql NOT LIKE 'CREATE VIRTUAL%'")) {
    const std::vector<std::string> columns = texts("SELECT name FROM pragma_table_info('" + table + "')");
    if (columns.empty()) continue;
    std::string sql = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + std::string("COALESCE(MAX(LENGTH(\"") + columns[i] + "\")), 0)";
    }
    auto stmt = conn->prepare(sql + " FROM \"" + table + "\"");
    if (!stmt) continue;
    auto row = stmt->step();
    if (!row || !*row) continue;
    for (size_t i = 0; i < columns.size(); ++i) {
      out[table + "." + columns[i]] = stmt->column_int64(static_cast<int>(i));
    }
  }
  return out;
}

TEST(BoundedTexts, NoCommandStoresAnOversizedText) {
  TempDir home;
  const EnvGuard shell("SOKARA_TEST_SHELL", (home.path() / "shell").string());
  const EnvGuard user_home("HOME", home.path().string());
  const EnvGuard user_profile("USERPROFILE", home.path().string());
  const EnvGuard zalo_url("ZALO_WEBHOOK_URL", std::nullopt);
  const EnvGuard zalo_secret("ZALO_WEBHOOK_SECRET", std::nullopt);
  StartHarness harness;
  auto started = harness.start();
  ASSERT_TRUE(started.ok()) << started.error();
  InstallSettings settings;
  for (std::string* url : {&settings.service_backend_url, &settings.portal_probe_url, &settings.public_probe_url,
                           &settings.model_hub_url}) {
    *url = "http://127.0.0.1:9";
  }
  CommandRunner runner(build_command_table(), *started, settings);
  const fs::path data = harness.data_dir();
  const std::vector<fs::path> stores = {harness.db_path(), data / "rag-workspace" / "db" / "chat.sqlite",
                                        data / "rag-workspace" / "db" / "docs_index.sqlite"};

  std::vector<std::string> stored_whole;
  size_t calls = 0;
  for (const CommandEntry& command : build_command_table()) {
    const Json ordinary = sample_arguments(command);
    for (const ArgumentPath& path : text_places(command)) {
      for (size_t flood : kFloods) {
        Json args = ordinary;
        value_at(args, path) = std::string(flood, 'x');
        (void)runner.call(command.name, std::move(args));
        ++calls;
        for (const fs::path& store : stores) {
          for (const auto& [column, longest] : longest_texts(store)) {
            if (longest <= static_cast<long long>(kLongestStoredText)) continue;
            stored_whole.push_back(command.name + " " + path_text(path) + " (" + std::to_string(flood >> 20) +
                                   " MiB): " + store.filename().string() + " " + column + " holds " +
                                   std::to_string(longest) + " characters");
            // Cleared again, so that the next call is judged on what it stores itself.
            const size_t dot = column.find('.');
            auto conn = db::Connection::open(store.string());
            ASSERT_TRUE(conn.ok());
            (void)conn->exec_script("UPDATE \"" + column.substr(0, dot) + "\" SET \"" + column.substr(dot + 1) +
                                    "\" = '' WHERE LENGTH(\"" + column.substr(dot + 1) + "\") > " +
                                    std::to_string(kLongestStoredText));
          }
        }
      }
    }
  }
  EXPECT_GT(calls, 200u) << "the table's text arguments were all called";
  std::sort(stored_whole.begin(), stored_whole.end());
  stored_whole.erase(std::unique(stored_whole.begin(), stored_whole.end()), stored_whole.end());
  std::string report;
  for (const auto& line : stored_whole) report += line + "\n";
  EXPECT_TRUE(stored_whole.empty()) << report;
}

}  // namespace
}  // namespace sokara::testing
