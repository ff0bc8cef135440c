#pragma once
// Mouse work in the canvases of a disturbance window: selecting a signal
// and dragging it into another row or into a new row above or below a row,
// dragging the measuring axes, growing and shrinking a row with the grips
// of its label area, walking back through a row's signals with clicks in
// the label area; the full-scale value typed into a row's value field. A
// drop that needs a new row is finished by the external event 4711 (the
// dialog calls ZXQueueExtEvent), after the canvas event has returned. This
// file owns the state kept between events (one set for the program).
#include "outside/dialogkit/dm.h"

// ChannelEvent: paint (zx_draw.h) and the mouse; 0.
long ChannelEvent(const DM_Event* event);
// A committed value field of an analogue row (flag bit 16); 1.
long EdittextEvent(const DM_Event* event);
// Finishes a pending drop into a new row.
long ZXQueueExtEvent();

// Rows made by a drop get the heights NORMAL.TPL gives (the dialog's
// raster is half a text line).
constexpr int ZX_NEW_ANA_ROW_HEIGHT = 10;
constexpr int ZX_NEW_DIG_ROW_HEIGHT = 5;
// The heights a row's grips keep it within.
constexpr int ZX_ROW_LOWEST = 4;
constexpr int ZX_ROW_HIGHEST = 20;

void ZXmouseReset();
