#include "documents/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "documents/total_rows.h"

namespace sokara::documents {

namespace {

// A gap wider than this share of the words' height separates columns; ordinary word spaces are a quarter of it.
constexpr double kColumnGap = 0.8;
// Inside a table, cells stand closer: a gap wider than this share of the height already parts two cells.
constexpr double kCellGap = 0.35;
// A gap narrower than this share is no space at all (a word split by a change of font).
constexpr double kNoSpace = 0.1;
// Lines of one wrapped cell touch or overlap; a gap wider than this share of the height parts two table rows.
constexpr double kRowGap = 0.15;

struct Segment {
  double x0, x1;
  std::string text;
  double center() const { return (x0 + x1) / 2; }
};

struct Line {
  double top, bottom;
  std::vector<WordBox> words;
  std::vector<Segment> segments;  // parted at kColumnGap
  std::vector<Segment> cells;     // parted at kCellGap, for table rows
  double height() const { return bottom - top; }
};

double height(const WordBox& w) { return w.y1 - w.y0; }
double center_y(const WordBox& w) { return (w.y0 + w.y1) / 2; }

// The line's words joined into runs, a new run wherever the gap is wider than `share` of the words' height.
std::vector<Segment> runs(const std::vector<WordBox>& words, double share) {
  std::vector<Segment> out;
  const WordBox* previous = nullptr;
  for (const WordBox& w : words) {
    if (previous) {
      Segment& last = out.back();
      const double gap = w.x0 - last.x1;
      const double h = std::max(height(w), height(*previous));
      if (gap <= share * h) {
        if (gap > kNoSpace * h) last.text += ' ';
        last.text += w.text;
        last.x1 = std::max(last.x1, w.x1);
        previous = &w;
        continue;
      }
    }
    out.push_back({w.x0, w.x1, w.text});
    previous = &w;
  }
  return out;
}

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
    Line line{w.y0, w.y1, {}, {}, {}};
    line.words.push_back(std::move(w));
    lines.push_back(std::move(line));
  }
  for (Line& line : lines) {
    std::stable_sort(line.words.begin(), line.words.end(),
                     [](const WordBox& a, const WordBox& b) { return a.x0 < b.x0; });
    for (const WordBox& w : line.words) {
      line.top = std::min(line.top, w.y0);
      line.bottom = std::max(line.bottom, w.y1);
    }
    line.segments = runs(line.words, kColumnGap);
    line.cells = runs(line.words, kCellGap);
  }
  return lines;
}

