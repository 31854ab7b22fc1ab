#include "architecture/house_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "records/schema.h"

namespace sokara::house_rules {

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Walks the C++ text `source`: `on_code(c)` for each character of code, `on_literal(text, line)` for each string
// literal (ordinary, prefixed or raw; its escapes read) with the line it starts on, and `on_code(' ')` for each comment
// and character literal ('"' among them). Every line break, inside a comment or literal too, comes to `on_code` as
// '\n' after what holds it, so that a caller counting them keeps its line.
template <class OnCode, class OnLiteral>
void scan_cpp(std::string_view source, OnCode on_code, OnLiteral on_literal) {
  int line = 1;
  size_t i = 0;
  const size_t n = source.size();
  // Passes over source[i, end), giving its line breaks to on_code.
  auto pass_to = [&](size_t end) {
    for (; i < end && i < n; ++i) {
      if (source[i] == '\n') {
        ++line;
        on_code('\n');
      }
    }
  };
  while (i < n) {
    const char c = source[i];
    if (c == '/' && i + 1 < n && (source[i + 1] == '/' || source[i + 1] == '*')) {
      const bool line_comment = source[i + 1] == '/';
      const size_t end = source.find(line_comment ? "\n" : "*/", i + 2);
      on_code(' ');
      pass_to(end == std::string_view::npos ? n : line_comment ? end : end + 2);
      continue;
    }
    if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])))) {
      // A character literal; a quote after a digit separates digits.
      size_t j = i + 1;
      while (j < n && source[j] != '\'' && source[j] != '\n') j += source[j] == '\\' ? 2 : 1;
      on_code(' ');
      pass_to(j + 1);
      continue;
    }
    if (c == '"') {
      const bool raw = i > 0 && source[i - 1] == 'R' &&
                       !(i > 1 && is_word_char(source[i - 2]) && source[i - 2] != '8' && source[i - 2] != 'u' &&
                         source[i - 2] != 'U' && source[i - 2] != 'L');
      const int start_line = line;
      std::string text;
      size_t end = n;
      if (raw) {
        const size_t open = source.find('(', i + 1);
        if (open != std::string_view::npos) {
          const std::string close = ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
          const size_t at = source.find(close, open + 1);
          const size_t stop = at == std::string_view::npos ? n : at;
          text = std::string(source.substr(open + 1, stop - open - 1));
          end = stop == n ? n : stop + close.size();
        }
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
        end = j + 1;
      }
      on_literal(std::move(text), start_line);
      pass_to(end);
      continue;
    }
    on_code(c);
    if (c == '\n') ++line;
    ++i;
  }
}

// One string literal of a C++ text, joined with the literals that follow it with only space or comments between.
struct Literal {
  std::string text;
  int line = 0;
  bool after_plus = false;      // the token before it is "+" or "+=": it continues a text built by concatenation
  bool before_plus = false;     // the token after it (past closing parentheses) is "+": a value is joined to its end
  bool same_statement = false;  // no ";", "{" or "}" stands between the literal before it and this one
};

// The string literals of `source`, with what stands around them.
std::vector<Literal> string_literals(std::string_view source) {
  std::vector<Literal> out;
  bool joinable = false;           // only space and comments since the last literal ended
  bool awaiting_next = false;      // the last literal's next token is not yet seen
  bool statement_break = true;     // a ";", "{" or "}" since the last literal ended
  char last = 0, before_last = 0;  // the last two characters of code (not space, not comment)
  std::string word;                // the word characters just read: a literal's prefix (u8, L, R) when one follows
  auto token = [&](char c) {
    // The literal's next token, past the parentheses that close around it (std::string("...") + table).
    if (awaiting_next && !out.empty() && c != ')') {
      out.back().before_plus = c == '+';
      awaiting_next = false;
    }
    joinable = false;
    if (c == ';' || c == '{' || c == '}') statement_break = true;
    before_last = last;
    last = c;
  };
  scan_cpp(
      source,
      [&](char c) {
        if (is_word_char(c)) {
          word += c;
          return;
        }
        for (char w : std::exchange(word, {})) token(w);
        if (!std::isspace(static_cast<unsigned char>(c))) token(c);
      },
      [&](std::string text, int line) {
        static const std::set<std::string> kPrefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
        if (!kPrefixes.count(word)) {
          for (char w : word) token(w);
        }
        word.clear();
        if (joinable && !out.empty()) {
          out.back().text += text;
        } else {
          Literal literal{std::move(text), line};
          literal.after_plus = last == '+' || (last == '=' && before_last == '+');
          literal.same_statement = !out.empty() && !statement_break;
          out.push_back(std::move(literal));
        }
        joinable = true;
        awaiting_next = true;
        statement_break = false;
      });
  return out;
}

