// The house's rules as checks over a source tree and the command table: each table named in SQL only by its owner
// and the folders the owner lets in (src/db/table_owners.txt), each module including only the modules its
// CMakeLists.txt links, and every date or tax-code argument of a command, and field inside one, declared as one. Each
// check gives one line per breach, naming the file and line (or the command) and the rule; none when the rule holds.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "dispatch/command.h"

namespace sokara::house_rules {

// The files of a tree by their path from the tree's root ("src/books/companies.cpp"), with their contents.
using SourceTree = std::map<std::string, std::string>;

// Every .h and .cpp file and every CMakeLists.txt under `root`/src. A file that cannot be read is the error.
Result<SourceTree> read_source_tree(const std::filesystem::path& root);

// What a statement does with a table it names.
enum class Access { Read, Write, Delete, Create };

// A table named in SQL: its name, what the statement does with it, and the line of the string literal (joined with
// the literals right after it, as the compiler joins them) that names it.
struct TableUse {
  std::string table;
  Access access = Access::Read;
  int line = 0;
};

// The table of a use whose name a format placeholder stands for ("SELECT * FROM {}"): the check cannot see which.
inline constexpr std::string_view kFormattedTable = "{}";

// The tables of `known` that the string literals of the C++ text `source` name, in order (names in any case, given
// in lower case), every table that a CREATE TABLE there creates, known or not, and a use of kFormattedTable where a
// placeholder stands in a table's place (after FROM, JOIN, INTO, UPDATE or TABLE, or in a table's pragma). Only
// literals that read as SQL count: an upper-case keyword such as SELECT, FROM, INTO or PRAGMA in them, or a
// statement's first keyword in any case as their first word ("select ...", "pragma table_info(...)"); comments are
// passed over. The statement a name sits in decides the access: after DELETE FROM a delete, after INTO, UPDATE or
// TABLE a write, after CREATE [VIRTUAL] TABLE [IF NOT EXISTS] a creation, anywhere else a read.
std::vector<TableUse> sql_table_uses(std::string_view source, const std::set<std::string>& known);

// One line of the owner map: the table, the folder under src/ that owns it, and the folders it lets read it or
// delete a company's rows from it.
struct TableOwner {
  std::string table;
  std::string owner;
  std::set<std::string> readers;
  std::set<std::string> deleters;
};
using TableOwners = std::map<std::string, TableOwner>;

// Reads the owner map: one table a line, "<table> <owner> [read: <folder>...] [delete: <folder>...]", "#" starts a
// comment. A line of another form, or a table named twice, is the error with its line number.
Result<TableOwners> parse_table_owners(std::string_view text);

// The folder whose files hold the schema: it creates and migrates every table of the map.
inline constexpr std::string_view kSchemaFolder = "db";

// Breaches of table ownership in the C++ files under src/: a table of the map named by a folder that neither owns
// it nor is let in for that access (the schema folder may name every table); a table named through a placeholder
// outside the schema folder; a table created but missing from the map, or created outside its owner and the schema
// folder; a table of the map that nothing creates.
std::vector<std::string> check_table_owners(const SourceTree& tree, const TableOwners& owners);

// Breaches of the link rule: a file under src/<m>/ that includes a header of another module src/<x>/ (a folder
// with a CMakeLists.txt), as "x/a.h", <x/a.h> or by a path relative to itself ("../x/a.h"), while
// src/<m>/CMakeLists.txt never names sokara_<x> outside its comments.
std::vector<std::string> check_module_links(const SourceTree& tree);

// Whether `key` names a date, as an argument or a field of one: "tuNgay", "denNgay", a key starting with "ngay" or
// ending in "_ngay" ("tu_ngay", "cursor_ngay") or "_date".
bool is_date_key(std::string_view key);

// Whether `key` names a tax code, as an argument or a field of one: "mst" alone or followed by an upper-case letter
// or "_" ("mstCty", "mstList", "mst_cty", "mst_nguoi_ban").
bool is_tax_code_argument_key(std::string_view key);

// Breaches of the argument rule, for every argument and every field of the records and lists it holds, at any
// depth: a date not declared a date (date() or date_text(), or a list of them), a tax code not declared a tax code
// (tax_code(), or a list of them).
std::vector<std::string> check_argument_types(const std::vector<CommandEntry>& table);

}  // namespace sokara::house_rules