// The typical height of a line's words (its tallest word: a line's box may span several printed lines).
double word_height(const Line& line) {
  double h = 0;
  for (const WordBox& w : line.words) h = std::max(h, height(w));
  return h;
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

using Columns = std::vector<std::pair<double, double>>;

// Whether a cell of line `at` holds what other lines print as two cells apart: narrow columns whose titles stand
// closer than a word space ("Đơn vị" beside "Số" over "Cái" and "10"). Two other lines must show the gap.
bool fuses_columns(const Segment& cell, const std::vector<Line>& lines, std::size_t at, std::size_t begin,
                   std::size_t end, const std::vector<std::size_t>& spanning) {
  std::size_t showing = 0;
  for (std::size_t i = begin; i < end && showing < 2; ++i) {
    if (i == at || std::find(spanning.begin(), spanning.end(), i) != spanning.end()) continue;
    const Segment* previous = nullptr;
    for (const Segment& s : lines[i].cells) {
      if (s.x1 <= cell.x0 || s.x0 >= cell.x1) continue;
      if (previous && s.x0 > previous->x1) {
        ++showing;
        break;
      }
      previous = &s;
    }
  }
  return showing >= 2;
}

// Columns of a table: the x-ranges covered by the cells of its lines (but those of `spanning`, which cross columns,
// and cells that fuse two columns), overlapping ranges merged.
Columns column_grid(const std::vector<Line>& lines, std::size_t begin, std::size_t end,
                    const std::vector<std::size_t>& spanning = {}) {
  std::vector<std::pair<double, double>> spans;
  for (std::size_t i = begin; i < end; ++i) {
    if (std::find(spanning.begin(), spanning.end(), i) != spanning.end()) continue;
    for (const Segment& s : lines[i].cells) {
      if (!fuses_columns(s, lines, i, begin, end, spanning)) spans.emplace_back(s.x0, s.x1);
    }
  }
  std::sort(spans.begin(), spans.end());
  Columns columns;
  for (const auto& span : spans) {
    if (!columns.empty() && span.first <= columns.back().second) {
      columns.back().second = std::max(columns.back().second, span.second);
    } else {
      columns.push_back(span);
    }
  }
  return columns;
}

// The column a cell belongs to: the one holding its centre, else the nearest.
std::size_t column_of(const Columns& columns, double x) {
  std::size_t best = 0;
  double best_distance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (x >= columns[i].first && x <= columns[i].second) return i;
    const double distance = std::min(std::abs(x - columns[i].first), std::abs(x - columns[i].second));
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// Whether every cell of the line lies within one column of the grid, touching neither neighbour: the printed lines
// of a wrapped cell are as wide as each happens to break, so a later line may reach beyond the ones read so far,
// up to the next column's text (the outer columns up to the page's edges).
bool fits(const Line& line, const Columns& columns) {
  constexpr double kOpen = std::numeric_limits<double>::infinity();
  for (const Segment& s : line.cells) {
    bool inside = false;
    for (std::size_t i = 0; i < columns.size() && !inside; ++i) {
      const double left = i == 0 ? -kOpen : columns[i - 1].second;
      const double right = i + 1 == columns.size() ? kOpen : columns[i + 1].first;
      inside = s.x0 > left && s.x1 < right;
    }
    if (!inside) return false;
  }
  return true;
}

double gap_between(const Line& above, const Line& below) { return below.top - above.bottom; }

struct TableSpan {
  std::size_t begin, end;
  std::vector<std::size_t> spanning;  // lines whose text crosses the columns: a caption or a sum over several cells
  bool spans(std::size_t i) const { return std::find(spanning.begin(), spanning.end(), i) != spanning.end(); }
};

// How many lines below a line that crosses the columns the table may go on: a caption of two lines, or a sum and a
// caption, stand between its rows.
constexpr std::size_t kSpanningRun = 3;

// The lines of the table that has its first row of three cells or more at `first`: the lines just above it that
// belong to the same rows (a cell centred in its row starts below its taller neighbours), that row, and below it
// further rows and the lines that continue cells. A line whose text crosses the columns (a caption over the whole
// table, "Hàng hóa chịu thuế 10%", or a group's sum over several cells) is a row of the table when the table goes on
// below it; it does not change the columns. `floor` is the first line the table may take.
TableSpan table_lines(const std::vector<Line>& lines, std::size_t first, std::size_t floor) {
  std::size_t begin = first;
  while (begin > floor) {
    const Line& above = lines[begin - 1];
    if (gap_between(above, lines[begin]) > kRowGap * word_height(above)) break;
    if (!fits(above, column_grid(lines, begin, first + 1))) break;
    --begin;
  }
  TableSpan span{begin, first + 1, {}};
  const auto continues = [&](std::size_t i) {
    return lines[i].segments.size() >= 3 && fits(lines[i], column_grid(lines, begin, span.end, span.spanning));
  };
  while (span.end < lines.size()) {
    const Line& line = lines[span.end];
    if (line.segments.size() < 3) {
      if (gap_between(lines[span.end - 1], line) > kColumnGap * word_height(line)) break;
      if (!fits(line, column_grid(lines, begin, span.end, span.spanning))) {
        bool goes_on = false;
        for (std::size_t i = span.end + 1; i < lines.size() && i <= span.end + kSpanningRun && !goes_on; ++i) {
          if (gap_between(lines[i - 1], lines[i]) > kColumnGap * word_height(lines[i])) break;
          goes_on = continues(i);
        }
        if (!goes_on) break;
        span.spanning.push_back(span.end);
      }
    }
    ++span.end;
  }
  return span;
}

// One row of a table being read: its lines and what it holds in the first and the last column.
struct Band {
  std::size_t first, last;  // lines, both included
  bool first_column = false, last_column = false;
  bool alone = false;  // a row of its own that no other line joins (stands_alone)
};

// Whether a segment crosses the columns: it reaches into the text of two of them.
bool crosses(const Segment& s, const Columns& columns) {
  std::size_t touched = 0;
  for (const auto& [x0, x1] : columns) touched += s.x0 < x1 && s.x1 > x0;
  return touched > 1;
}

// The column a cell of a line is put in: where its centre stands, or, for text that crosses the columns (a caption
// over several cells), the column it begins in.
std::size_t column_of(const Columns& columns, const Segment& s) {
  return column_of(columns, crosses(s, columns) ? s.x0 : s.center());
}

// Adds a cell of `line` to the row's cells: whole in its column (column_of), except that a cell of an ordinary line
// that crosses the columns (two narrow columns' texts read as one) is parted word by word, each where it stands.
void add_cell(std::vector<std::string>& cells, const Line& line, const Segment& s, const Columns& columns,
              bool spanning) {
  const auto append = [&](std::size_t column, const std::string& text) {
    std::string& cell = cells[column];
    if (!cell.empty()) cell += ' ';
    cell += text;
  };
  if (spanning || !crosses(s, columns)) return append(column_of(columns, s), s.text);
  // The words of the cell, rejoined in each column as runs() joins them.
  std::vector<std::vector<WordBox>> parts(columns.size());
  for (const WordBox& w : line.words) {
    if (w.x0 >= s.x0 && w.x1 <= s.x1) parts[column_of(columns, (w.x0 + w.x1) / 2)].push_back(w);
  }
  for (std::size_t c = 0; c < parts.size(); ++c) {
    if (!parts[c].empty()) append(c, runs(parts[c], std::numeric_limits<double>::infinity()).front().text);
  }
}

// The line's text in the table's columns, one cell per column.
std::vector<std::string> line_cells(const Line& line, const Columns& columns, bool spanning = false) {
  std::vector<std::string> cells(columns.size());
  for (const Segment& s : line.cells) add_cell(cells, line, s, columns, spanning);
  return cells;
}

// A figure as a table prints an amount: digits with their grouping and decimal marks, maybe a sign or brackets.
bool is_figure(std::string_view text) {
  return !text.empty() && text.find_first_of("0123456789") != std::string_view::npos &&
         text.find_first_not_of("0123456789.,-()") == std::string_view::npos;
}

// Whether a printed line is a row of its own, whatever lines touch it: the row that numbers the columns (1, 2, 3, …
// or "6=4x5", each in its own column), a line whose text crosses the columns (a caption over the table), and a row
// that sums goods up with its figure in the last column: one that names a total, a sub-total or a carry, or, where
// the first column numbers the rows, one with nothing in it (a goods line prints its number beside its amount, so a
// figure without one is a sum however it is worded). None may take the first line of a goods row or be taken into one.
bool stands_alone(const Line& line, const Columns& columns, bool numbered, bool spanning) {
  if (spanning) return true;
  bool numbers = line.cells.size() >= 3;
  for (const Segment& s : line.cells) {
    numbers = numbers && s.text.starts_with(std::to_string(column_of(columns, s.center()) + 1));
  }
  if (numbers) return true;
  const std::vector<std::string> cells = line_cells(line, columns, spanning);
  if (!is_figure(cells.back())) return false;
  return names_a_total(cells) || (numbered && cells.size() >= 3 && cells.front().empty());
}

// Where the first column numbers the rows, the rows from the first that prints a number on: each goods row has the
// one line that prints its number, each row that stands alone is its line, and the lines between two such are parted
// where the widest gap between them lies (the cells' padding and border), so that the lines above a number centred in
// its row go with it and the lines below one printed at its row's top stay with it, however tightly the rows touch.
// In a table whose rows print their numbers at the top, lines above the first number continue a row of the page
// before, never the row below them.
void split_at_widest_gaps(const std::vector<Line>& lines, const TableSpan& span, const Columns& columns,
                          std::vector<Band>& bands) {
  std::vector<std::size_t> anchors;
  std::vector<bool> alone(lines.size(), false);
  for (std::size_t i = span.begin; i < span.end; ++i) {
    alone[i] = stands_alone(lines[i], columns, true, span.spans(i));
    if (alone[i] || is_line_number(line_cells(lines[i], columns).front())) anchors.push_back(i);
  }
  if (anchors.empty()) return;
  std::vector<std::size_t> splits(anchors.size(), 0);  // the line that begins each anchor's row
  bool top_aligned = false, centred = false;
  for (std::size_t k = 1; k < anchors.size(); ++k) {
    std::size_t split = anchors[k];
    double widest = -std::numeric_limits<double>::infinity();
    for (std::size_t j = anchors[k - 1] + 1; j <= anchors[k]; ++j) {
      const double gap = gap_between(lines[j - 1], lines[j]);
      if (gap > widest) widest = gap, split = j;
    }
    splits[k] = split;
    if (!alone[anchors[k - 1]] && !alone[anchors[k]] && anchors[k] - anchors[k - 1] > 1) {
      (split == anchors[k] ? top_aligned : centred) = true;
    }
  }
  // The bands before the first anchor's stay as they were found; the first anchor's row begins where its band began,
  // or at itself when rows print their numbers at the top.
  std::size_t b = 0;
  while (b < bands.size() && bands[b].last < anchors[0]) ++b;
  if (b == bands.size()) return;
  bands.resize(b + 1);
  if (top_aligned && !centred && bands[b].first < anchors[0]) {
    bands[b].last = anchors[0] - 1;
    bands.push_back({anchors[0], anchors[0], false, false, alone[anchors[0]]});
  }
  bands.back().alone = alone[anchors[0]];
  for (std::size_t k = 1; k < anchors.size(); ++k) {
    bands.back().last = splits[k] - 1;
    bands.push_back({splits[k], anchors[k], false, false, alone[anchors[k]]});
  }
  bands.back().last = span.end - 1;
}

// The table's rows: lines that touch (the printed lines of wrapped cells) make one row, a gap between them starts
// the next, and so does a second entry in the first column; a line that stands alone is a row of its own. Where the
// first column numbers the rows, a row found this way with nothing in the first or the last column only continues
// cells (lines spaced more loosely than the gap allows): it joins the row nearer to it that does not stand alone, or
// the nearer of two that do (a total's caption that wraps). Each row has one cell per column.
std::vector<std::vector<std::string>> table_rows(const std::vector<Line>& lines, const TableSpan& span,
                                                 const Columns& columns) {
  bool numbered = false;  // a line prints a line number in the first column
  for (std::size_t i = span.begin; i < span.end && !numbered; ++i) {
    if (!span.spans(i)) numbered = is_line_number(line_cells(lines[i], columns).front());
  }
  std::vector<Band> bands;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const Line& line = lines[i];
    bool in_first = false, in_last = false;
    for (const Segment& s : line.cells) {
      const std::size_t column = column_of(columns, s);
      in_first |= column == 0;
      in_last |= column + 1 == columns.size();
    }
    const bool alone = stands_alone(line, columns, numbered, span.spans(i));
    const bool new_row = bands.empty() || alone || bands.back().alone ||
                         gap_between(lines[i - 1], line) > kRowGap * word_height(line) ||
                         (in_first && bands.back().first_column);
    if (new_row) bands.push_back({i, i, false, false, alone});
    Band& band = bands.back();
    band.last = i;
    band.first_column |= in_first;
    band.last_column |= in_last;
  }
  if (!bands.empty() && bands.front().first_column) {
    for (std::size_t b = 1; b < bands.size();) {
      const Band& band = bands[b];
      if (band.first_column || band.last_column || band.alone) {
        ++b;
        continue;
      }
      bool can_above = !bands[b - 1].alone;
      bool can_below = b + 1 < bands.size() && !bands[b + 1].alone;
      if (!can_above && !can_below) can_above = true, can_below = b + 1 < bands.size();
      const double above = gap_between(lines[bands[b - 1].last], lines[band.first]);
      const double below = can_below ? gap_between(lines[band.last], lines[bands[b + 1].first]) : above + 1;
      if (can_below && (below < above || !can_above)) {
        bands[b + 1].first = band.first;
      } else {
        bands[b - 1].last = band.last;
      }
      bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(b));
    }
  }
  if (numbered) split_at_widest_gaps(lines, span, columns, bands);
  std::vector<std::vector<std::string>> rows;
  for (const Band& band : bands) {
    std::vector<std::string>& cells = rows.emplace_back(columns.size());
    for (std::size_t i = band.first; i <= band.last; ++i) {
      for (const Segment& s : lines[i].cells) add_cell(cells, lines[i], s, columns, span.spans(i));
    }
  }
  return rows;
}

