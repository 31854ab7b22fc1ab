// A started local store with the books' commands over it: calls go through the real argument reader and return the
// reply text; SQL helpers read and seed the database directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "books/commands.h"
#include "support/store_test.h"

namespace sokara::testing {

// Arguments are written as JSON text here.
class BooksTest : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return books::commands(); }

  // The reply of one call: its JSON text when resolved, "rejected: TEXT" when rejected.
  std::string call(const std::string& name, const std::string& args_json) {
    return StoreTest::call(name, Json::parse(args_json));
  }

  // The reply of a call that must resolve, parsed.
  Json ok(const std::string& name, const std::string& args_json) { return StoreTest::ok(name, Json::parse(args_json)); }
};

}  // namespace sokara::testing
