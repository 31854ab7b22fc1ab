// The house's rules as checks over a source tree and the command table: each table named only by its owner and
// the schema (src/db/table_owners.txt), each module including only the modules CMake links
// its targets to, and every date or tax-code argument of a command, and field inside one, declared as one. Each
// check gives one line per breach, naming the file and line (or the command) and the rule; none when the rule
// holds. That every failure carries its kind is held by the compiler (core/result.h).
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

// A table named in a string literal: its name (in lower case), the line that holds it, whether a CREATE TABLE there
// creates it, and whether the literal is that one word alone.
struct TableWord {
  std::string table;
  int line = 0;
  bool created = false;
  bool alone = false;
};

// Every word of the string literals of the C++ text `source` (ordinary, prefixed and raw, adjacent ones joined as the
// compiler joins them) that is a table of `known`, in any case and whatever stands around it ("main . chung_tu", a
// comment before it, a constant's value, a format text), and every table a CREATE TABLE there creates, known or not.
// A word joined to another by "-" (a folder "gdt-sessions") is not a table's name, nor is a record's JSON key (the
// word alone as the first argument of field(...)) or the name an #include gives. A plain word search: no way of
// writing SQL, or of building it from constants, names a table without its name standing in a literal.
std::vector<TableWord> table_words(std::string_view source, const std::set<std::string>& known);

// One line of the owner map: the table, the folder under src/ that owns it, and the files where the table's name
// is also a value the system stores (a voucher's source "hoa_don"), let stand there as a literal of that word alone.
struct TableOwner {
  std::string table;
  std::string owner;
  std::set<std::string> value_files;
};
using TableOwners = std::map<std::string, TableOwner>;

// Reads the owner map: one table a line, "<table> <owner> [value: <file>...]", "#" starts a comment. A line of another
// form (a folder let in beside the owner among them), or a table named twice, is the error with its line number.
Result<TableOwners> parse_table_owners(std::string_view text);

// The folder whose files hold the schema: it creates and migrates every table of the map, and deletes a company's
// rows from each.
inline constexpr std::string_view kSchemaFolder = "db";

// Breaches of table ownership in the code under src/ (every file but CMakeLists.txt and .txt data): a table of the
// map named in a string literal anywhere but in its owner's folder and the schema folder (or, as the word alone, in
// a file of its value files), or in a public header of its owner (whose SQL another
// folder could run); a table created but missing from the map; a table of the map that nothing creates. Another folder
// reaches a table only through the functions of its owner's headers.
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
