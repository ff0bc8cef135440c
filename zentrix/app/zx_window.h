#pragma once
// Disturbance windows: window n (1..3) shows display set n as channel rows
// of analogue and digital curves under one time axis. This file owns what a
// window holds: the window table (three slots), the channel rows and the
// display signals of all windows (fixed tables of 450/900 entries each),
// the colour and handle tables and the label width. It gives a window its
// slot (zx_window_fill.h fills it from its set and template), lays its rows
// out, frees it, and redraws its canvases. A window's record also holds
// what the modules above keep per window (measuring axes, the undo mark),
// so freeing the window frees them; what those modules do when a window's
// selection changes or it is freed they hand in once as hooks
// (ZXwinSetHooks). The kit's objects are never freed: a deleted row's
// canvas and value field are hidden and kept for the next row of the same
// area.
//
// Everything runs on the kit's event-loop thread.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "outside/dialogkit/dm.h"

constexpr int ZX_WIN_COUNT = 3;
constexpr int ZX_OPEN_WIDTH = 97;  // visible samples when a window opens
constexpr int ZX_MAX_ANA_ROWS = 150;
constexpr int ZX_MAX_DIG_ROWS = 300;
constexpr int ZX_MAX_ANA_SIGNALS = 150;
constexpr int ZX_MAX_DIG_SIGNALS = 300;
constexpr int ZX_ANA_TABLE = 450;  // analogue rows / signals of all windows
constexpr int ZX_DIG_TABLE = 900;
constexpr int ZX_COLOURS = 15;
constexpr int ZX_HANDLES = 5;

// Mouse modes of a window (what a held left button drags).
enum : int { ZX_MOUSE_AXIS1 = 1, ZX_MOUSE_AXIS2 = 2, ZX_MOUSE_ANALOGUE = 3, ZX_MOUSE_DIGITAL = 4, ZX_MOUSE_IDLE = 5 };
// Low word of a canvas's user data for the time scale and the zoom bar.
constexpr long long ZX_UD_TIMESCALE = 0;
constexpr long long ZX_UD_ZOOMBAR = 65535;

// Measuring axes of a window (zx_measure.h works them).
struct ZXmeasure {
  int on = 0;
  int angle = 0;   // last computed angle, degrees
  int timeMs = 0;  // last computed time between the axes
  int axis1 = 0;   // sample positions on the set's axis
  int axis2 = 0;
};

// The signal whose last change the window can undo (zx_signal.h works it).
struct ZXundoMark {
  int inUse = 0;
  int digital = 0;
  int signal = 0;
};

struct ZXdistWin {
  int first = 1;        // first visible sample (1-based on the set's axis)
  int width = ZX_OPEN_WIDTH;  // visible samples
  int step = 1;         // every step-th sample is drawn
  int selSignal = 0;    // selected signal, 0 = none
  int selDigital = 0;   // 1 when the selected signal is digital
  int mouseMode = ZX_MOUSE_IDLE;
  int modified = 0;     // 1 after a change a save would keep
  int grid = 0;         // grid lines on
  std::vector<int> anaSignals, digSignals;  // signal numbers shown, template order
  std::vector<int> anaRows, digRows;        // row numbers, top to bottom
  ZXmeasure measure;
  ZXundoMark undo;
};

// What the modules above the window do for it: after its selected signal
// changed (the menu), and as it is freed, before anything goes (the offer
// to save a changed template). Empty hooks do nothing.
struct ZXwinHooks {
  void (*selected)(int n) = nullptr;
  void (*freeing)(int n) = nullptr;
};
// Replaces the hooks; kept across ZXwinReset.
void ZXwinSetHooks(const ZXwinHooks& hooks);

struct ZXchannelRow {
  int window = 0;
  int number = 0;   // the template's row (SEQNO)
  int digital = 0;
  DM_ID canvas = 0;
  DM_ID edit = 0;   // analogue rows: the full-scale value field
  std::string fieldText;  // what the program last put into the field (typing is left alone until it changes)
  int inUse = 0;
  std::vector<int> signals;  // front signal first
};

struct ZXdispSignal {
  int window = 0;
  int number = 0;
  int digital = 0;
  int inUse = 0;
  int channel = 0;       // display channel of the set the signal shows
  int colour = 0;        // 0..14
  int visible = 1;
  std::string name;      // at most 20 characters
  int handle = 0;        // line pattern 0..4
  double scale = 100.0;  // percent
  double scaleValue = 0.0;
  int selected = 0;
  int rescale = 1;
  int row = 0;
  int undoValid = 0;
  int undoKind = 0;
  double undoNumber = 0.0;   // colour, visible, handle, scale before the last change
  std::string undoText;      // name before the last change
  int digits = 2;
};

