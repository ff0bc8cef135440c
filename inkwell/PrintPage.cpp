#include "inkwell/PrintPage.h"

#include <cstdio>

#include "inkwell/LayoutBitmap.h"
#include "inkwell/PrintErrors.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/gdi.h"
#include "platform/print/print.h"
#include "platform/process/process.h"

namespace inkwell {
namespace {

// Font cell heights, the heading offset and the last column's extra room
// are printer pixels as they stand; only the table width follows R.
constexpr int kHeadingDrop = 20;
constexpr int kLastColumnGap = 200;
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

}  // namespace

const LevelStyle& StyleOfLine(const PrintLine& line, const std::vector<LevelStyle>& levels) {
  const size_t n = levels.size();
  if (line.level >= 1 && static_cast<size_t>(line.level) < n) return levels[line.level - 1];
  return levels.back();
}

int LineCountOf(const PrintLine& line) { return CountTabs(line.text) >= 7 || line.kind == 1 ? 2 : 1; }

long long LineHeightOf(const PrintLine& line, const std::vector<LevelStyle>& levels) {
  return static_cast<long long>(StyleOfLine(line, levels).height) * LineCountOf(line);
}

std::string FormatLayoutDate(const SYSTEMTIME& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%d-%d-%d", date.wYear, date.wMonth, date.wDay);
  return text;
}

CPrintPage::CPrintPage(HDC dc, const CPageLayoutObject& layout, int pageNumber, int pageTotal)
    : m_dc(dc),
      m_layout(layout),
      m_pageNumber(pageNumber),
      m_pageTotal(pageTotal),
      m_levels(layout.GetLevels()),
      m_resolution(layout.GetResolution()),
      m_groupCount(layout.GetGroupCount()) {
  if (StartPage(m_dc) <= 0) {
    m_status = PrinterError("Failed to start a page.");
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
    if (v.text == "#DATE#") {
      Write(m_dc, v.x, v.y, FormatLayoutDate(now));
    } else if (v.text == "#PAGE_TOTAL#") {
      char text[32];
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
  HFONT font = MakeFont(style.height, style.face, (line.kind & 0xFF) != 0);
  HGDIOBJ old = SelectObject(m_dc, font);
  const long long x0 = static_cast<long long>(m_area.left) + style.indent;
  const long long y = m_area.top + m_used;
  if (line.level != 0) {
    Write(m_dc, x0, y + kHeadingDrop, line.text);
  } else {
    DrawTableLine(line, style, static_cast<int>(x0), static_cast<int>(y));
  }
  SelectObject(m_dc, old);
  DeleteObject(font);
}

void CPrintPage::DrawTableLine(const PrintLine& line, const LevelStyle& style, int x0, int y) {
  const std::string& text = line.text;
  std::vector<std::string> fields;
  std::string second;
  bool hasSecond = false;
  if (line.kind == 1) {
    // A label line: only its last field, on the second line.
    const size_t last = text.rfind('\t');
    std::string label;
    if (last != std::string::npos) {
      const size_t before = last == 0 ? std::string::npos : text.rfind('\t', last - 1);
      label = before != std::string::npos ? text.substr(before + 1, last - before - 1)
                                          : (last >= 1 ? text.substr(1, last - 1) : std::string());
    }
    fields = {std::string()};
    second = label == "-" ? std::string() : (label.empty() ? label : " " + label);
    hasSecond = true;
  } else {
    fields = TableFields(text);
    if (CountTabs(text) >= 7) {
      second = " " + fields.back();
      fields.pop_back();
      hasSecond = true;
    }
  }
  const long long width = m_groupCount <= 1 ? kTableWidth * m_resolution / 600 : kTableWidth;
  const long long n = static_cast<long long>(fields.size());
  const long long q = width / n;
  const long long step = q / 2 + (q / 2) / 2;
  for (long long i = 1; i <= n; ++i) {
    long long x = x0;
    if (i > 1 && i < n) x = x0 + (i - 1) * step;
    if (i == n && n >= 2) x = x0 + (n - 1) * step + kLastColumnGap;
    Write(m_dc, x, y, fields[static_cast<size_t>(i - 1)]);
  }
  if (hasSecond) Write(m_dc, x0, static_cast<long long>(y) + style.height, second);
}

}  // namespace inkwell
