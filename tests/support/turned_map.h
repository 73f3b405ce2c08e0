// A loaded map turned in place about the origin, for the whole map's tests: the corpus's maps
// are nearly all walls along the axes, and turned they give the carver and the texture cuts
// planes and edges in every direction, as maps built at angles have.
#pragma once

#include "engine/map/map.h"
#include "engine/map/map_tree.h"

// Turned by `yaw` degrees about Z, then by `pitch` about X: the vertices, the projections'
// axes (so that every point keeps its texel), the models' boxes and origins, the tree's planes
// and its box. The entities stay where they were.
void turnMap(Map& map, MapTree& tree, double yaw, double pitch);
