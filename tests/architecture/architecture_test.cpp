// The house's rules held against this source tree and its command table: the owner map of src/db/table_owners.txt,
// the links CMake makes for each module, and the declarations of every command's date
// and tax-code arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "architecture/house_rules.h"
#include "commands/command_table.h"

namespace sokara::house_rules {
namespace {

const std::filesystem::path kRoot = SOKARA_SOURCE_DIR;

// Every breach on a line of its own, after a line that says which rule they break.
std::string lines(std::string_view rule, const std::vector<std::string>& problems) {
  std::string out = std::string(rule) + ":\n";
  for (const std::string& p : problems) out += "  " + p + "\n";
  return out;
}

const SourceTree& tree() {
  static const SourceTree read = [] {
    auto t = read_source_tree(kRoot);
    if (!t) throw std::runtime_error(t.error());
    return *t;
  }();
  return read;
}

TEST(Architecture, EveryTableIsNamedOnlyByItsOwnerAndTheFoldersItLetsIn) {
  std::ifstream in(kRoot / "src/db/table_owners.txt");
  std::ostringstream text;
  text << in.rdbuf();
  ASSERT_TRUE(in) << "src/db/table_owners.txt cannot be read";
  auto owners = parse_table_owners(text.str());
  ASSERT_TRUE(owners) << owners.error();
  ASSERT_GT(owners->size(), 20u);
  const auto problems = check_table_owners(tree(), *owners);
  EXPECT_TRUE(problems.empty()) << lines("SQL outside a table's owner (src/db/table_owners.txt)", problems);
}

TEST(Architecture, EveryModuleLinksTheModulesItIncludes) {
  ASSERT_GT(tree().size(), 300u);
  std::ifstream in(std::filesystem::path(SOKARA_TEST_BINARY_DIR) / "module_links.txt");
  std::ostringstream text;
  text << in.rdbuf();
  ASSERT_TRUE(in) << "module_links.txt, which the build writes, cannot be read";
  auto links = parse_module_links(text.str());
  ASSERT_TRUE(links) << links.error();
  // The rule sees the build's links: a list without them would pass every include of a module.
  ASSERT_GT(links->size(), 25u);
  ASSERT_TRUE(links->at("books").count("sokara_core"));
  const auto problems = check_module_links(tree(), *links);
  EXPECT_TRUE(problems.empty()) << lines("includes of modules that no target of the folder is linked to", problems);
}

TEST(Architecture, EveryDateAndTaxCodeArgumentIsDeclaredOne) {
  const auto table = build_command_table();
  // The rule sees the table's dates: a check that found none would pass whatever the declarations say.
  size_t dates = 0;
  for (const auto& decl : table) {
    for (const auto& arg : decl.args) dates += is_date_key(arg.key) ? 1 : 0;
  }
  EXPECT_GT(dates, 30u);
  const auto problems = check_argument_types(table);
  EXPECT_TRUE(problems.empty()) << lines("arguments not declared as what they are", problems);
}

}  // namespace
}  // namespace sokara::house_rules
