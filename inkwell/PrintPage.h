#pragma once
// Page output: one printed page. The page starts (StartPage) and draws its
// frame from the page layout at once: rectangles, lines, label texts, the
// system variables "#DATE#" and "#PAGE_TOTAL#", bitmaps. Body lines are then
// placed into the layout's body area from its top until it is full; the
// page ends with End (EndPage) or, unchecked, with its destruction. All
// coordinates are printer pixels.
//
// Body lines of level 0 are table lines, fields each ended by a TAB; a line
// of two line heights (7 or more TABs, or a label line of kind 1) prints its
// last field, or its label, on the second line; a field wider than its
// column wraps inside it (TableLine.h). Headings (level 1 and more) are
// written whole.
#include <functional>
#include <string>
#include <vector>

#include "inkwell/PageLayout.h"
#include "inkwell/TableLine.h"
#include "platform/base/win_types.h"
#include "platform/gdi/record.h"

namespace inkwell {

// One body line of a document: level 0 for a table line, 1 and more for a
// heading; kind 1 for a label line (its low byte also underlines it); the
// text as printed, heading number in front.
struct PrintLine {
  int level = 0;
  int kind = 0;
  std::string text;
  // The rows a table line takes as laid out on the printer (its wrapped
  // fields, TableLine.h); 0 until it is laid out.
  int rows = 0;
};

// The style of a line (level L takes style L when 1 <= L < N, else the last
// one) and its height: one or two line heights, or the rows it was laid out
// in.
const LevelStyle& StyleOfLine(const PrintLine& line, const std::vector<LevelStyle>& levels);
int LineCountOf(const PrintLine& line);
long long LineHeightOf(const PrintLine& line, const std::vector<LevelStyle>& levels);
// The font of a line's style (the low byte of its kind underlines it).
HFONT MakeLineFont(const PrintLine& line, const std::vector<LevelStyle>& levels);
// Where a page's table lines lie: the body area's left edge plus the style's
// indent, the table width W (6250 layout units: 6250 x R / 600, however many
// setting groups are printed), the body area's right edge.
TableGeometry TableGeometryOf(const LevelStyle& style, const LayoutArea& area, int resolution);
// The fit rule: a line fits while the used height plus its height stays
// strictly below the body area's height.
inline bool LineFits(long long used, long long height, long long areaHeight) { return used + height < areaHeight; }

// "#DATE#" as printed: year, month and day as "%d-%d-%d".
std::string FormatLayoutDate(const SYSTEMTIME& date);

// Tests look at what a page drew before it ends.
using PageObserver = std::function<void(int page, int total, const std::vector<tqv::gdi::Record>& drawn)>;

class CPrintPage {
 public:
  // Starts the page and draws its frame. Status() tells whether the
  // printer took the page.
  CPrintPage(HDC dc, const CPageLayoutObject& layout, int pageNumber, int pageTotal);
  virtual ~CPrintPage();
  CPrintPage(const CPrintPage&) = delete;
  CPrintPage& operator=(const CPrintPage&) = delete;

  HRESULT Status() const { return m_status; }
  // Places the line when it fits; false (nothing drawn) when it does not.
  bool AddLine(const PrintLine& line);
  // A line taller than the whole body area: drawn at the top of this empty
  // page, which is then full.
  void AddLineAlone(const PrintLine& line);
  bool IsEmpty() const { return m_used == 0; }
  // Ends the page (EndPage), telling the observer first; the printer's
  // refusal is returned.
  HRESULT End(const PageObserver& observer);

 private:
  void DrawFrame();
  void DrawLine(const PrintLine& line);
  void DrawTableLine(const PrintLine& line, const LevelStyle& style, long long y);

  HDC m_dc;
  const CPageLayoutObject& m_layout;
  int m_pageNumber;
  int m_pageTotal;
  LayoutArea m_area;
  long long m_used = 0;
  const std::vector<LevelStyle>& m_levels;
  int m_resolution;
  HRESULT m_status = S_OK;
  bool m_ended = false;
};

}  // namespace inkwell
