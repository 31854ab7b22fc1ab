#include "architecture/house_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>

#include "records/schema.h"

namespace sokara::house_rules {

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One string literal of a C++ text, joined with the literals that follow it with only space or comments between.
struct Literal {
  std::string text;
  int line = 0;
};

// The string literals of `source` (ordinary, prefixed and raw), comments and character literals passed over.
std::vector<Literal> string_literals(std::string_view source) {
  std::vector<Literal> out;
  bool joinable = false;  // only space and comments since the last literal ended
  int line = 1;
  size_t i = 0;
  const size_t n = source.size();
  auto advance_to = [&](size_t end) {
    for (; i < end && i < n; ++i) {
      if (source[i] == '\n') ++line;
    }
  };
  while (i < n) {
    const char c = source[i];
    if (c == '/' && i + 1 < n && source[i + 1] == '/') {
      const size_t end = source.find('\n', i);
      advance_to(end == std::string_view::npos ? n : end);
      continue;
    }
    if (c == '/' && i + 1 < n && source[i + 1] == '*') {
      const size_t end = source.find("*/", i + 2);
      advance_to(end == std::string_view::npos ? n : end + 2);
      continue;
    }
    if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])))) {
      // A character literal ('"' among them); a quote after a digit separates digits.
      size_t j = i + 1;
      while (j < n && source[j] != '\'' && source[j] != '\n') j += source[j] == '\\' ? 2 : 1;
      advance_to(j + 1);
      joinable = false;
      continue;
    }
    if (c == '"') {
      const bool raw = i > 0 && source[i - 1] == 'R' &&
                       !(i > 1 && is_word_char(source[i - 2]) && source[i - 2] != '8' && source[i - 2] != 'u' &&
                         source[i - 2] != 'U' && source[i - 2] != 'L');
      const int start_line = line;
      std::string text;
      if (raw) {
        const size_t open = source.find('(', i + 1);
        if (open == std::string_view::npos) break;
        const std::string close = ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
        const size_t end = source.find(close, open + 1);
        const size_t stop = end == std::string_view::npos ? n : end;
        text = std::string(source.substr(open + 1, stop - open - 1));
        advance_to(stop == n ? n : stop + close.size());
      } else {
        size_t j = i + 1;
        while (j < n && source[j] != '"' && source[j] != '\n') {
          if (source[j] == '\\' && j + 1 < n) {
            text += source[j + 1] == 'n' ? '\n' : source[j + 1];
            j += 2;
          } else {
            text += source[j++];
          }
        }
        advance_to(j + 1);
      }
      if (joinable && !out.empty()) {
        out.back().text += text;
      } else {
        out.push_back({std::move(text), start_line});
      }
      joinable = true;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) joinable = false;
    advance_to(i + 1);
  }
  return out;
}

