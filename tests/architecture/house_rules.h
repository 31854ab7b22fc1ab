// The house's rules as checks over a source tree and the command table: each table named in SQL only by its owner
// and the folders the owner lets in (src/db/table_owners.txt), each module including only the modules CMake links
// its targets to, and every date or tax-code argument of a command, and field inside one, declared as one. That
// every failure carries its kind is held by the compiler (core/result.h). Each check gives one line per breach, naming
// the file and line (or the command) and the rule; none when the rule holds.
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

// Every file under `root`/src, whatever its name ends in: code (.h, .cpp, .inc, ...), each CMakeLists.txt and the
// data lists (.txt). A file that cannot be read is the error.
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

// The table of a use whose name the SQL's text does not hold: a format placeholder or printf conversion stands for it
// ("SELECT * FROM {}", "... FROM %s"), or a value joined with "+" ("SELECT * FROM " + table). The check cannot see
// which.
inline constexpr std::string_view kFormattedTable = "{}";

// The tables of `known` that the string literals of the C++ text `source` name, in order (names in any case, given
// in lower case, a schema's name taken off: "main.chung_tu" is chung_tu), every table that a CREATE TABLE there
// creates, known or not, and a use of kFormattedTable where the SQL's text leaves a table's place to something else
// (after FROM, JOIN, INTO, UPDATE or TABLE, or in a table's pragma): a placeholder ("{}", "{0}", "%s", "%q", "%w"), or
// a value joined with "+". The literals of one statement joined with "+" ("SELECT a, " + cols + " FROM t") are read
// as one text, each value joined standing as a placeholder. Only texts that read as SQL count: an upper-case keyword
// such as SELECT, FROM, INTO or PRAGMA in them; a statement's first keyword in any case as their first word with what
// its statement needs ("select ... from", "pragma table_info(...)") or a known table after it ("update chung_tu");
// or, after a "+" or "+=", a clause's keyword in any case as their first word (" from chung_tu"). Comments are passed
// over. The statement a name sits in decides the access: after DELETE FROM a delete; after INTO, UPDATE (also
// UPDATE OR IGNORE and the other conflict clauses) or TABLE (also with IF [NOT] EXISTS) a write; after CREATE
// [VIRTUAL] TABLE [IF NOT EXISTS] a creation; anywhere else a read.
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

// Breaches of table ownership in the code under src/ (every file but CMakeLists.txt and .txt data): a table of the
// map named by a folder that neither owns it nor is let in for that access (the schema folder may name every
// table); a table named outside the SQL's text (kFormattedTable) outside the schema folder; a table created but missing
// from the map, or created outside its owner and the schema folder; a table of the map that nothing creates.
std::vector<std::string> check_table_owners(const SourceTree& tree, const TableOwners& owners);

// What CMake links each module's targets to: the folder under src/ ("books") and the libraries of every target made
// there, as the build writes them (module_links.txt beside the build, from each target's LINK_LIBRARIES: a link in
// an if(FALSE) or in a function never called is not there).
using ModuleLinks = std::map<std::string, std::set<std::string>>;

// Reads module_links.txt: a line a target, "<folder> <library>;<library>...". A line without its folder is the error.
Result<ModuleLinks> parse_module_links(std::string_view text);

// Breaches of the link rule: a file under src/<m>/ that includes a header of another module src/<x>/ (a folder
// with a CMakeLists.txt), as "x/a.h", <x/a.h> or by a path relative to itself ("../x/a.h"), while no target made in
// src/<m>/ is linked to sokara_<x> (`links`); and an #include of a name the rule cannot follow (a macro).
std::vector<std::string> check_module_links(const SourceTree& tree, const ModuleLinks& links);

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
