// Collision cylinders that together cover a trigger's box, for the editor's Trigger and
// Teleporter actors, which touch through a cylinder, never a box. Plain data in map units.
#pragma once

#include <vector>

#include "engine/geometry/vec3.h"

namespace playable {

struct Cylinder {
    Vec3 centre;
    double radius = 0, halfHeight = 0;
};

// The footprint cut into nx x ny equal cells, each inside the circle through its corners, the
// centres inside the box, every cylinder as tall as the box. Cells are kept near square and at
// most kMaxCylinders of them: a long thin trigger gets a row of circles. An axis whose two
// bounds come in the wrong order is taken between them all the same.
constexpr int kMaxCylinders = 16;
std::vector<Cylinder> coveringCylinders(Vec3 mins, Vec3 maxs);

}  // namespace playable
