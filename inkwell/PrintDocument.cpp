/*
 * Collects numbered body lines for one print job and prints them through CPrintPage. The
 * constructor opens the job and AddLine fills m_lines. Print lays out the table lines first, then
 * counts pages with the fit rule the pages use, then hands the lines to page after page and ends
 * the job.
 */
#include "inkwell/PrintDocument.h"

#include <memory>

#include "inkwell/PrintErrors.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/record.h"
#include "platform/print/print.h"

namespace inkwell {
CPrintDocument::CPrintDocument(HDC printerDC, const CPageLayoutObject& layout)
    : m_dc(printerDC), m_layout(layout), m_area(layout.GetSourceArea()), m_levels(layout.GetLevels()) {
  if (m_levels.size() >= 2) m_counters.assign(m_levels.size() - 1, 0);
  DOCINFOA info;
  info.lpszDocName = "QMT Document";
  if (StartDocA(m_dc, &info) <= 0) {
    m_startStatus = PrinterError("Failed to start the print job.");
  } else {
    m_open = true;
  }
}

CPrintDocument::~CPrintDocument() {
  // Print clears m_open once its pages are ended, so only a job left unfinished is aborted.
  if (m_open) AbortDoc(m_dc);
}

void CPrintDocument::AddLine(const std::string& text, int level, int numbered, int kind) {
  std::string prefix;
  int lineLevel = level;
  if (numbered && !m_counters.empty() && level >= 1) {
    const int deepest = static_cast<int>(m_counters.size());
    lineLevel = level < deepest ? level : deepest;
    // Example with three styles, so two counters, standing at [1, 2]: a numbered level 1 line
    // makes them [2, 0] and gets "2."; a following level 5 line is cut to level 2 and gives [2, 1]
    // and "2.1.".
    ++m_counters[lineLevel - 1];
    for (size_t k = lineLevel; k < m_counters.size(); ++k) m_counters[k] = 0;
    for (int k = 0; k < lineLevel; ++k) prefix += std::to_string(m_counters[k]) + ".";
  }
  m_lines.push_back(PrintLine{lineLevel, kind, prefix + " " + text});
}

int CPrintDocument::CountPages() const {
  int total = 1;
  long long used = 0;
  for (const PrintLine& line : m_lines) {
    const long long h = LineHeightOf(line, m_levels);
    // This follows Print: a line that does not fit starts a new page unless the current page is
    // still empty. With a height of 1000, lines of 400, 400 and 400 fill 800, and the third opens
    // page 2.
    if (LineFits(used, h, m_area.height)) {
      used += h;
      continue;
    }
    if (used > 0) {
      ++total;
      used = 0;
    }
    // On an empty page: it fits, or it stands alone and fills the page.
    used = LineFits(0, h, m_area.height) ? h : std::max<long long>(m_area.height, h);
  }
  return total;
}

void CPrintDocument::LayOutTableLines() {
  for (PrintLine& line : m_lines) {
    if (line.level != 0) continue;
    const LevelStyle& style = StyleOfLine(line, m_levels);
    HFONT font = MakeLineFont(line, m_levels);
    HGDIOBJ old = SelectObject(m_dc, font);
    const TableGeometry table = TableGeometryOf(style, m_area, m_layout.GetResolution());
    line.rows = LayOutTableLine(line, table, [this](std::string_view text) {
                  return static_cast<long long>(tqv::gdi::TextRoom(m_dc, text));
                }).rows;
    SelectObject(m_dc, old);
    DeleteObject(font);
  }
}

HRESULT CPrintDocument::Print() {
  if (FAILED(m_startStatus)) return m_startStatus;
  // After a completed Print m_open is false, so a second call prints nothing.
  if (!m_open) return S_OK;
  // The rows of the table lines, as the pages will draw them, before the
  // pages are counted.
  LayOutTableLines();
  const int total = CountPages();
  int number = 1;
  auto page = std::make_unique<CPrintPage>(m_dc, m_layout, number, total);
  if (FAILED(page->Status())) return page->Status();
  for (const PrintLine& line : m_lines) {
    if (page->AddLine(line)) continue;
    if (!page->IsEmpty()) {
      // Every exit from here on leaves m_open true, so the destructor aborts the job.
      if (HRESULT hr = page->End(m_observer); FAILED(hr)) return hr;
      page = std::make_unique<CPrintPage>(m_dc, m_layout, ++number, total);
      if (FAILED(page->Status())) return page->Status();
      if (page->AddLine(line)) continue;
    }
    page->AddLineAlone(line);
  }
  if (HRESULT hr = page->End(m_observer); FAILED(hr)) return hr;
  page.reset();
  m_open = false;
  if (EndDoc(m_dc) <= 0) return PrinterError("Failed to end the print job.");
  return S_OK;
}

}  // namespace inkwell