// The length of a printf conversion that writes a text ("%s", "%-20s", "%.*s", "%1$s", and SQLite's "%q", "%Q" and
// "%w") at the start of `text`; 0 when none starts there.
size_t text_conversion_length(std::string_view text) {
  if (text.empty() || text[0] != '%') return 0;
  size_t i = 1;
  auto skip = [&](std::string_view chars) {
    while (i < text.size() && chars.find(text[i]) != std::string_view::npos) ++i;
  };
  skip("0123456789$");  // a position ("1$") or a width
  skip("-+ #0");
  skip("0123456789*");
  if (i < text.size() && text[i] == '.') {
    ++i;
    skip("0123456789*");
  }
  skip("hljztL");
  return i < text.size() && std::string_view("sqQw").find(text[i]) != std::string_view::npos ? i + 1 : 0;
}

// The length of a format placeholder ("{}", "{0}", "{name}", "{:x}") or printf text conversion at the start of
// `text`; 0 when none starts there.
size_t placeholder_length(std::string_view text) {
  if (!text.empty() && text[0] == '{') {
    const size_t close = text.find('}');
    if (close != std::string_view::npos &&
        std::all_of(text.begin() + 1, text.begin() + close, [](char c) { return is_word_char(c) || c == ':'; }))
      return close + 1;
    return 0;
  }
  return text_conversion_length(text);
}

bool is_quote(char c) { return c == '"' || c == '`' || c == '[' || c == ']'; }

