/*
 * Draws one printer page. The constructor starts the page and draws the layout's frame items.
 * AddLine and AddLineAlone draw body lines below the area top, while m_used tracks the height
 * taken. End passes the page's records to the observer and ends the page. CPrintDocument counts
 * pages with the same style, height and geometry helpers, so the counts and the output agree.
 */
#include "inkwell/PrintPage.h"

#include <cstdio>

#include "inkwell/LayoutBitmap.h"
#include "inkwell/PrintErrors.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/record.h"
#include "platform/print/print.h"
#include "platform/process/process.h"

namespace inkwell {
namespace {

// The heading offset is printer pixels as it stands; the table width is
// layout units and follows R, as the body area it lies in does.
constexpr int kHeadingDrop = 20;
// At R = 300 the table is 6250 * 300 / 600 = 3125 pixels wide.
constexpr long long kTableWidth = 6250;

HFONT MakeFont(int height, const std::string& face, bool underline) {
  return CreateFontA(height, 0, 0, 0, 400, FALSE, underline ? TRUE : FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0x10, face.c_str());
}

void Write(HDC dc, long long x, long long y, const std::string& text) {
  if (text.empty()) return;
  TextOutA(dc, static_cast<int>(x), static_cast<int>(y), text.c_str(), static_cast<int>(text.size()));
}

int CountTabs(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\t';
  return n;
}

}  // namespace

const LevelStyle& StyleOfLine(const PrintLine& line, const std::vector<LevelStyle>& levels) {
  const size_t n = levels.size();
  // Levels 1 to N-1 pick their own style; level 0, negative levels and levels of N or more take
  // the last. With three styles, level 2 takes levels[1] and level 3 takes levels[2].
  if (line.level >= 1 && static_cast<size_t>(line.level) < n) return levels[line.level - 1];
  return levels.back();
}

// Before layout, a line counts as two rows when it holds seven or more tabs or is of kind 1.
int LineCountOf(const PrintLine& line) { return CountTabs(line.text) >= 7 || line.kind == 1 ? 2 : 1; }

long long LineHeightOf(const PrintLine& line, const std::vector<LevelStyle>& levels) {
  // Laid-out rows take precedence: a style height of 50 with 3 rows gives 150.
  return static_cast<long long>(StyleOfLine(line, levels).height) * (line.rows > 0 ? line.rows : LineCountOf(line));
}

HFONT MakeLineFont(const PrintLine& line, const std::vector<LevelStyle>& levels) {
  const LevelStyle& style = StyleOfLine(line, levels);
  // The font is underlined when the low byte of kind is nonzero.
  return MakeFont(style.height, style.face, (line.kind & 0xFF) != 0);
}

TableGeometry TableGeometryOf(const LevelStyle& style, const LayoutArea& area, int resolution) {
  TableGeometry t;
  t.left = static_cast<long long>(area.left) + style.indent;
  t.width = kTableWidth * resolution / 600;
  // right is 0 when the area has no positive width.
  t.right = area.width > 0 ? static_cast<long long>(area.left) + area.width : 0;
  return t;
}

std::string FormatLayoutDate(const SYSTEMTIME& date) {
  char text[32];
  // The fields are not padded, so month 3 prints as 3.
  std::snprintf(text, sizeof text, "%d-%d-%d", date.wYear, date.wMonth, date.wDay);
  return text;
}

CPrintPage::CPrintPage(HDC dc, const CPageLayoutObject& layout, int pageNumber, int pageTotal)
    : m_dc(dc),
      m_layout(layout),
      m_pageNumber(pageNumber),
      m_pageTotal(pageTotal),
      m_levels(layout.GetLevels()),
      m_resolution(layout.GetResolution()) {
  if (StartPage(m_dc) <= 0) {
    m_status = PrinterError("Failed to start a page.");
    // Marking the page as ended keeps End and the destructor from calling EndPage on a page that
    // never started.
    m_ended = true;
    return;
  }
  DrawFrame();
}

CPrintPage::~CPrintPage() {
  if (!m_ended) EndPage(m_dc);
}

HRESULT CPrintPage::End(const PageObserver& observer) {
  if (m_ended) return m_status;
  m_ended = true;
  // The observer sees the page's records before EndPage.
  if (observer) observer(m_pageNumber, m_pageTotal, tqv::gdi::Records(m_dc));
  if (EndPage(m_dc) <= 0) m_status = PrinterError("Failed to end a page.");
  return m_status;
}

void CPrintPage::DrawFrame() {
  m_area = m_layout.GetSourceArea();
  SYSTEMTIME now;
  GetLocalTime(&now);

  HGDIOBJ blackPen = GetStockObject(BLACK_PEN);
  for (const LayoutShape& r : m_layout.GetRects()) {
    HPEN pen = CreatePen(PS_SOLID, r.penWidth, RGB(0, 0, 0));
    // The stock pen is selected back before the created pen is deleted, so the pen is not freed
    // while the context still holds it.
    SelectObject(m_dc, pen);
    Rectangle(m_dc, r.x1, r.y1, r.x2, r.y2);
    SelectObject(m_dc, blackPen);
    DeleteObject(pen);
  }
  for (const LayoutShape& l : m_layout.GetLines()) {
    HPEN pen = CreatePen(PS_SOLID, l.penWidth, RGB(0, 0, 0));
    SelectObject(m_dc, pen);
    MoveToEx(m_dc, l.x1, l.y1, nullptr);
    LineTo(m_dc, l.x2, l.y2);
    SelectObject(m_dc, blackPen);
    DeleteObject(pen);
  }
  for (const LayoutText& t : m_layout.GetTexts()) {
    HFONT font = MakeFont(t.height, t.face, false);
    HGDIOBJ old = SelectObject(m_dc, font);
    Write(m_dc, t.x, t.y, t.text);
    SelectObject(m_dc, old);
    DeleteObject(font);
  }
  // System variables use the font current in the context: the printer's own.
  for (const LayoutText& v : m_layout.GetSysVars()) {
    // Only #DATE# and #PAGE_TOTAL# are drawn; any other system variable prints nothing.
    if (v.text == "#DATE#") {
      Write(m_dc, v.x, v.y, FormatLayoutDate(now));
    } else if (v.text == "#PAGE_TOTAL#") {
      char text[32];
      // Page 2 of 5 prints as 2(5).
      std::snprintf(text, sizeof text, "%d(%d)", m_pageNumber, m_pageTotal);
      Write(m_dc, v.x, v.y, text);
    }
  }
  for (const LayoutBitmap& b : m_layout.GetBitmaps()) DrawLayoutBitmap(m_dc, b);
}

bool CPrintPage::AddLine(const PrintLine& line) {
  if (!LineFits(m_used, LineHeightOf(line, m_levels), m_area.height)) return false;
  DrawLine(line);
  m_used += LineHeightOf(line, m_levels);
  return true;
}

void CPrintPage::AddLineAlone(const PrintLine& line) {
  DrawLine(line);
  // Nothing more fits on this page.
  m_used = std::max<long long>(m_area.height, LineHeightOf(line, m_levels));
}

void CPrintPage::DrawLine(const PrintLine& line) {
  const LevelStyle& style = StyleOfLine(line, m_levels);
  HFONT font = MakeLineFont(line, m_levels);
  HGDIOBJ old = SelectObject(m_dc, font);
  // Each line is drawn below the lines already on the page, starting at the area's top.
  const long long y = m_area.top + m_used;
  if (line.level != 0) {
    Write(m_dc, static_cast<long long>(m_area.left) + style.indent, y + kHeadingDrop, line.text);
  } else {
    DrawTableLine(line, style, y);
  }
  SelectObject(m_dc, old);
  DeleteObject(font);
}

void CPrintPage::DrawTableLine(const PrintLine& line, const LevelStyle& style, long long y) {
  const TableGeometry table = TableGeometryOf(style, m_area, m_resolution);
  // The line is laid out again with the same geometry and measuring as LayOutTableLines, so the
  // rows drawn match the height that was counted.
  const TableLayout layout = LayOutTableLine(line, table, [this](std::string_view text) {
    return static_cast<long long>(tqv::gdi::TextRoom(m_dc, text));
  });
  // Each piece sits on its own row, one style height per row.
  for (const TablePiece& piece : layout.pieces) Write(m_dc, piece.x, y + static_cast<long long>(piece.row) * style.height, piece.text);
}

}  // namespace inkwell
