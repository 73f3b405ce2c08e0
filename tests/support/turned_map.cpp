/*
 * Rotates a loaded map and its tree in place about the origin, so that points, texture axes,
 * planes and bounding boxes still agree with each other. Each call adds its turn to what is
 * already there.
 */
#include "support/turned_map.h"

#include <algorithm>
#include <cmath>

namespace {

// Holds the cosines and sines of both angles. Yaw turns about z first, then pitch about x: with
// both at 90 degrees, (1, 0, 0) goes to (0, 1, 0) and on to (0, 0, 1).
struct Turn {
    double cy, sy, cp, sp;
    void apply(double& x, double& y, double& z) const {
        const double x1 = cy * x - sy * y, y1 = sy * x + cy * y;
        const double y2 = cp * y1 - sp * z, z2 = sp * y1 + cp * z;
        x = x1, y = y2, z = z2;
    }
    void apply(Vector3& v) const {
        double x = v.x, y = v.y, z = v.z;
        apply(x, y, z);
        v = {float(x), float(y), float(z)};
    }
    void apply(float* v) const {
        double x = v[0], y = v[1], z = v[2];
        apply(x, y, z);
        v[0] = float(x), v[1] = float(y), v[2] = float(z);
    }
    // The box around the turned corners of mins..maxs.
    void box(float* mins, float* maxs) const {
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (int c = 0; c < 8; ++c) {
            // The bits of c pick the corner: 5 takes the maximum x, minimum y and maximum z.
            float p[3] = {c & 1 ? maxs[0] : mins[0], c & 2 ? maxs[1] : mins[1], c & 4 ? maxs[2] : mins[2]};
            apply(p);
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
        // Written only now, as every corner is built from the old bounds.
        std::copy(lo, lo + 3, mins);
        std::copy(hi, hi + 3, maxs);
    }
};

}  // namespace

// Takes degrees. Turning texture axes together with the vertices keeps their dot products, up to
// rounding, so textures stay in place on the surfaces.
void turnMap(Map& map, MapTree& tree, double yaw, double pitch) {
    const double y = yaw * std::acos(-1.0) / 180, p = pitch * std::acos(-1.0) / 180;
    const Turn turn{std::cos(y), std::sin(y), std::cos(p), std::sin(p)};
    const std::int32_t vertices = std::min<std::int64_t>(map.vertexCount, std::int64_t(map.reachableRecords));
    for (std::int32_t i = 0; i < vertices; ++i) turn.apply(map.vertices[i]);
    const std::int32_t texInfos = std::min<std::int64_t>(map.texInfoCount, std::int64_t(map.reachableRecords));
    for (std::int32_t i = 0; i < texInfos; ++i) turn.apply(map.texInfos[i].sAxis), turn.apply(map.texInfos[i].tAxis);
    for (std::int32_t i = 0; i < map.modelCount; ++i) {
        MapModel& m = map.models[i];
        float lo[3] = {m.mins.x, m.mins.y, m.mins.z}, hi[3] = {m.maxs.x, m.maxs.y, m.maxs.z};
        turn.box(lo, hi);
        m.mins = {lo[0], lo[1], lo[2]}, m.maxs = {hi[0], hi[1], hi[2]};
        turn.apply(m.origin);
    }
    // A turn about the origin keeps a plane's distance from it, so only the normal changes.
    for (bsptree::Plane& plane : tree.planes) turn.apply(plane.normal);
    turn.box(tree.mins, tree.maxs);
}