// The colour table: text object of the shown name, colour object, RGB.
struct ZXcolour {
  const char* textObject;
  const char* colourObject;
  std::string displayName;
  COLORREF rgb = 0;
};
std::array<ZXcolour, ZX_COLOURS>& ZXcolourTable();
// Takes the display names and RGB values from the dialog (at start-up).
void ZXcolourLoad();
// Index of a colour object name (exact), -1 when none.
int ZXcolourFind(std::string_view colourObject);
// RGB of a colour object of the dialog ("BACKGROUND", "RED"); black when missing.
COLORREF ZXdialogColour(const char* colourObject);
// Text object of a line pattern (StSolid .. StDashDotDot), nullptr outside 0..4.
const char* ZXhandleTextObject(int handle);

// The label width in pixels, fixed at the first paint of any row.
int ZXlabelWidth();
bool ZXlabelWidthKnown();
void ZXlabelWidthFix(int pixels);
// Fixes the label width from a row of window n (its canvas's real width
// less the time scale's) when it is not known yet.
void ZXlabelWidthFixFrom(int n, DM_ID rowCanvas);

// Object of window n: "WiDist<n>" followed by sub (".GrAnaWin"); 0 when unknown.
DM_ID ZXwinObject(int n, std::string_view sub = {});
// The group of an area.
DM_ID ZXwinArea(int n, int digital);

// A free window slot for n, its record cleared; null after the message
// (no free slot). Filling it is zx_window_fill.h's work.
ZXdistWin* ZXwinTake(int n);
// Frees the window's data (offers to save a changed template first).
void ZXwinFree(int n);
// The window record, or null (the code 9) when no slot holds n.
ZXdistWin* ZXwinFind(int n);
// Invalidates every canvas of the window (rows with their label area).
void ZXwinRedraw(int n);
// Invalidates an object: a row canvas from the label width on (from 0 with
// the label), only when visible; any other canvas whole; groups and
// windows child by child.
void ZXobjRedraw(DM_ID object, bool withLabel = true);

ZXchannelRow* ZXrowFind(int n, int digital, int row);
// The row whose canvas or value field is the object, or null.
ZXchannelRow* ZXrowOfObject(DM_ID object);
// Creates a row's canvas (and value field) at top with height and
// registers it; null after the message (no free entry, no canvas).
ZXchannelRow* ZXrowCreate(int n, int digital, int row, int top, int height);
// Deletes a row as on window close: hidden, user data 0, out of the
// window's row list, the area laid out again, the entry freed.
void ZXrowDelete(int n, int digital, int row);
// Places the rows with a visible signal from the top; opening also hides
// the rows without one.
void ZXrowLayout(int n, int digital, bool opening = false);
// Visible signals of a row.
int ZXrowVisibleCount(const ZXchannelRow& row);
// Shows or hides a row's canvas and value field.
void ZXrowShow(ZXchannelRow& row, bool show);
void ZXrowRedraw(const ZXchannelRow& row, bool withLabel = false);

ZXdispSignal* ZXsigFind(int n, int digital, int signal);
// A new display signal entry; null after StErrOpenDispSignal.
ZXdispSignal* ZXsigNew(int n, int digital, int signal);
// Makes a signal the selected one (0: none), runs the menu rules.
void ZXselect(int n, int signal, int digital);
void ZXwinSetMouseMode(int n, int mode);
void ZXwinSetModified(int n, int value);

// The trigger time of window n as titles and print frames show it
// ("12 Mar 2024  10:15:30.250"); empty without a trigger.
std::string ZXtriggerText(int n);
// Where and when set n was recorded, as titles and print frames show it:
// "Station: S  Bay: O   12 Mar 2024  10:15:30.250" with station and object
// cut to `cut` characters; without an object "Station: S   12 Mar ...".
std::string ZXplaceAndTimeText(int n, size_t cut);

// Rows of a window of one kind in list order (pointers into the table).
std::vector<ZXchannelRow*> ZXwinRows(int n, int digital);

// Callback: moves the border between the areas (direction != 0 enlarges
// the analogue area); 0.
long DistWinResize(int n, int direction);
// Callback after the window's areas took a new size (a person resized the
// window, or it was arranged): both areas' rows are laid out again, so the
// scroll room fits the new heights; 0.
long DistWinFitAreas(int n);

// Forgets every window, row, signal and the label width (tests; the kit's
// objects are not touched).
void ZXwinReset();
