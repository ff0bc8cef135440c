#pragma once
// Printing a disturbance: the curves of a window (the part shown or the
// whole recording) on pages of 1000 x 1000 units with frame, time axis,
// scale bars, legends, analogue and digital rows; the header text, the
// comment and the template list; and the unattended print of one
// recording on the automatic printers that the print run uses.
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"

// One signal of the print list.
struct ZXprintItem {
  int digital = 0;
  int signal = 0;
  int channel = 0;
  int colour = 0;
  int visible = 1;
  int handle = 0;
  double scale = 100.0;
  int row = 0;
  int height = 0;    // row height (raster units; doubled for the part shown)
  int position = 0;  // the row's top + 1
  std::string name;
};
struct ZXprintRow {
  int row = 0;
  int height = 0;  // the largest item height
  int position = 0;
  std::vector<ZXprintItem> items;  // by signal number, descending
};
struct ZXprintRows {
  std::vector<ZXprintRow> analogue, digital;
};
// The print list of window n: displayed (the rows within the areas' visible
// ranges, heights doubled) or all rows; only visible signals.
ZXprintRows ZXprintListOfWindow(int n, bool displayed);
// The print list from the stored template entries of set n.
ZXprintRows ZXprintListOfTemplate(int n);

// How the samples fall on pages.
struct ZXpagePlan {
  int step = 1;        // s: every step-th sample
  int points = 0;      // P: points on a page with label margin
  long long start = 1;  // the first sample printed
  long long end = 1;    // one past the last sample printed
  bool onePage = false;
  double spacing = 0;  // D: units between two points
};
ZXpagePlan ZXprintPlan(int first, int width, int total, bool whole, bool interactive, int valuesPerPage);
// Points on a page without label margin: P + 150 x (P / 850).
int ZXprintPointsWithoutMargin(int points);

// The curves of window (set) n on the current printer; 0, 20 when the
// printer refused the document, 1 when a page failed.
int ZXprintCurves(int n, int whole, int interactive);
// The pages such a print has (every block's pages).
int ZXprintPageCount(int n, int whole, int interactive);
// Draws page `number` (from 1) of block `block` (from 0) of that print on
// any context (the page mapping is set and put back); false when there is
// no such page. The printer font is the context's current font.
bool ZXprintDrawPage(HDC dc, int n, int whole, int interactive, int block, int number);
int ZXprintHeader(int n, int ownPrinter);
int ZXprintComment(int n, int ownPrinter);
int ZXprintTemplate(int n, int ownPrinter);
// The print run's print of one recording; 0 when printed, else the code.
int ZXprintOnAutoPrinters(std::string_view fileName, std::string_view folder, int format, int headerOnly,
                          int setOption);
// The outcome the print run keeps of a code of ZXprintOnAutoPrinters.
enum class ZXprintResult { Printed, NotOpened, NotPrinted };
ZXprintResult ZXprintLastResult();
// Forgets the last result (tests).
void ZXprintReset();

long DistWinPrint(int n, std::string_view choice);
long ZXpriOutDist(int n, int whole, int interactive);

// Installs the print run's printing (ZXprintHooksSet).
void ZXprintInstallRun();
