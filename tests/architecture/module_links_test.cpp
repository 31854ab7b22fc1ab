// The build's list of links is what CMake links: configured for real on a small project of its own, a link in a
// branch CMake never takes or in a function nobody calls is not in it, and a module's own links are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "architecture/house_rules.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace sokara::house_rules {
namespace {

TEST(ModuleLinksFile, HoldsOnlyTheLinksCMakeMakes) {
  testing::TempDir dir;
  const auto src = dir.path() / "src";
  // SOKARA_SOURCE_DIR is a macro pasted between the string literals, so the throwaway project
  // includes the ModuleLinks.cmake under that directory. The call that writes the list stands
  // after the loop over the modules, when their targets already exist.
  testing::put(dir.path() / "CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(links LANGUAGES CXX)\n"
               "foreach(m core books db)\n  add_subdirectory(src/${m})\nendforeach()\n"
               "include(" SOKARA_SOURCE_DIR
               "/cmake/ModuleLinks.cmake)\n"
               "sokara_write_module_links(${PROJECT_BINARY_DIR}/module_links.txt "
               "${PROJECT_SOURCE_DIR}/src/core ${PROJECT_SOURCE_DIR}/src/books ${PROJECT_SOURCE_DIR}/src/db)\n");
  testing::put(src / "core/CMakeLists.txt", "add_library(sokara_core STATIC a.cpp)\n");
  testing::put(src / "db/CMakeLists.txt",
               "add_library(sokara_db STATIC a.cpp)\ntarget_link_libraries(sokara_db PUBLIC sokara_core)\n");
  // The library sokara_books gets no link of its own: its two links to sokara_db sit under
  // if(FALSE) and in link_later, which nothing calls. The real links of this directory come from
  // books_tool.
  testing::put(
      src / "books/CMakeLists.txt",
      "add_library(sokara_books STATIC a.cpp)\n"
      "if(FALSE)\n  target_link_libraries(sokara_books PUBLIC sokara_db)\nendif()\n"
      "function(link_later)\n  target_link_libraries(sokara_books PUBLIC sokara_db)\nendfunction()\n"
      "add_executable(books_tool tool.cpp)\ntarget_link_libraries(books_tool PRIVATE sokara_books sokara_core)\n");
  // Empty sources are enough because the project is configured and not built, but CMake still
  // wants the listed files to exist.
  for (const char* m : {"core", "books", "db"}) testing::put(src / m / "a.cpp", "");
  testing::put(src / "books/tool.cpp", "int main() {}\n");

  const auto build = dir.path() / "build";
  const auto configured = testing::run_process({"cmake", "-S", dir.path().string(), "-B", build.string()});
  ASSERT_EQ(configured.exit_code, 0) << configured.output;
  const std::string text = testing::contents(build / "module_links.txt");
  auto links = parse_module_links(text);
  ASSERT_TRUE(links) << links.error() << "\n" << text;
  // A module's entry gathers the links of the targets in its directory, so books holds
  // sokara_books, which its own tool links to.
  EXPECT_EQ(links->at("books"), (std::set<std::string>{"sokara_books", "sokara_core"})) << text;
  EXPECT_EQ(links->at("db"), std::set<std::string>{"sokara_core"}) << text;

  // The include of core/a.h on the first line passes because books_tool links sokara_core; the one
  // of db/a.h on the second line has no such link and gives the single message.
  const SourceTree tree = {{"src/core/CMakeLists.txt", ""},
                           {"src/db/CMakeLists.txt", ""},
                           {"src/db/a.h", ""},
                           {"src/books/CMakeLists.txt", ""},
                           {"src/books/a.cpp", "#include \"core/a.h\"\n#include \"db/a.h\"\n"}};
  EXPECT_EQ(check_module_links(tree, *links),
            std::vector<std::string>{
                "src/books/a.cpp:2: includes \"db/a.h\", but no target of src/books/ is linked to sokara_db"});
}

}  // namespace
}  // namespace sokara::house_rules
