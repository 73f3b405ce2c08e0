#include "engine/wholemap/triggers.h"

#include <algorithm>
#include <cmath>

namespace playable {

std::vector<Cylinder> coveringCylinders(Vec3 a, Vec3 b) {
    // Compilers shrink a model's box by a unit each way (the game grows it again), which turns
    // a trigger one unit thin inside out: its two sides are taken in either order.
    const Vec3 mins{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    const Vec3 maxs{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    const double w = std::max(maxs.x - mins.x, 0.0), d = std::max(maxs.y - mins.y, 0.0);
    const double h = std::max(maxs.z - mins.z, 0.0);
    // Square cells of the short side, or larger ones when that would take too many.
    const double side = std::max({std::min(w, d), std::sqrt(w * d / kMaxCylinders), std::max(w, d) / kMaxCylinders, 1.0});
    const int nx = std::clamp(int(std::ceil(w / side - 1e-9)), 1, kMaxCylinders);
    const int ny = std::clamp(int(std::ceil(d / side - 1e-9)), 1, kMaxCylinders / nx);
    const double cw = w / nx, cd = d / ny;
    // The circle through a cell's corners, with room for the written figures' rounding.
    const double radius = std::sqrt(cw * cw + cd * cd) / 2 * 1.001 + 0.01;
    std::vector<Cylinder> out;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            out.push_back({{mins.x + (i + 0.5) * cw, mins.y + (j + 0.5) * cd, (mins.z + maxs.z) / 2}, radius, h / 2 + 0.01});
    return out;
}

}  // namespace playable
