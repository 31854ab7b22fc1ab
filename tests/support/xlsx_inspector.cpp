/*
 * Reads an .xlsx file back into plain structures so that tests can check its cells, styles,
 * widths, merges and frozen panes. read_xlsx takes the parts out of the zip with xlsx_part and
 * parses them with libxml2: the workbook gives the sheet names, its relationships give each
 * sheet's part, and the shared strings and styles are read before the sheets because cells refer
 * to both by index. The results own their strings and numbers, so no XML node outlives its
 * document. An absent optional part reads as empty, while an unreadable workbook part sets the
 * book's error.
 */
#include "support/xlsx_inspector.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace sokara::testing {

namespace {

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Null when the text is empty or not well-formed, which is how callers notice a missing part.
// XML_PARSE_NONET keeps the parser from fetching anything over the network.
Doc parse_xml(const std::string& text) {
  return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET), &xmlFreeDoc);
}

// libxml2 keeps a namespace prefix apart from `name`, so <x:row> matches "row" just as <row> does.
bool is(const xmlNode* node, const char* local) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}

// Direct children only, in document order. A null node gives an empty list, so calls can be
// nested, as in children(child(root, "cols"), "col"), without checking that the outer element
// exists.
std::vector<const xmlNode*> children(const xmlNode* node, const char* local) {
  std::vector<const xmlNode*> out;
  if (!node) return out;
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (is(c, local)) out.push_back(c);
  }
  return out;
}

const xmlNode* child(const xmlNode* node, const char* local) {
  auto all = children(node, local);
  return all.empty() ? nullptr : all.front();
}

// Nothing when the attribute or the node is absent, "" when the attribute is there but empty. The
// name is compared without its prefix, so "id" finds r:id.
std::optional<std::string> attr(const xmlNode* node, const char* name) {
  if (!node) return std::nullopt;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    // libxml2 returns a newly allocated string that the caller frees, hence the copy into `out`
    // first.
    xmlFree(value);
    return out;
  }
  return std::nullopt;
}

std::string text_of(const xmlNode* node) {
  if (!node) return {};
  xmlChar* value = xmlNodeGetContent(node);
  std::string out = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return out;
}

// The text of a shared or inline string item: its <t>, or its runs' <t> joined.
std::string string_item(const xmlNode* si) {
  if (const xmlNode* t = child(si, "t")) return text_of(t);
  std::string out;
  // Joining the runs' own <t> leaves out phonetic hints (<rPh>), which the item's whole content
  // would include.
  for (const xmlNode* r : children(si, "r")) out += text_of(child(r, "t"));
  return out;
}