// The words of an SQL text: names and keywords, in order, and each placeholder of a format text ("{}", "{0}",
// "{name}", "{:x}") as the word "{}".
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const size_t close = text.find('}', i);
      const bool placeholder =
          close != std::string_view::npos &&
          std::all_of(text.begin() + i + 1, text.begin() + close, [](char c) { return is_word_char(c) || c == ':'; });
      if (placeholder) {
        words.emplace_back("{}");
        i = close + 1;
        continue;
      }
    }
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && is_word_char(text[i])) ++i;
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::string upper(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether a literal's words are SQL: an upper-case keyword anywhere in it, or, in any case, a statement's first
// keyword as its first word with the keyword its statement needs after it ("select ... from", "update ... set",
// "pragma ..."), so that an English sentence that starts with "Update" is no statement.
bool reads_as_sql(const std::vector<std::string>& words) {
  static const std::set<std::string> kKeywords = {"SELECT",  "INSERT", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP",
                                                  "REPLACE", "FROM",   "JOIN",   "INTO",   "WITH",   "PRAGMA"};
  static const std::map<std::string, std::set<std::string>> kStatements = {
      {"SELECT", {"FROM"}},
      {"INSERT", {"INTO"}},
      {"REPLACE", {"INTO"}},
      {"UPDATE", {"SET"}},
      {"DELETE", {"FROM"}},
      {"WITH", {"AS"}},
      {"CREATE", {"TABLE", "INDEX", "VIEW", "TRIGGER"}},
      {"ALTER", {"TABLE"}},
      {"DROP", {"TABLE", "INDEX", "VIEW", "TRIGGER"}},
      {"PRAGMA", {}}};
  for (const std::string& w : words) {
    if (kKeywords.count(w)) return true;
  }
  if (words.empty()) return false;
  const auto statement = kStatements.find(upper(words.front()));
  if (statement == kStatements.end()) return false;
  if (statement->second.empty()) return true;
  return std::any_of(words.begin() + 1, words.end(),
                     [&](const std::string& w) { return statement->second.count(upper(w)) > 0; });
}

// The keyword `back` words before `at`, in upper case; empty before the first.
std::string keyword_before(const std::vector<std::string>& words, size_t at, size_t back) {
  return at >= back ? upper(words[at - back]) : "";
}

// What the statement does with the name at `at`, from the keywords just before it.
Access access_at(const std::vector<std::string>& words, size_t at) {
  auto before = [&](size_t back) { return keyword_before(words, at, back); };
  size_t back = 1;
  if (before(1) == "EXISTS" && before(2) == "NOT" && before(3) == "IF") back = 4;
  if (upper(words[at]) == "IF") return Access::Read;  // of CREATE TABLE IF NOT EXISTS
  if (before(back) == "TABLE") {
    const std::string kind = before(back + 1);
    const bool creates = kind == "CREATE" ||
                         ((kind == "VIRTUAL" || kind == "TEMP" || kind == "TEMPORARY") && before(back + 2) == "CREATE");
    return creates ? Access::Create : Access::Write;
  }
  if (before(1) == "FROM" && before(2) == "DELETE") return Access::Delete;
  if (before(1) == "INTO" || before(1) == "UPDATE") return Access::Write;
  return Access::Read;
}

// Whether the word at `at` stands where a statement names a table: after FROM, JOIN, INTO, UPDATE or TABLE (with
// IF NOT EXISTS), or as the argument of a pragma about a table.
bool table_position(const std::vector<std::string>& words, size_t at) {
  static const std::set<std::string> kBefore = {"FROM",
                                                "JOIN",
                                                "INTO",
                                                "UPDATE",
                                                "TABLE",
                                                "EXISTS",
                                                "TABLE_INFO",
                                                "TABLE_XINFO",
                                                "INDEX_LIST",
                                                "FOREIGN_KEY_LIST",
                                                "PRAGMA_TABLE_INFO",
                                                "PRAGMA_TABLE_XINFO",
                                                "PRAGMA_INDEX_LIST"};
  return kBefore.count(keyword_before(words, at, 1)) > 0;
}

// The folder under src/ that holds `path` ("src/books/x.cpp" → "books"); empty outside src/.
std::string folder_of(const std::string& path) {
  if (path.rfind("src/", 0) != 0) return "";
  const size_t slash = path.find('/', 4);
  return slash == std::string::npos ? "" : path.substr(4, slash - 4);
}

bool is_cpp(const std::string& path) { return path.size() > 2 && (path.ends_with(".h") || path.ends_with(".cpp")); }

const char* access_name(Access access) {
  switch (access) {
    case Access::Read:
      return "reads";
    case Access::Write:
      return "writes";
    case Access::Delete:
      return "deletes from";
    case Access::Create:
      return "creates";
  }
  return "names";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The path from the tree's root of what `file` includes as `name`: from src/ ("books/a.h", also in angle
// brackets), or, in quotes, beside `file` first when it is relative ("../books/a.h", "./a.h", "a.h").
std::string included_path(const std::string& file, const std::string& name, bool angled) {
  const bool beside =
      !angled && (name.starts_with("./") || name.starts_with("../") || name.find('/') == std::string::npos);
  const std::filesystem::path base = beside ? std::filesystem::path(file).parent_path() : std::filesystem::path("src");
  return (base / name).lexically_normal().generic_string();
}

// A CMakeLists.txt without its comments: "#" to the end of its line outside a quoted argument, and bracket comments
// "#[[ ... ]]" (with any number of "=" between the brackets).
std::string without_cmake_comments(std::string_view text) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      out += c;
      continue;
    }
    if (c != '#') {
      out += c;
      continue;
    }
    size_t open = i + 1;
    if (open < text.size() && text[open] == '[') {
      size_t eq = open + 1;
      while (eq < text.size() && text[eq] == '=') ++eq;
      if (eq < text.size() && text[eq] == '[') {
        const std::string close = "]" + std::string(eq - open - 1, '=') + "]";
        const size_t end = text.find(close, eq + 1);
        i = end == std::string_view::npos ? text.size() : end + close.size() - 1;
        continue;
      }
    }
    const size_t end = text.find('\n', i);
    if (end == std::string_view::npos) break;
    i = end - 1;
  }
  return out;
}

}  // namespace

