#pragma once
// Signal attributes of a disturbance window: the setters of colour,
// visibility, name, line pattern, scale, row and selection, the one-step
// undo per window, the list boxes for colours, line patterns and hidden
// signals, equal scaling of signals with one unit, the typed full-scale
// value and the grid switch. This file owns the list of hidden signals last
// shown; a window's undo mark lives in its record (ZXdistWin::undo).
#include <string_view>

#include "outside/dialogkit/dm.h"

// Undo kinds (the attribute the last change of a signal replaced).
enum : int { ZX_UNDO_COLOUR = 1, ZX_UNDO_VISIBLE = 2, ZX_UNDO_NAME = 3, ZX_UNDO_HANDLE = 4, ZX_UNDO_SCALE = 5 };

// Setters: 1 when the window or signal is not there, else 0; nothing
// happens when the value does not change. The kinds record undo.
int ZXsigSetColour(int n, int digital, int signal, int colour);
int ZXsigSetVisible(int n, int digital, int signal, int visible);
int ZXsigSetName(int n, int digital, int signal, std::string_view name);
int ZXsigSetHandle(int n, int digital, int signal, int handle);
int ZXsigSetScale(int n, int digital, int signal, double scale);
// Moves the signal into another row of its area (the old row goes when it
// empties); marks the template changed.
int ZXsigSetRow(int n, int digital, int signal, int row);
// Selects (and brings to the front of its row) or deselects a signal.
int ZXsigSetSelected(int n, int digital, int signal, int on);
// The channel a signal shows (template dialog); no undo.
int ZXsigSetChannel(int n, int digital, int signal, int channel);

// Runs the setter of the signal's last change with the value it replaced;
// 1 when there was nothing to undo.
int ZXundoApply(int n, int digital, int signal);

// Rotates a row's list (last entry to the front) until a visible signal is
// first, at most once per entry; true when the front changed.
struct ZXchannelRow;
bool ZXrowRotateToVisible(ZXchannelRow& row);
// Brings a signal to the front of its row; true when it moved.
bool ZXrowBringToFront(ZXchannelRow& row, int signal);

// The typed full-scale value of a row's front signal: x (the number less
// the channel's offset) and k (the characters typed less "-" and ".").
void ZXsigTypedScale(int n, int signal, double x, int k);
// Equal scaling of the window's analogue signals (flag off: all 100).
void ZXwinEqualScale(int n, int on);
// 1 when the window holds a hidden signal.
int ZXwinHasHidden(int n);

long DistWinUndo(int n);
long DistWinHide(int n);
long DistWinSetEqualScale(int n, int on);
long ZXdisWinSetGrid(int n, int on);
long LbColourFill(int n, DM_ID list);
long LbColourSetColour(int n, int item);
long LbHandleFill(int n, DM_ID list);
long LbHandleSetHandle(int n, int item);
long LbHiddenFill(int n, DM_ID list, int mark);
long LbHiddenSetVisible(int n, int item);

void ZXsignalReset();