// NaN when the text does not start with a number. from_chars ignores the locale, so "1.5" reads
// the same on every machine.
double to_double(const std::string& text) {
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// "FFF5F7FA" -> "F5F7FA".
std::string rgb(const xmlNode* color) {
  auto value = attr(color, "rgb");
  if (!value) return {};
  // Eight digits are alpha followed by RGB, and the alpha is dropped. A colour given by theme or
  // index has no rgb attribute and comes back empty.
  return value->size() == 8 ? value->substr(2) : *value;
}

// The workbook's own formats come first, then the few built-in ids listed here. An id in neither
// stays visible in a failed comparison: 9 gives "builtin:9".
std::string number_format_of(int id, const std::map<int, std::string>& custom) {
  if (auto it = custom.find(id); it != custom.end()) return it->second;
  static const std::map<int, std::string> builtin = {{0, ""},      {1, "0"},        {2, "0.00"},
                                                     {3, "#,##0"}, {4, "#,##0.00"}, {14, "mm-dd-yy"}};
  auto it = builtin.find(id);
  return it == builtin.end() ? "builtin:" + std::to_string(id) : it->second;
}

// One entry for each <xf> of cellXfs, in file order, because a cell's "s" attribute is an index
// into that list. Each entry in turn points by index into the fonts, fills and borders; an index
// past the end leaves those fields at their defaults.
std::vector<XlsxStyle> read_styles(const std::string& xml) {
  std::vector<XlsxStyle> styles;
  Doc doc = parse_xml(xml);
  if (!doc) return styles;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  std::map<int, std::string> formats;
  for (const xmlNode* f : children(child(root, "numFmts"), "numFmt")) {
    formats[std::stoi(attr(f, "numFmtId").value_or("0"))] = attr(f, "formatCode").value_or("");
  }
  std::vector<const xmlNode*> fonts = children(child(root, "fonts"), "font");
  std::vector<const xmlNode*> fills = children(child(root, "fills"), "fill");
  std::vector<const xmlNode*> borders = children(child(root, "borders"), "border");
  for (const xmlNode* xf : children(child(root, "cellXfs"), "xf")) {
    XlsxStyle s;
    s.number_format = number_format_of(std::stoi(attr(xf, "numFmtId").value_or("0")), formats);
    const std::size_t font = std::stoul(attr(xf, "fontId").value_or("0"));
    if (font < fonts.size()) {
      const xmlNode* f = fonts[font];
      s.bold = child(f, "b") != nullptr;
      s.italic = child(f, "i") != nullptr;
      if (auto sz = attr(child(f, "sz"), "val")) s.font_size = to_double(*sz);
      s.font_color = rgb(child(f, "color"));
    }
    const std::size_t fill = std::stoul(attr(xf, "fillId").value_or("0"));
    if (fill < fills.size()) {
      const xmlNode* pattern = child(fills[fill], "patternFill");
      // In a solid fill the visible colour is the pattern's foreground; other patterns are not
      // reported.
      if (attr(pattern, "patternType").value_or("") == "solid") s.fill = rgb(child(pattern, "fgColor"));
    }
    const std::size_t border = std::stoul(attr(xf, "borderId").value_or("0"));
    if (border < borders.size()) {
      bool all = true;
      for (const char* side : {"left", "right", "top", "bottom"}) {
        // True only if all four sides are thin: one missing or thicker side makes thin_border
        // false.
        all = all && attr(child(borders[border], side), "style").value_or("") == "thin";
      }
      s.thin_border = all;
    }
    if (const xmlNode* a = child(xf, "alignment")) {
      s.align = attr(a, "horizontal").value_or("");
      s.vertical = attr(a, "vertical").value_or("");
      s.wrap = attr(a, "wrapText").value_or("0") == "1";
    }
    styles.push_back(s);
  }
  return styles;
}

// Excel's character width of a stored column width: whole pixels of a 7-pixel digit with 5 pixels of padding.
double width_in_chars(double stored) {
  // Stored 10.7109375: (2742 + 18) / 256 * 7 = 75.47, cut to 75 pixels, and (75 - 5) / 7 = 10
  // characters. Up to 12 pixels the width is a share of one character; at 12 both formulas give 1.
  const double pixels = std::trunc((256 * stored + std::trunc(128.0 / 7)) / 256 * 7);
  return pixels <= 12 ? pixels / 12 : (pixels - 5) / 7;
}

std::string column_letters(std::uint32_t col) {  // 1-based
  std::string letters;
  // Letters run from 1 to 26 with no zero digit, hence the n - 1. For 28: 27 % 26 = 1 gives B,
  // then n = 27 / 26 = 1 gives A in front, so "AB". For 26: 25 gives Z and n becomes 0.
  for (std::uint32_t n = col; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

std::uint32_t column_number(const std::string& ref) {  // "AB12" -> 28
  std::uint32_t col = 0;
  for (char c : ref) {
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  return col;
}

std::uint32_t row_number(const std::string& ref) {
  std::size_t i = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') ++i;
  return static_cast<std::uint32_t>(std::stoul(ref.substr(i)));
}

XlsxSheet read_sheet(const std::string& name, const std::string& xml, const std::vector<std::string>& shared,
                     const std::vector<XlsxStyle>& styles) {
  XlsxSheet sheet;
  sheet.name = name;
  Doc doc = parse_xml(xml);
  if (!doc) return sheet;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // An index outside the list gives a default style, as when the styles part is missing.
  auto style_of = [&](int index) { return index >= 0 && index < int(styles.size()) ? styles[index] : XlsxStyle{}; };
  for (const xmlNode* view : children(child(root, "sheetViews"), "sheetView")) {
    const xmlNode* pane = child(view, "pane");
    if (pane && attr(pane, "state").value_or("") == "frozen") {
      // For frozen panes the split values count rows and columns; for panes that are merely split
      // they are distances, so only "frozen" is read.
      sheet.frozen_rows = static_cast<std::uint32_t>(to_double(attr(pane, "ySplit").value_or("0")));
      sheet.frozen_cols = static_cast<std::uint32_t>(to_double(attr(pane, "xSplit").value_or("0")));
    }
  }
  for (const xmlNode* col : children(child(root, "cols"), "col")) {
    const auto min = std::stoul(attr(col, "min").value_or("1"));
    const auto max = std::stoul(attr(col, "max").value_or("1"));
    const double width = width_in_chars(to_double(attr(col, "width").value_or("0")));
    // One <col> can cover a range, which is spread into one entry per column; 16384 is the number
    // of columns Excel allows.
    for (auto c = min; c <= max && c <= 16384; ++c) sheet.widths[column_letters(static_cast<std::uint32_t>(c))] = width;
  }
  for (const xmlNode* row : children(child(root, "sheetData"), "row")) {
    const auto r = static_cast<std::uint32_t>(std::stoul(attr(row, "r").value_or("0")));
    XlsxRow info;
    if (attr(row, "customHeight").value_or("0") == "1") info.height = to_double(attr(row, "ht").value_or("0"));
    if (attr(row, "customFormat").value_or("0") == "1") info.style = style_of(std::stoi(attr(row, "s").value_or("0")));
    // Only rows with a height or style of their own get an entry; the cells are read either way.
    if (info.height || info.style) sheet.rows[r] = info;
    for (const xmlNode* c : children(row, "c")) {
      XlsxCell cell;
      cell.style_index = std::stoi(attr(c, "s").value_or("0"));
      cell.style = style_of(cell.style_index);
      const std::string type = attr(c, "t").value_or("n");
      const xmlNode* v = child(c, "v");
      // The type decides where the text is: "s" holds an index into the shared strings,
      // "inlineStr" keeps it in <is>, and "str" is a formula's text result in <v>. Other cells
      // with a value are read as numbers, and a cell without one keeps the default kind with its
      // style.
      if (type == "s" && v) {
        cell.kind = XlsxCell::Kind::Text;
        const std::size_t i = std::stoul(text_of(v));
        cell.text = i < shared.size() ? shared[i] : "<bad shared string>";
      } else if (type == "inlineStr") {
        cell.kind = XlsxCell::Kind::Text;
        cell.text = string_item(child(c, "is"));
      } else if (type == "str") {
        cell.kind = XlsxCell::Kind::Text;
        cell.text = text_of(v);
      } else if (v) {
        cell.kind = XlsxCell::Kind::Number;
        cell.number = to_double(text_of(v));
      }
      sheet.cells[attr(c, "r").value_or("")] = cell;
    }
  }
  for (const xmlNode* m : children(child(root, "mergeCells"), "mergeCell")) {
    sheet.merges.push_back(attr(m, "ref").value_or(""));
  }
  return sheet;
}

}  // namespace

// Properties in a fixed order with the plain ones left out, size 11 among them, so one string
// compares a whole style: bold with a fill and wrapping gives "bold fill=F5F7FA wrap".
std::string XlsxStyle::describe() const {
  std::vector<std::string> parts;
  if (bold) parts.push_back("bold");
  if (italic) parts.push_back("italic");
  if (font_size != 11) parts.push_back(fmt::format("size={}", font_size));
  if (!font_color.empty()) parts.push_back("color=" + font_color);
  if (!fill.empty()) parts.push_back("fill=" + fill);
  if (thin_border) parts.push_back("border");
  if (!align.empty()) parts.push_back("align=" + align);
  if (!vertical.empty()) parts.push_back("vertical=" + vertical);
  if (wrap) parts.push_back("wrap");
  if (!number_format.empty()) parts.push_back("format=" + number_format);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// Points into this sheet's own cells, so it must not be kept longer than the sheet; null when the
// file has no such cell.
const XlsxCell* XlsxSheet::cell(const std::string& ref) const {
  auto it = cells.find(ref);
  return it == cells.end() ? nullptr : &it->second;
}

std::string XlsxSheet::text(const std::string& ref) const {
  const XlsxCell* c = cell(ref);
  if (!c) return {};
  // A number is marked as one, such as "<number 1.5>", so that a test expecting text does not pass
  // on a numeric cell.
  if (c->kind == XlsxCell::Kind::Number) return fmt::format("<number {}>", c->number);
  return c->text;
}

double XlsxSheet::number(const std::string& ref) const {
  const XlsxCell* c = cell(ref);
  // NaN equals nothing, itself included, so an equality check on a missing or text cell fails.
  return c && c->kind == XlsxCell::Kind::Number ? c->number : std::numeric_limits<double>::quiet_NaN();
}

std::uint32_t XlsxSheet::last_row() const {
  std::uint32_t last = 0;
  // Every address is looked at because text order is not row order: "A10" sorts before "A2". Cells
  // that carry only a style count too.
  for (const auto& [ref, c] : cells) last = std::max(last, row_number(ref));
  return last;
}

std::vector<std::string> XlsxSheet::row_texts(std::uint32_t row) const {
  // The widest column of the whole sheet sets the length, so all rows give equally long lists.
  // With D as the last column, a row holding only B gives four entries, three of them empty.
  std::uint32_t last_col = 0;
  for (const auto& [ref, c] : cells) last_col = std::max(last_col, column_number(ref));
  std::vector<std::string> out;
  for (std::uint32_t col = 1; col <= last_col; ++col) {
    const XlsxCell* c = cell(column_letters(col) + std::to_string(row));
    if (!c || c->kind == XlsxCell::Kind::Blank) {
      out.emplace_back();
    } else if (c->kind == XlsxCell::Kind::Text) {
      out.push_back(c->text);
    } else {
      out.push_back(fmt::format("{}", c->number));
    }
  }
  return out;
}

const XlsxSheet& XlsxBook::sheet(const std::string& name) const {
  // ADD_FAILURE does not stop the test, so the caller still needs a sheet to refer to; the static
  // empty one outlives the call.
  static const XlsxSheet none;
  auto it = sheets.find(name);
  if (it == sheets.end()) {
    ADD_FAILURE() << "no sheet " << name << (error.empty() ? "" : " (" + error + ")");
    return none;
  }
  return it->second;
}

// Empty when the archive cannot be opened, the part is absent or reading fails; callers cannot
// tell these apart.
std::string xlsx_part(const std::filesystem::path& path, const std::string& part) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string out;
  zip_stat_t st;
  if (zip_stat(archive, part.c_str(), 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(archive, part.c_str(), 0)) {
      out.resize(st.size);
      const zip_int64_t n = zip_fread(f, out.data(), st.size);
      // Cut to the bytes really read, or to nothing when zip_fread reports an error with -1.
      out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
      zip_fclose(f);
    }
  }
  zip_close(archive);
  return out;
}

std::map<std::string, std::string> xlsx_parts_but_the_time(const std::filesystem::path& path) {
  std::map<std::string, std::string> parts;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  // A pseudo-part carries the error code, so comparing with a good file's parts shows why opening
  // failed.
  if (!archive) return {{"<cannot open>", std::to_string(error)}};
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* part = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!part || zip_fread(part, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(st.size))
      bytes = "<unreadable>";
    if (part) zip_fclose(part);
    // docProps/core.xml holds the creation and modification times, which differ between two
    // otherwise equal files. The name belongs to the archive and is copied into the key before
    // zip_discard.
    if (std::string(st.name) != "docProps/core.xml") parts[st.name] = std::move(bytes);
  }
  zip_discard(archive);
  return parts;
}

XlsxBook read_xlsx(const std::filesystem::path& path) {
  XlsxBook book;
  const std::string workbook_xml = xlsx_part(path, "xl/workbook.xml");
  Doc workbook = parse_xml(workbook_xml);
  if (!workbook) {
    book.error = "no readable xl/workbook.xml in " + path.string();
    return book;
  }
  std::map<std::string, std::string> targets;
  if (Doc rels = parse_xml(xlsx_part(path, "xl/_rels/workbook.xml.rels"))) {
    for (const xmlNode* r : children(xmlDocGetRootElement(rels.get()), "Relationship")) {
      targets[attr(r, "Id").value_or("")] = attr(r, "Target").value_or("");
    }
  }
  std::vector<std::string> shared;
  if (Doc sst = parse_xml(xlsx_part(path, "xl/sharedStrings.xml"))) {
    for (const xmlNode* si : children(xmlDocGetRootElement(sst.get()), "si")) shared.push_back(string_item(si));
  }
  const std::vector<XlsxStyle> styles = read_styles(xlsx_part(path, "xl/styles.xml"));
  for (const xmlNode* s : children(child(xmlDocGetRootElement(workbook.get()), "sheets"), "sheet")) {
    const std::string name = attr(s, "name").value_or("");
    // Finds r:id, the key into the relationships. An unknown id gives an empty target, hence a
    // part that does not exist and a sheet with nothing but its name.
    const std::string target = targets[attr(s, "id").value_or("")];
    // A target is absolute or relative to xl/: "/xl/worksheets/sheet1.xml" and
    // "worksheets/sheet1.xml" both become "xl/worksheets/sheet1.xml", as zip entries have no
    // leading slash.
    const std::string part = target.starts_with("/") ? target.substr(1) : "xl/" + target;
    book.sheet_names.push_back(name);
    book.sheets[name] = read_sheet(name, xlsx_part(path, part), shared, styles);
  }
  return book;
}

}  // namespace sokara::testing
