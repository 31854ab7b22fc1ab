// Page text rebuilt from the positioned words of a PDF text layer: words on one line are joined in reading order,
// and a line whose words stand in separate columns becomes a "|" table row, so that tables (an invoice's goods
// lines, its side-by-side captions) survive as rows of cells.
#pragma once

#include <string>
#include <vector>

namespace sokara::documents {

// One word of a text layer and its box, in points, with y growing downwards.
struct WordBox {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The page's text, one line per text line from top to bottom. A line with words in two columns or more is written
// "| cell | cell |"; consecutive lines of three columns or more are one table, written one row per table row with
// exactly one cell per column (an empty column gives an empty cell). The printed lines of wrapped cells touch one
// another and make one row with the lines beside them, also those above a cell centred in its row; a gap between
// lines, or a second entry in the first column, starts the next row. Where the first column numbers the rows, each
// row holds one number and rows part at the widest gap between two numbers, however tightly they touch. A line whose
// text crosses the columns (a caption over the table, a sum over several cells) is a row of the table when the table
// goes on below it, its text in the column where it begins. The row that numbers the columns, such a caption, and a
// row that sums goods up with its figure in the last column (a total, sub-total or carry: documents/total_rows.h; or,
// in a numbered table, any such figure without a number) are rows of their own, however closely the lines beside
// them are printed.
std::string layout_page_text(std::vector<WordBox> words);

}  // namespace sokara::documents
