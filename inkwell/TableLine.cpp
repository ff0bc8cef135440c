#include "inkwell/TableLine.h"

#include <algorithm>

#include "inkwell/PrintPage.h"

namespace inkwell {
namespace {

// The extra room of the last column (printer pixels as they stand).
constexpr long long kLastColumnGap = 200;

// The fields of a table line: the pieces ended by TABs, and a last piece
// without its TAB when there is text after the last one.
std::vector<std::string> TableFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(text.substr(start, tab - start));
  if (start < text.size() || fields.empty()) fields.push_back(text.substr(start));
  return fields;
}

// The label of a label line: the field between its last two TABs (from the
// second character when it has one TAB only); "-" prints nothing, any other
// label gets a blank in front.
std::string LabelOf(const std::string& text) {
  const size_t last = text.rfind('\t');
  std::string label;
  if (last != std::string::npos) {
    const size_t before = last == 0 ? std::string::npos : text.rfind('\t', last - 1);
    label = before != std::string::npos ? text.substr(before + 1, last - before - 1)
                                        : (last >= 1 ? text.substr(1, last - 1) : std::string());
  }
  return label == "-" || label.empty() ? std::string() : " " + label;
}

// The longest start of text (at least one character) that fits in room.
size_t FittingStart(std::string_view text, long long room, const TextMeasure& measure) {
  size_t fit = 1, over = text.size() + 1;
  while (over - fit > 1) {
    const size_t mid = (fit + over) / 2;
    if (measure(text.substr(0, mid)) <= room) {
      fit = mid;
    } else {
      over = mid;
    }
  }
  return fit;
}

}  // namespace

std::vector<std::string> WrapToRoom(const std::string& text, long long room, const TextMeasure& measure) {
  if (room <= 0 || measure(text) <= room) return {text};
  std::vector<std::string> rows;
  std::string row;
  size_t at = 0;
  while (at < text.size()) {
    // The next word with the blanks before it (the line's own start keeps its blanks).
    size_t end = text.find(' ', text.find_first_not_of(' ', at));
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    if (!row.empty() && measure(row + word) > room) {
      rows.push_back(row);
      row.clear();
      word.erase(0, word.find_first_not_of(' '));  // a wrapped row starts at its word
    }
    row += word;
    // A word wider than the whole room is broken between characters.
    while (measure(row) > room && row.size() > 1) {
      const size_t cut = FittingStart(row, room, measure);
      rows.push_back(row.substr(0, cut));
      row.erase(0, cut);
    }
    at = end;
  }
  if (!row.empty() || rows.empty()) rows.push_back(row);
  return rows;
}

TableLayout LayOutTableLine(const PrintLine& line, const TableGeometry& table, const TextMeasure& measure) {
  std::vector<std::string> fields;
  std::string second;
  bool hasSecond = false;
  if (line.kind == 1) {
    // A label line: only its label, on the second line.
    fields = {std::string()};
    second = LabelOf(line.text);
    hasSecond = true;
  } else {
    fields = TableFields(line.text);
    if (std::count(line.text.begin(), line.text.end(), '\t') >= 7) {
      second = " " + fields.back();
      fields.pop_back();
      hasSecond = true;
    }
  }
  const long long n = static_cast<long long>(fields.size());
  const long long q = table.width / n;
  const long long step = q / 2 + (q / 2) / 2;
  auto columnX = [&](long long i) {  // field i, counting from 1
    if (i > 1 && i < n) return table.left + (i - 1) * step;
    if (i == n && n >= 2) return table.left + (n - 1) * step + kLastColumnGap;
    return table.left;
  };
  // A column's room ends a blank's width before the next column begins.
  const long long gap = measure(" ");
  TableLayout out;
  int firstRows = 1;
  for (long long i = 1; i <= n; ++i) {
    const long long x = columnX(i);
    const long long room = i < n ? columnX(i + 1) - x - gap : (table.right > 0 ? table.right - x : 0);
    const std::vector<std::string> rows = WrapToRoom(fields[static_cast<size_t>(i - 1)], room, measure);
    for (size_t r = 0; r < rows.size(); ++r) out.pieces.push_back({x, static_cast<int>(r), rows[r]});
    firstRows = std::max(firstRows, static_cast<int>(rows.size()));
  }
  out.rows = firstRows;
  if (hasSecond) {
    const long long room = table.right > 0 ? table.right - table.left : 0;
    const std::vector<std::string> rows = WrapToRoom(second, room, measure);
    for (size_t r = 0; r < rows.size(); ++r) out.pieces.push_back({table.left, firstRows + static_cast<int>(r), rows[r]});
    out.rows += static_cast<int>(rows.size());
  }
  return out;
}

}  // namespace inkwell
