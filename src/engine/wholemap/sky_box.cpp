/*
 * Turns a model's bounds into one brush of empty contents, moving its polygons over from
 * boxPolyhedron's faces.
 */
#include "engine/wholemap/sky_box.h"

namespace playable {

SkyBox skyBox(Vec3 mins, Vec3 maxs) {
    const double h = kSkyBoxSide / 2;
    // With the top at z 100 the centre is at 292, the cube spanning 164 to 420.
    const Vec3 centre{(mins.x + maxs.x) / 2, (mins.y + maxs.y) / 2, maxs.z + kSkyBoxGap + h};
    SkyBox sky;
    sky.zonePoint = centre;
    sky.brush.contents = openspace::kEmpty;
    const Vec3 lo = centre - Vec3{h, h, h}, hi = centre + Vec3{h, h, h};
    for (openspace::Face& face : openspace::boxPolyhedron(lo, hi))
        sky.brush.polygons.push_back({std::move(face.points), face.on});
    return sky;
}

}  // namespace playable
