// Closure read strictly, apart from the program's own check: every edge of a brush run back
// along, end to end and with no gap, by edges of its other polygons lying on it within a
// tolerance either way round (each edge's ends near the other's line), whatever their lengths.
// The map check allows gaps and skips edges up to its tolerance and judges only by the line
// through the edge itself; a brush this reading passes, that one passes too.
#pragma once

#include <string>
#include <vector>

#include "support/test_points.h"

// The first edge not covered so, as "edge K of polygon I: covered to R of its L units"
// (numbered from 1), or "" when every edge is.
std::string uncoveredEdge(const std::vector<std::vector<P>>& polygons, double tolerance);