// The words of an SQL text: names and keywords, in order, a schema-qualified name as one word ("main.chung_tu", also
// quoted: "main"."chung_tu"), and each placeholder of a format text or printf conversion ("{}", "%s") as "{}", also
// where it names a table of a schema ("main.{}").
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  // The position of a "." right after the word or quoted name that ends at `at`, then the start of what follows
  // it; npos when no qualified part follows.
  auto qualified_part = [&](size_t at) -> size_t {
    size_t j = at;
    if (j < text.size() && is_quote(text[j])) ++j;
    if (j >= text.size() || text[j] != '.') return std::string_view::npos;
    ++j;
    if (j < text.size() && is_quote(text[j])) ++j;
    if (j < text.size() && (is_word_char(text[j]) || placeholder_length(text.substr(j)) > 0)) return j;
    return std::string_view::npos;
  };
  while (i < text.size()) {
    if (const size_t length = placeholder_length(text.substr(i))) {
      words.emplace_back("{}");
      i += length;
      continue;
    }
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    std::string word;
    for (;;) {
      const size_t start = i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      word += text.substr(start, i - start);
      const size_t next = qualified_part(i);
      if (next == std::string_view::npos) break;
      if (const size_t length = placeholder_length(text.substr(next))) {
        word = "{}";  // a schema's table named through a placeholder
        i = next + length;
        break;
      }
      word += '.';
      i = next;
    }
    words.push_back(std::move(word));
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

// The keyword `back` words before `at`, in upper case; empty before the first.
std::string keyword_before(const std::vector<std::string>& words, size_t at, size_t back) {
  return at >= back ? upper(words[at - back]) : "";
}

// The words of a statement before `at` that name no table, so that the keyword that decides is found: a conflict
// clause after UPDATE or INSERT ("UPDATE OR IGNORE"), and IF [NOT] EXISTS after TABLE.
size_t skipped_before(const std::vector<std::string>& words, size_t at) {
  auto before = [&](size_t back) { return keyword_before(words, at, back); };
  static const std::set<std::string> kConflicts = {"ROLLBACK", "ABORT", "REPLACE", "FAIL", "IGNORE"};
  if (kConflicts.count(before(1)) && before(2) == "OR" && (before(3) == "UPDATE" || before(3) == "INSERT")) return 2;
  if (before(1) == "EXISTS" && before(2) == "NOT" && before(3) == "IF") return 3;
  if (before(1) == "EXISTS" && before(2) == "IF") return 2;
  return 0;
}

// Whether the words of a text are SQL: an upper-case keyword anywhere in it; or, in any case, a statement's first
// keyword as its first word with the keyword its statement needs after it ("select ... from", "update ... set",
// "pragma ..."), or for UPDATE a table of `known` right after it ("update chung_tu", its SET added later), so that an
// English sentence that starts with "Update" is no statement; or, for the continuation of a text built with "+"
// (`continues`), a clause's keyword in any case as its first word (" from chung_tu", " where ...").
bool reads_as_sql(const std::vector<std::string>& words, bool continues, const std::set<std::string>& known) {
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
  static const std::set<std::string> kClauses = {"FROM",  "JOIN",  "INTO",  "WHERE", "SET",   "VALUES",
                                                 "UNION", "ORDER", "GROUP", "LEFT",  "INNER", "CROSS",
                                                 "AND",   "OR",    "ON",    "USING", "LIMIT", "HAVING"};
  for (const std::string& w : words) {
    if (kKeywords.count(w)) return true;
  }
  size_t first = 0;
  while (first < words.size() && words[first] == "{}") ++first;
  if (first == words.size()) return false;
  const std::string head = upper(words[first]);
  if (continues && kClauses.count(head)) return true;
  const auto statement = kStatements.find(head);
  if (statement == kStatements.end()) return false;
  if (statement->second.empty()) return true;
  for (size_t i = first + 1; i < words.size(); ++i) {
    if (statement->second.count(upper(words[i]))) return true;
  }
  // "update chung_tu", "update or ignore main.chung_tu": its SET comes later.
  const size_t table = first + (first + 1 < words.size() && upper(words[first + 1]) == "OR" ? 3 : 1);
  if (head != "UPDATE" || table >= words.size()) return false;
  const std::string name = lower(words[table]);
  return known.count(name.substr(name.rfind('.') + 1)) > 0;
}

// What the statement does with the name at `at`, from the keywords just before it.
Access access_at(const std::vector<std::string>& words, size_t at) {
  auto before = [&](size_t back) { return keyword_before(words, at, back); };
  if (upper(words[at]) == "IF") return Access::Read;  // of CREATE TABLE IF NOT EXISTS
  const size_t back = 1 + skipped_before(words, at);
  if (before(back) == "TABLE") {
    const std::string kind = before(back + 1);
    const bool creates = kind == "CREATE" ||
                         ((kind == "VIRTUAL" || kind == "TEMP" || kind == "TEMPORARY") && before(back + 2) == "CREATE");
    return creates ? Access::Create : Access::Write;
  }
  if (before(back) == "FROM" && before(back + 1) == "DELETE") return Access::Delete;
  if (before(back) == "INTO" || before(back) == "UPDATE") return Access::Write;
  return Access::Read;
}

// Whether the word at `at` stands where a statement names a table: after FROM, JOIN, INTO, UPDATE (with a conflict
// clause) or TABLE (with IF [NOT] EXISTS), or as the argument of a pragma about a table.
bool table_position(const std::vector<std::string>& words, size_t at) {
  static const std::set<std::string> kBefore = {"FROM",
                                                "JOIN",
                                                "INTO",
                                                "UPDATE",
                                                "TABLE",
                                                "TABLE_INFO",
                                                "TABLE_XINFO",
                                                "INDEX_LIST",
                                                "FOREIGN_KEY_LIST",
                                                "PRAGMA_TABLE_INFO",
                                                "PRAGMA_TABLE_XINFO",
                                                "PRAGMA_INDEX_LIST"};
  return kBefore.count(keyword_before(words, at, 1 + skipped_before(words, at))) > 0;
}

// The folder under src/ that holds `path` ("src/books/x.cpp" → "books"); empty outside src/.
std::string folder_of(const std::string& path) {
  if (path.rfind("src/", 0) != 0) return "";
  const size_t slash = path.find('/', 4);
  return slash == std::string::npos ? "" : path.substr(4, slash - 4);
}

// Whether `path` holds code: every file under src/ but the build's CMakeLists.txt and data lists (.txt), whatever
// its name ends in (.h, .cpp, .inc, a configured .cpp.in, ...).
bool is_code(const std::string& path) { return !path.ends_with("/CMakeLists.txt") && !path.ends_with(".txt"); }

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

// A C++ text without its comments (each a space), its string literals kept in quotes on one line, the line breaks
// kept: what an #include line names, read as the compiler reads it.
std::string code_with_literals(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  scan_cpp(
      source, [&](char c) { out += c; },
      [&](const std::string& text, int) {
        out += '"';
        for (char c : text) out += c == '\n' ? ' ' : c;
        out += '"';
      });
  return out;
}

}  // namespace

Result<SourceTree> read_source_tree(const std::filesystem::path& root) {
  SourceTree tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root / "src", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return Err::failed("cannot read " + it->path().string());
    tree[std::filesystem::relative(it->path(), root).generic_string()] = text.str();
  }
  if (ec) return Err::failed("cannot list " + (root / "src").string() + ": " + ec.message());
  return tree;
}