Result<SourceTree> read_source_tree(const std::filesystem::path& root) {
  SourceTree tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root / "src", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    if (!(name == "CMakeLists.txt" || name.ends_with(".h") || name.ends_with(".cpp"))) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return Err{"cannot read " + it->path().string()};
    tree[std::filesystem::relative(it->path(), root).generic_string()] = text.str();
  }
  if (ec) return Err{"cannot list " + (root / "src").string() + ": " + ec.message()};
  return tree;
}

std::vector<TableUse> sql_table_uses(std::string_view source, const std::set<std::string>& known) {
  std::vector<TableUse> uses;
  for (const Literal& literal : string_literals(source)) {
    const std::vector<std::string> words = words_of(literal.text);
    if (!reads_as_sql(words)) continue;
    for (size_t i = 0; i < words.size(); ++i) {
      const Access access = access_at(words, i);
      if (words[i] == "{}") {
        if (table_position(words, i)) uses.push_back({std::string(kFormattedTable), access, literal.line});
        continue;
      }
      const std::string name = lower(words[i]);
      if (access == Access::Create || known.count(name)) uses.push_back({name, access, literal.line});
    }
  }
  return uses;
}

Result<TableOwners> parse_table_owners(std::string_view text) {
  TableOwners owners;
  int line_number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    ++line_number;
    std::string_view line = raw;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::istringstream words{std::string(trim(line))};
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    if (parts.empty()) continue;
    auto fail = [&](const std::string& why) { return Err{fmt::format("table owners, line {}: {}", line_number, why)}; };
    if (parts.size() < 2 || parts[1].ends_with(":")) return fail("a table and its owner are needed");
    TableOwner entry{parts[0], parts[1], {}, {}};
    std::set<std::string>* list = nullptr;
    for (size_t i = 2; i < parts.size(); ++i) {
      if (parts[i] == "read:") {
        list = &entry.readers;
      } else if (parts[i] == "delete:") {
        list = &entry.deleters;
      } else if (!list) {
        return fail("\"" + parts[i] + "\" comes before \"read:\" or \"delete:\"");
      } else {
        list->insert(parts[i]);
      }
    }
    if (owners.count(entry.table)) return fail("table " + entry.table + " is named twice");
    owners[entry.table] = std::move(entry);
  }
  return owners;
}

std::vector<std::string> check_table_owners(const SourceTree& tree, const TableOwners& owners) {
  std::set<std::string> known;
  for (const auto& [table, _] : owners) known.insert(table);
  std::vector<std::string> problems;
  std::set<std::string> created;
  for (const auto& [path, text] : tree) {
    const std::string folder = folder_of(path);
    if (folder.empty() || !is_cpp(path)) continue;
    for (const TableUse& use : sql_table_uses(text, known)) {
      if (use.table == kFormattedTable) {
        if (folder == kSchemaFolder) continue;
        problems.push_back(fmt::format(
            "{}:{}: {} a table named through a {{}} placeholder: write the table's name in the SQL, so that its "
            "owner can be checked",
            path, use.line, access_name(use.access)));
        continue;
      }
      const auto where = fmt::format("{}:{}: {} {}", path, use.line, access_name(use.access), use.table);
      const auto owner = owners.find(use.table);
      if (owner == owners.end()) {
        problems.push_back(where + ", which src/db/table_owners.txt does not list");
        continue;
      }
      if (use.access == Access::Create) created.insert(use.table);
      if (folder == owner->second.owner || folder == kSchemaFolder) continue;
      if (use.access == Access::Read && owner->second.readers.count(folder)) continue;
      if (use.access == Access::Delete && owner->second.deleters.count(folder)) continue;
      problems.push_back(fmt::format("{}, owned by {}: call a function of src/{}/ instead", where, owner->second.owner,
                                     owner->second.owner));
    }
  }
  for (const auto& [table, _] : owners) {
    if (!created.count(table)) problems.push_back("src/db/table_owners.txt lists " + table + ", which nothing creates");
  }
  return problems;
}

