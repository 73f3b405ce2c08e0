#include "engine/wholemap/triggers.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/box3.h"

namespace playable {

std::vector<Cylinder> coveringCylinders(Vec3 a, Vec3 b) {
    // A trigger one unit thin comes inside out (Box3::around); the game grows it again.
    const auto [mins, maxs] = Box3::around(a, b);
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
