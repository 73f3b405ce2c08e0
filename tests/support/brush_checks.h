// Checks on the open space carver's brushes, written from the geometry alone: closure by exact
// point equality, convexity, outward winding, point limits, welding. Shared by the unit tests
// and the benchmark; each returns an empty string when the brush passes, else the first fault.
#pragma once

#include <string>
#include <vector>

#include "engine/wholemap/open_space.h"

// Every polygon 3..maxPoints points and flat within `flat`; every directed edge once and its
// reverse once in another polygon; every polygon's vertex normal along the outward normal of
// the plane it names (planes from the tree, box faces from its box) and pointing away from the
// brush's centre; every polygon convex; every point of the brush behind every polygon's plane
// within `flat`; every side longer than minSide.
std::string brushFault(const openspace::Brush& brush, const openspace::Tree& tree, std::size_t maxPoints,
                       double flat, double minSide);

// Two distinct points of the whole output within `weld` of each other on every axis, or "".
std::string weldFault(const std::vector<openspace::Brush>& brushes, double weld);

// Inside a brush by the exact planes its polygons name (`margin` keeps the point clear of them).
bool insideByPlanes(const openspace::Brush& brush, const openspace::Tree& tree, Vec3 p);
// Inside a brush by the planes of its own points.
bool insideByPoints(const openspace::Brush& brush, Vec3 p);

// Random points in the box at least `margin` from every plane of the tree and the box; for each,
// whether the tree puts it in an open leaf must equal whether some brush holds it (by the
// planes, and by the points when byPoints). Returns the first disagreement or "".
std::string pointAgreement(const openspace::Tree& tree, const std::vector<openspace::Brush>& brushes, int samples,
                           double margin, bool byPoints, unsigned seed, int* tested = nullptr);