std::vector<std::string> check_module_links(const SourceTree& tree) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
  std::vector<std::string> problems;
  for (const auto& [path, text] : tree) {
    const std::string folder = folder_of(path);
    if (folder.empty() || !is_cpp(path)) continue;
    const auto cmake = tree.find("src/" + folder + "/CMakeLists.txt");
    if (cmake == tree.end()) continue;
    const std::string links = without_cmake_comments(cmake->second);
    std::istringstream lines(text);
    int line_number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++line_number;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string other = folder_of(included_path(path, m[2].str(), m[1].str() == "<"));
      if (other.empty() || other == folder || !tree.count("src/" + other + "/CMakeLists.txt")) continue;
      const std::regex linked("\\bsokara_" + other + "\\b");
      if (std::regex_search(links, linked)) continue;
      problems.push_back(fmt::format("{}:{}: includes \"{}\", but src/{}/CMakeLists.txt does not link sokara_{}", path,
                                     line_number, m[2].str(), folder, other));
    }
  }
  return problems;
}

bool is_date_key(std::string_view key) {
  return key == "tuNgay" || key == "denNgay" || key.starts_with("ngay") || key.ends_with("_ngay") ||
         key.ends_with("_date");
}

bool is_tax_code_argument_key(std::string_view key) {
  if (!key.starts_with("mst")) return false;
  return key.size() == 3 || std::isupper(static_cast<unsigned char>(key[3])) || key[3] == '_';
}

namespace {

using records::Kind;
using records::TypeShape;

// Whether `type` is one of `kinds`, or a list of one.
bool declared_as(const TypeShape& type, std::initializer_list<Kind> kinds) {
  const TypeShape& inner = type.kind == Kind::List && type.element ? *type.element : type;
  return std::find(kinds.begin(), kinds.end(), inner.kind) != kinds.end();
}

// The breaches of the value at `path` (an argument's key, or the path of a field inside one: "params.tu_ngay",
// "params.but_toan[].ngay") under `key`, and of every field of the records it holds, at any depth.
void check_value(const std::string& command, const std::string& path, std::string_view key, const TypeShape& type,
                 std::vector<std::string>& problems) {
  const std::string what =
      fmt::format("{} `{}`", path.find_first_of(".[") == std::string::npos ? "argument" : "field", path);
  if (is_date_key(key) && !declared_as(type, {Kind::Date, Kind::DateText})) {
    problems.push_back(fmt::format(
        "command {}: {} is a date but is not declared one (records::date(), or date_text() when the command reads "
        "the text itself)",
        command, what));
  }
  if (is_tax_code_argument_key(key) && !declared_as(type, {Kind::TaxCode})) {
    problems.push_back(
        fmt::format("command {}: {} is a tax code but is not declared one (records::tax_code(), or a list of them)",
                    command, what));
  }
  const TypeShape* inner = &type;
  std::string within = path;
  while (inner->kind == Kind::List && inner->element) {
    inner = inner->element.get();
    within += "[]";
  }
  if (inner->kind != Kind::Record || !inner->record) return;
  for (const records::FieldShape& field : inner->record->fields) {
    check_value(command, within + "." + field.key, field.key, field.type, problems);
  }
}

}  // namespace

std::vector<std::string> check_argument_types(const std::vector<CommandEntry>& table) {
  std::vector<std::string> problems;
  for (const CommandEntry& decl : table) {
    for (const ArgShape& arg : decl.args) {
      check_value(decl.name, arg.key, arg.key, arg.type, problems);
    }
  }
  return problems;
}

}  // namespace sokara::house_rules
