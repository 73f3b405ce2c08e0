// The engine's one axis-aligned box, in double: the liquids' brush boxes, the roles' model boxes,
// a faceless model's stand-in and a trigger's footprint.
#pragma once

#include <algorithm>

#include "engine/geometry/vec3.h"

struct Box3 {
    // Empty, mins above maxs, until a point is added.
    Vec3 mins{1e300, 1e300, 1e300}, maxs{-1e300, -1e300, -1e300};

    // The box with corners a and b, whichever way round they come: a compiler shrinks a model's
    // box by a unit each way, which turns a model one unit thin inside out.
    static Box3 around(Vec3 a, Vec3 b) {
        return {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
    }
    void expand(Vec3 p) {
        mins = {std::min(mins.x, p.x), std::min(mins.y, p.y), std::min(mins.z, p.z)};
        maxs = {std::max(maxs.x, p.x), std::max(maxs.y, p.y), std::max(maxs.z, p.z)};
    }
    // Within `slack` of the box, sides included.
    bool contains(Vec3 p, double slack = 0) const {
        return p.x >= mins.x - slack && p.x <= maxs.x + slack && p.y >= mins.y - slack && p.y <= maxs.y + slack &&
               p.z >= mins.z - slack && p.z <= maxs.z + slack;
    }
    // The two boxes overlap or lie within `slack` of each other.
    bool meets(const Box3& o, double slack = 0) const {
        return mins.x <= o.maxs.x + slack && o.mins.x <= maxs.x + slack && mins.y <= o.maxs.y + slack &&
               o.mins.y <= maxs.y + slack && mins.z <= o.maxs.z + slack && o.mins.z <= maxs.z + slack;
    }
    Vec3 centre() const { return (mins + maxs) * 0.5; }
};
