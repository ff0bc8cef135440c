#pragma once
// Where the texts of a printed table line go: each field at its column's x
// on the line's first row, a second-line text (the label of a label line,
// the last field of a line with 7 or more TABs) at the first column on the
// row after them. A text wider than its column is never cut and never runs
// into the next column: it wraps inside its column, at blanks where it has
// them, else between characters, and the line takes as many rows as its
// tallest field (a second-line text wraps at the body area's right edge,
// and so does the last column). A line that wraps nothing takes the rows
// LineCountOf gives.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace inkwell {

struct PrintLine;

// Where a table's columns lie (printer pixels): the first column's x, the
// table width W of the column step, and the body area's right edge (0: no
// edge known, the last column does not wrap).
struct TableGeometry {
  long long left = 0;
  long long width = 0;
  long long right = 0;
};

struct TablePiece {
  long long x = 0;
  int row = 0;  // 0 for the line's first row
  std::string text;
};
struct TableLayout {
  std::vector<TablePiece> pieces;
  int rows = 1;
};

// The width a text takes as printed, in the page's units.
using TextMeasure = std::function<long long(std::string_view)>;

TableLayout LayOutTableLine(const PrintLine& line, const TableGeometry& table, const TextMeasure& measure);

// The pieces of a text that each fit in room (a text that fits, or any
// text when room is not above 0, is one piece).
std::vector<std::string> WrapToRoom(const std::string& text, long long room, const TextMeasure& measure);

}  // namespace inkwell
