#pragma once
// Page output: one print job. The document opens the job on the printer
// (StartDoc, document name "QMT Document"), collects the body lines with
// their hierarchical heading numbers, counts the pages and prints them.
//
// Heading numbers: with N level styles in the layout there are N - 1
// counters; a numbered line of level L (cut to N - 1) counts up counter L,
// sets the deeper ones to 0 and gets "c1.c2. ... cL." in front. With one
// style, and for levels of 0 or less, lines are not numbered. Every stored
// text is the number (or nothing), a blank, then the text.
//
// Pages: both the count and the printing use the fit rule of PrintPage.h
// on the lines as laid out (a table line takes the rows its wrapped fields
// need), so the totals printed as "#PAGE_TOTAL#" agree. A line taller than the
// whole body area is printed alone on a page of its own. An empty document
// prints one page with its frame.
//
// The printer's refusals (StartDoc, StartPage, EndPage, EndDoc) fail the
// job with the printer's error; a document destroyed before Print finished
// aborts its job, so nothing of it is printed.
#include <string>
#include <vector>

#include "inkwell/PageLayout.h"
#include "inkwell/PrintPage.h"

namespace inkwell {

class CPrintDocument {
 public:
  // The layout must have at least one level style.
  CPrintDocument(HDC printerDC, const CPageLayoutObject& layout);
  virtual ~CPrintDocument();
  CPrintDocument(const CPrintDocument&) = delete;
  CPrintDocument& operator=(const CPrintDocument&) = delete;

  void AddLine(const std::string& text, int level, int numbered, int kind);
  // Counts the pages and prints them; S_OK or the printer's error.
  HRESULT Print();

  const std::vector<PrintLine>& Lines() const { return m_lines; }
  // The number of pages the lines fill.
  int CountPages() const;
  void SetPageObserver(PageObserver observer) { m_observer = std::move(observer); }
  // Lays the table lines out as the pages will print them (the rows their
  // wrapped fields take), in the fonts of their styles on the printer.
  void LayOutTableLines();

 private:
  HDC m_dc;
  const CPageLayoutObject& m_layout;
  std::vector<PrintLine> m_lines;
  std::vector<int> m_counters;  // counter k of heading level k at index k - 1
  LayoutArea m_area;
  const std::vector<LevelStyle>& m_levels;
  HRESULT m_startStatus = S_OK;
  bool m_open = false;
  PageObserver m_observer;
};

}  // namespace inkwell
