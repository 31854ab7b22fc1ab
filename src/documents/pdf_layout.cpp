#include "documents/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/unicode.h"

namespace sokara::documents {

namespace {

// A gap wider than this share of the words' height separates columns; ordinary word spaces are a quarter of it.
constexpr double kColumnGap = 0.8;
// A gap narrower than this share is no space at all (a word split by a change of font).
constexpr double kNoSpace = 0.1;

struct Segment {
  double x0, x1;
  std::string text;
  double center() const { return (x0 + x1) / 2; }
};

struct Line {
  double top, bottom;
  std::vector<WordBox> words;
  std::vector<Segment> segments;
  double height() const { return bottom - top; }
};

double height(const WordBox& w) { return w.y1 - w.y0; }
double center_y(const WordBox& w) { return (w.y0 + w.y1) / 2; }

std::vector<Line> group_lines(std::vector<WordBox> words) {
  std::stable_sort(words.begin(), words.end(),
                   [](const WordBox& a, const WordBox& b) { return center_y(a) < center_y(b); });
  std::vector<Line> lines;
  for (WordBox& w : words) {
    if (!lines.empty()) {
      Line& line = lines.back();
      const double line_center = (line.top + line.bottom) / 2;
      if (std::abs(center_y(w) - line_center) <= 0.5 * std::min(height(w), line.height())) {
        line.words.push_back(std::move(w));
        continue;
      }
    }
    Line line{w.y0, w.y1, {}, {}};
    line.words.push_back(std::move(w));
    lines.push_back(std::move(line));
  }
  for (Line& line : lines) {
    std::stable_sort(line.words.begin(), line.words.end(),
                     [](const WordBox& a, const WordBox& b) { return a.x0 < b.x0; });
    for (const WordBox& w : line.words) {
      line.top = std::min(line.top, w.y0);
      line.bottom = std::max(line.bottom, w.y1);
      if (!line.segments.empty()) {
        Segment& last = line.segments.back();
        const double gap = w.x0 - last.x1;
        const double h = std::max(height(w), line.height());
        if (gap <= kColumnGap * h) {
          if (gap > kNoSpace * h) last.text += ' ';
          last.text += w.text;
          last.x1 = std::max(last.x1, w.x1);
          continue;
        }
      }
      line.segments.push_back({w.x0, w.x1, w.text});
    }
  }
  return lines;
}

std::string table_row(const std::vector<std::string>& cells) {
  std::string out = "|";
  for (const std::string& cell : cells) {
    out += ' ';
    out += cell;
    out += " |";
  }
  return out;
}

std::vector<std::string> segment_texts(const Line& line) {
  std::vector<std::string> cells;
  for (const Segment& s : line.segments) cells.push_back(s.text);
  return cells;
}

// Columns of a table: the x-ranges covered by its cells, overlapping ranges merged.
std::vector<std::pair<double, double>> column_grid(const std::vector<const Line*>& rows) {
  std::vector<std::pair<double, double>> spans;
  for (const Line* row : rows) {
    for (const Segment& s : row->segments) spans.emplace_back(s.x0, s.x1);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<double, double>> columns;
  for (const auto& span : spans) {
    if (!columns.empty() && span.first <= columns.back().second) {
      columns.back().second = std::max(columns.back().second, span.second);
    } else {
      columns.push_back(span);
    }
  }
  return columns;
}

std::optional<std::size_t> column_of(const std::vector<std::pair<double, double>>& columns, double x) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (x >= columns[i].first && x <= columns[i].second) return i;
  }
  return std::nullopt;
}

// Adds a line's segments to `cells` by column; false (and `cells` untouched) when one does not lie within a column.
bool place(const Line& line, const std::vector<std::pair<double, double>>& columns, std::vector<std::string>& cells) {
  std::vector<std::string> placed = cells;
  for (const Segment& s : line.segments) {
    auto column = column_of(columns, s.center());
    const double slack = 0.5 * line.height();
    if (!column || s.x0 < columns[*column].first - slack || s.x1 > columns[*column].second + slack) return false;
    std::string& cell = placed[*column];
    if (!cell.empty()) cell += ' ';
    cell += s.text;
  }
  cells = std::move(placed);
  return true;
}

// Renders the table of lines [begin, end) and returns where it stopped: rows of three cells or more, and the lines
// just below a row that only continue its cells.
std::size_t render_table(const std::vector<Line>& lines, std::size_t begin, std::vector<std::string>& out) {
  std::vector<const Line*> rows;
  std::size_t end = begin;
  while (end < lines.size() && lines[end].segments.size() >= 3) rows.push_back(&lines[end++]);
  // Continuation lines may sit between rows: look past them for further rows.
  std::vector<std::pair<double, double>> columns = column_grid(rows);
  auto continues = [&](std::size_t i) {
    const Line& above = lines[i - 1];
    const Line& line = lines[i];
    if (line.segments.size() >= 3 || line.top - above.bottom > kColumnGap * line.height()) return false;
    std::vector<std::string> scratch(columns.size());
    return place(line, columns, scratch);
  };
  for (;;) {
    std::size_t next = end;
    while (next < lines.size() && continues(next)) ++next;
    if (next == end || next >= lines.size() || lines[next].segments.size() < 3) {
      end = next;
      break;
    }
    // Rows follow the continuation lines: the table goes on.
    while (next < lines.size() && lines[next].segments.size() >= 3) rows.push_back(&lines[next++]);
    columns = column_grid(rows);
    end = next;
  }
  if (columns.size() < 3) {
    // No common columns: each line keeps its own cells.
    for (std::size_t i = begin; i < end; ++i) {
      out.push_back(lines[i].segments.size() >= 2 ? table_row(segment_texts(lines[i])) : lines[i].segments[0].text);
    }
    return end;
  }
  std::vector<std::vector<std::string>> table;
  for (std::size_t i = begin; i < end; ++i) {
    const bool row = lines[i].segments.size() >= 3;
    if (row || table.empty()) table.emplace_back(columns.size());
    if (!place(lines[i], columns, table.back())) table.back().back() += ' ' + lines[i].segments.back().text;
  }
  const bool goods = to_lower_full(table.front().front()).starts_with("stt");
  for (auto& cells : table) {
    if (goods && cells.size() >= 2) cells.insert(cells.begin() + 2, std::string());
    out.push_back(table_row(cells));
  }
  return end;
}

}  // namespace

std::string layout_page_text(std::vector<WordBox> words) {
  std::erase_if(words, [](const WordBox& w) { return w.text.empty(); });
  const std::vector<Line> lines = group_lines(std::move(words));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size();) {
    const Line& line = lines[i];
    if (line.segments.size() >= 3) {
      i = render_table(lines, i, out);
      continue;
    }
    out.push_back(line.segments.size() == 2 ? table_row(segment_texts(line)) : line.segments[0].text);
    ++i;
  }
  std::string text;
  for (const std::string& l : out) {
    if (!text.empty()) text += '\n';
    text += l;
  }
  return text;
}

}  // namespace sokara::documents
