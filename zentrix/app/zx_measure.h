#pragma once
// Measuring axes of a disturbance window: two vertical axes across all
// rows, their distance as a time in milliseconds and as a phase angle at
// the set's nominal frequency. The axes are part of the window's record
// (ZXdistWin::measure) and go with it.
#include "zentrix/app/zx_window.h"

// Switches measuring on or off (axes placed anew at a quarter and three
// quarters of the view), redraws both areas; 1.
long DistWinMeasure(int n);
// Whether measuring is on (0 for a window that is not open).
int ZXmeasureIsOn(int n);
// The window's axes, or null when the window is not open.
const ZXmeasure* ZXmeasureOf(int n);
// 1 when x (pixels of a row canvas W wide) lies on the axis.
int ZXmeasureHit(int n, int axis, int canvasWidth, int x);
// Moves the axis to x; read-outs and the window follow.
void ZXmeasureDrag(int n, int axis, int canvasWidth, int x);
// Computes the read-outs and writes them to StAngleVal and StTimeVal
// (nothing when the set has no rate); 0, or 1 without a rate.
int ZXmeasureResult(int n);
