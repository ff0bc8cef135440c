#pragma once
// Measuring axes of a disturbance window: two vertical axes across all
// rows, their distance as a time in milliseconds and as a phase angle at
// the set's nominal frequency. This file owns the measuring slots (three,
// one per window), taken when measuring is first switched on or asked
// about and released when the window closes.
struct ZXmeasure {
  int on = 0;
  int angle = 0;   // last computed angle, degrees
  int timeMs = 0;  // last computed time between the axes
  int axis1 = 0;   // sample positions on the set's axis
  int axis2 = 0;
};

// Switches measuring on or off (axes placed anew at a quarter and three
// quarters of the view), redraws both areas; 1.
long DistWinMeasure(int n);
// Whether measuring is on (taking a slot when the window has none; 0
// after StErrOpenMeasureAxis).
int ZXmeasureIsOn(int n);
// The window's slot, or null when it has none.
const ZXmeasure* ZXmeasureOf(int n);
// 1 when x (pixels of a row canvas W wide) lies on the axis.
int ZXmeasureHit(int n, int axis, int canvasWidth, int x);
// Moves the axis to x; read-outs and the window follow.
void ZXmeasureDrag(int n, int axis, int canvasWidth, int x);
// Computes the read-outs and writes them to StAngleVal and StTimeVal
// (nothing when the set has no rate); 0, or 1 without a rate.
int ZXmeasureResult(int n);
void ZXmeasureRelease(int n);
void ZXmeasureReset();
