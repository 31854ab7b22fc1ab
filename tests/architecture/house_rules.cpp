#include "architecture/house_rules.h"

#include <fmt/format.h>

#include <cctype>
#include <fstream>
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

// The words of an SQL text: names and keywords, in order.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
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

bool reads_as_sql(const std::vector<std::string>& words) {
  static const std::set<std::string> kKeywords = {"SELECT", "INSERT",  "UPDATE", "DELETE", "CREATE", "ALTER",
                                                  "DROP",   "REPLACE", "FROM",   "JOIN",   "INTO",   "WITH"};
  for (const std::string& w : words) {
    if (kKeywords.count(w)) return true;
  }
  return false;
}

// What the statement does with the name at `at`, from the keywords just before it.
Access access_at(const std::vector<std::string>& words, size_t at) {
  auto before = [&](size_t back) -> std::string_view { return at >= back ? std::string_view(words[at - back]) : ""; };
  size_t back = 1;
  if (before(1) == "EXISTS" && before(2) == "NOT" && before(3) == "IF") back = 4;
  if (words[at] == "IF") return Access::Read;  // of CREATE TABLE IF NOT EXISTS
  if (before(back) == "TABLE") {
    const std::string_view kind = before(back + 1);
    const bool creates = kind == "CREATE" ||
                         ((kind == "VIRTUAL" || kind == "TEMP" || kind == "TEMPORARY") && before(back + 2) == "CREATE");
    return creates ? Access::Create : Access::Write;
  }
  if (before(1) == "FROM" && before(2) == "DELETE") return Access::Delete;
  if (before(1) == "INTO" || before(1) == "UPDATE") return Access::Write;
  return Access::Read;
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
      if (access == Access::Create || known.count(words[i])) uses.push_back({words[i], access, literal.line});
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
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"(([a-z_0-9]+)/[^"]+)")re");
  std::vector<std::string> problems;
  for (const auto& [path, text] : tree) {
    const std::string folder = folder_of(path);
    if (folder.empty() || !is_cpp(path)) continue;
    const auto cmake = tree.find("src/" + folder + "/CMakeLists.txt");
    if (cmake == tree.end()) continue;
    std::istringstream lines(text);
    int line_number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++line_number;
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string other = m[2];
      if (other == folder || !tree.count("src/" + other + "/CMakeLists.txt")) continue;
      const std::regex linked("\\bsokara_" + other + "\\b");
      if (std::regex_search(cmake->second, linked)) continue;
      problems.push_back(fmt::format("{}:{}: includes \"{}\", but src/{}/CMakeLists.txt does not link sokara_{}", path,
                                     line_number, m[1].str(), folder, other));
    }
  }
  return problems;
}

bool is_date_key(std::string_view key) { return key == "tuNgay" || key == "denNgay" || key.starts_with("ngay"); }

bool is_tax_code_argument_key(std::string_view key) {
  if (records::is_tax_code_key(key)) return true;
  if (!key.starts_with("mst")) return false;
  return key.size() == 3 || std::isupper(static_cast<unsigned char>(key[3])) || key[3] == '_';
}

std::vector<std::string> check_argument_types(const std::vector<CommandEntry>& table) {
  using records::Kind;
  std::vector<std::string> problems;
  for (const CommandEntry& decl : table) {
    for (const ArgShape& arg : decl.args) {
      const Kind kind = arg.type.kind;
      if (is_date_key(arg.key) && kind != Kind::Date && kind != Kind::DateText) {
        problems.push_back(fmt::format(
            "command {}: argument `{}` is a date but is not declared one (records::date(), or date_text() when the "
            "command reads the text itself)",
            decl.name, arg.key));
      }
      const bool tax_code =
          kind == Kind::TaxCode || (kind == Kind::List && arg.type.element && arg.type.element->kind == Kind::TaxCode);
      if (is_tax_code_argument_key(arg.key) && !tax_code) {
        problems.push_back(fmt::format(
            "command {}: argument `{}` is a tax code but is not declared one (records::tax_code(), or a list of them)",
            decl.name, arg.key));
      }
    }
  }
  return problems;
}

}  // namespace sokara::house_rules