std::vector<TableUse> sql_table_uses(std::string_view source, const std::set<std::string>& known) {
  // The texts of statements: a literal, with what "+" joins to it in the same statement, each value joined standing
  // as a placeholder ("SELECT * FROM " + table: "SELECT * FROM {}").
  struct Statement {
    std::vector<std::string> words;
    std::vector<int> lines;
    bool continues = false;  // it starts after a "+" or "+=" of a text begun elsewhere
    bool open = false;       // a value is joined to its end: the next literal of the statement goes on with it
  };
  std::vector<Statement> statements;
  for (const Literal& literal : string_literals(source)) {
    if (!(literal.after_plus && literal.same_statement && !statements.empty() && statements.back().open)) {
      statements.push_back({});
      statements.back().continues = literal.after_plus;
    }
    Statement& statement = statements.back();
    for (std::string& word : words_of(literal.text)) {
      statement.words.push_back(std::move(word));
      statement.lines.push_back(literal.line);
    }
    statement.open = literal.before_plus;
    if (literal.before_plus) {
      // A value joined right after "(" is a subquery or a list ("FROM (" + kRows + ")"), not a table's name.
      const size_t last = literal.text.find_last_not_of(" \t\n");
      const bool in_parentheses = last != std::string::npos && literal.text[last] == '(';
      statement.words.emplace_back(in_parentheses ? "(...)" : "{}");
      statement.lines.push_back(literal.line);
    }
  }
  std::vector<TableUse> uses;
  for (const Statement& statement : statements) {
    const std::vector<std::string>& words = statement.words;
    if (!reads_as_sql(words, statement.continues, known)) continue;
    for (size_t i = 0; i < words.size(); ++i) {
      const Access access = access_at(words, i);
      const int line = statement.lines[i];
      if (words[i] == "{}") {
        if (table_position(words, i)) uses.push_back({std::string(kFormattedTable), access, line});
        continue;
      }
      const std::string name = lower(words[i]);
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos) {
        if (access == Access::Create || known.count(name)) uses.push_back({name, access, line});
        continue;
      }
      // A table of a schema ("main.chung_tu"), or a column of a table ("chung_tu.id").
      const std::string last = name.substr(dot + 1);
      const std::string first = name.substr(0, name.find('.'));
      if (access == Access::Create || known.count(last)) {
        uses.push_back({last, access, line});
      } else if (known.count(first)) {
        uses.push_back({first, Access::Read, line});
      }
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
    auto fail = [&](const std::string& why) {
      return Err::failed(fmt::format("table owners, line {}: {}", line_number, why));
    };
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
    if (folder.empty() || !is_code(path)) continue;
    for (const TableUse& use : sql_table_uses(text, known)) {
      if (use.table == kFormattedTable) {
        if (folder == kSchemaFolder) continue;
        problems.push_back(fmt::format(
            "{}:{}: {} a table whose name the SQL's text does not hold (a {{}} or %s placeholder, or a value joined "
            "with +): write the table's name in the SQL, so that its owner can be checked",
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

Result<ModuleLinks> parse_module_links(std::string_view text) {
  ModuleLinks links;
  int line_number = 0;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    ++line_number;
    const std::string_view line = trim(raw);
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string folder(line.substr(0, space));
    if (folder.empty() || folder.find(';') != std::string::npos)
      return Err::failed(fmt::format("module links, line {}: a folder is needed first", line_number));
    std::set<std::string>& linked = links[folder];
    if (space == std::string_view::npos) continue;
    std::istringstream items{std::string(trim(line.substr(space + 1)))};
    for (std::string item; std::getline(items, item, ';');) {
      if (!item.empty()) linked.insert(item);
    }
  }
  return links;
}

std::vector<std::string> check_module_links(const SourceTree& tree, const ModuleLinks& links) {
  static const std::regex kInclude(R"re(^\s*#\s*include\b\s*(.*))re");
  static const std::regex kPath(R"re(^([<"])([^>"]+)[>"])re");
  std::vector<std::string> problems;
  for (const auto& [path, text] : tree) {
    const std::string folder = folder_of(path);
    if (folder.empty() || !is_code(path)) continue;
    if (!tree.count("src/" + folder + "/CMakeLists.txt")) continue;
    const auto linked = links.find(folder);
    std::istringstream lines(code_with_literals(text));
    int line_number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++line_number;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string operand = m[1].str();
      std::smatch p;
      if (!std::regex_search(operand, p, kPath)) {
        problems.push_back(
            fmt::format("{}:{}: includes \"{}\", a name the rule cannot follow: include a header by its "
                        "path, in quotes or angle brackets",
                        path, line_number, std::string(trim(operand))));
        continue;
      }
      const std::string other = folder_of(included_path(path, p[2].str(), p[1].str() == "<"));
      if (other.empty() || other == folder || !tree.count("src/" + other + "/CMakeLists.txt")) continue;
      if (linked != links.end() && linked->second.count("sokara_" + other)) continue;
      problems.push_back(fmt::format("{}:{}: includes \"{}\", but no target of src/{}/ is linked to sokara_{}", path,
                                     line_number, p[2].str(), folder, other));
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
