#pragma once
// Building blocks of the zone characteristics, each writing points of a
// figure's world point list (angles in degrees, converted with the plotter's
// pi). They overwrite the points already in the list and append only where
// said; a point the list lacks (it could not be allocated) is left out.
#include "hexmire/Figure.h"

namespace hexmire {

// Sets point k of the list when it exists.
void SetPoint(WorldPointList& points, int k, double x, double y);

// Non-directional parallelogram: reactance reach X, resistive half-width R,
// sides at angle phi (0 counts as 0.1 radians). Overwrites points 0..4.
void Quad(WorldPointList& points, double X, double R, double phi);

// Directional quadrilateral through the origin: up the left boundary (angle
// beta), along the reactance line, down the right side (parallel to phi
// through (R, 0)) and back along the directional line at -alpha, cut at -X
// when that line runs below it. sign -1 mirrors it through the origin. A
// zero alpha counts as 0.1 radians, a zero beta or phi as 90 degrees.
// Appends a point for the corner (X cf - R > X cb) and one for the cut.
void DirQuad(WorldPointList& points, double X, double R, double alpha, double beta, double phi, double sign);

// The general fault criteria outline: resistive reaches a and b, forward
// and reverse reactance c and dd, load angle e. Overwrites points 0..8.
void GfcShape(WorldPointList& points, double a, double b, double c, double dd, double e);

}  // namespace hexmire