void render_table(const std::vector<Line>& lines, const TableSpan& span, std::vector<std::string>& out) {
  const Columns columns = column_grid(lines, span.begin, span.end, span.spanning);
  if (columns.size() < 3) {
    // No common columns: each line keeps its own cells.
    for (std::size_t i = span.begin; i < span.end; ++i) {
      out.push_back(lines[i].segments.size() >= 2 ? table_row(segment_texts(lines[i])) : lines[i].segments[0].text);
    }
    return;
  }
  for (const auto& cells : table_rows(lines, span, columns)) out.push_back(table_row(cells));
}

}  // namespace

std::string layout_page_text(std::vector<WordBox> words) {
  std::erase_if(words, [](const WordBox& w) { return w.text.empty(); });
  const std::vector<Line> lines = group_lines(std::move(words));
  std::vector<std::string> out;
  std::size_t floor = 0;  // lines before it belong to a table already rendered
  for (std::size_t i = 0; i < lines.size();) {
    const Line& line = lines[i];
    if (line.segments.size() >= 3) {
      const TableSpan span = table_lines(lines, i, floor);
      // The lines above the first row that the table takes back were written on their own: one output line each.
      out.resize(out.size() - (i - span.begin));
      render_table(lines, span, out);
      i = floor = span.end;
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
