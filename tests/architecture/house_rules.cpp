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

// One string literal of a C++ text, joined with the literals that follow it with only space or comments between (as
// the compiler joins them): its text, where each joined piece starts in it and on which line, and what it stands in.
struct Literal {
  std::string text;
  std::vector<std::pair<size_t, int>> pieces;  // (offset in text, line of the source the piece starts on)
  bool include_path = false;                   // the name of an #include
  bool record_key = false;                     // the first argument of field(...): a record's JSON key

  // The line of the source that holds the character at `offset` of the text.
  int line_at(size_t offset) const {
    auto piece = pieces.begin();
    for (auto it = pieces.begin(); it != pieces.end() && it->first <= offset; ++it) piece = it;
    return piece->second + static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(piece->first),
                                                       text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
  }
};

// The string literals of `source`, in order.
std::vector<Literal> string_literals(std::string_view source) {
  static const std::regex kIncludeBefore(R"(^\s*#\s*include\s*$)");
  std::vector<Literal> out;
  bool joinable = false;  // only space and comments since the last literal ended
  std::string word;       // the word characters just read: a literal's prefix (u8, L, R) when one follows
  std::string line_code;  // the code of the line so far
  std::string recent;     // the last characters of code that are not space
  scan_cpp(
      source,
      [&](char c) {
        if (c == '\n') {
          line_code.clear();
        } else {
          line_code += c;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) {
          recent += c;
          if (recent.size() > 16) recent.erase(0, recent.size() - 16);
        }
        if (is_word_char(c)) {
          word += c;
          return;
        }
        if (!word.empty() || !std::isspace(static_cast<unsigned char>(c))) joinable = false;
        word.clear();
      },
      [&](std::string text, int line) {
        static const std::set<std::string> kPrefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
        std::string before = recent;
        if (!word.empty() && kPrefixes.count(word)) before.erase(before.size() - word.size());
        if (!word.empty() && !kPrefixes.count(word)) joinable = false;
        word.clear();
        if (!joinable || out.empty()) {
          Literal literal;
          literal.include_path = std::regex_match(line_code, kIncludeBefore);
          literal.record_key =
              before.ends_with("field(") && (before.size() == 6 || !is_word_char(before[before.size() - 7]));
          out.push_back(std::move(literal));
        }
        Literal& literal = out.back();
        literal.pieces.emplace_back(literal.text.size(), line);
        literal.text += text;
        joinable = true;
        line_code += "\"\"";
        recent += "\"\"";
      });
  return out;
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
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

std::vector<TableWord> table_words(std::string_view source, const std::set<std::string>& known) {
  static const std::regex kCreate(
      R"((?:^|[^\w])CREATE\s+(?:(?:VIRTUAL|TEMP|TEMPORARY)\s+)?TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:["`\[]?\w+["`\]]?\s*\.\s*)?["`\[]?(\w+))",
      std::regex::icase);
  std::vector<TableWord> words;
  for (const Literal& literal : string_literals(source)) {
    const std::string& text = literal.text;
    if (literal.include_path) continue;
    const bool one_word = !text.empty() && std::all_of(text.begin(), text.end(), is_word_char);
    // A record's JSON key ("but_toan", the lines of a voucher) is no SQL.
    if (literal.record_key && one_word) continue;
    std::set<size_t> created_at;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCreate); it != std::sregex_iterator(); ++it) {
      const size_t at = static_cast<size_t>(it->position(1));
      created_at.insert(at);
      const std::string name = lower((*it)[1].str());
      if (!known.count(name)) words.push_back({name, literal.line_at(at), true, false});
    }
    for (size_t i = 0; i < text.size();) {
      if (!is_word_char(text[i])) {
        ++i;
        continue;
      }
      const size_t start = i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      // A word of a longer name joined by "-" ("gdt-sessions", a folder's name) is no table's name.
      const bool hyphenated = (start > 0 && text[start - 1] == '-' && start > 1 && is_word_char(text[start - 2])) ||
                              (i + 1 < text.size() && text[i] == '-' && is_word_char(text[i + 1]));
      const std::string name = lower(std::string_view(text).substr(start, i - start));
      if (hyphenated || !known.count(name)) continue;
      words.push_back({name, literal.line_at(start), created_at.count(start) > 0, one_word});
    }
  }
  return words;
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
    TableOwner entry{parts[0], parts[1], {}};
    if (parts.size() > 2 && parts[2] != "value:")
      return fail("\"" + parts[2] +
                  "\" after the owner: only \"value:\" and the files where the table's name is a "
                  "stored value may follow; no folder is let into another's table");
    for (size_t i = 3; i < parts.size(); ++i) {
      if (!parts[i].starts_with("src/")) return fail("\"" + parts[i] + "\" is not a file under src/");
      entry.value_files.insert(parts[i]);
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
    const bool public_header = path.ends_with(".h") && !path.ends_with("_internal.h");
    for (const TableWord& word : table_words(text, known)) {
      const auto owner = owners.find(word.table);
      if (owner == owners.end()) {
        problems.push_back(
            fmt::format("{}:{}: creates {}, which src/db/table_owners.txt does not list", path, word.line, word.table));
        continue;
      }
      if (word.created) created.insert(word.table);
      if (folder == kSchemaFolder) continue;
      if (folder != owner->second.owner) {
        if (word.alone && owner->second.value_files.count(path)) continue;
        problems.push_back(fmt::format("{}:{}: names {}, owned by {}: call a function of src/{}/ instead", path,
                                       word.line, word.table, owner->second.owner, owner->second.owner));
      } else if (public_header) {
        problems.push_back(
            fmt::format("{}:{}: names {} in a header, where other folders could run its SQL: keep "
                        "the SQL in a .cpp file behind a function of the header",
                        path, word.line, word.table));
      }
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
