// Convex polyhedra as lists of planar faces, split by planes in double precision. The open
// space carver (open_space.cpp) builds its cells with these; nothing here knows the map.
#pragma once

#include <cstdint>
#include <vector>

namespace openspace {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Twice a polygon's area as a vector along its normal, by Newell's method: the right-handed
// normal of its winding, steady on polygons a little off one plane.
inline Vec3 areaNormal(const std::vector<Vec3>& points) {
    Vec3 n;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 a = points[i], b = points[(i + 1) % points.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Where a face lies. plane >= 0: the input plane of that index, the polyhedron on its front
// side (normal . p - dist >= 0) when `front`, so that the face's outward normal is -normal,
// else on its back side (outward +normal). plane = -1 - k: face k of the box the polyhedron
// was cut from, k = 0..5 for -X, +X, -Y, +Y, -Z, +Z, outward normal pointing out of the box.
struct PlaneRef {
    std::int32_t plane = 0;
    bool front = false;
};
inline bool operator==(PlaneRef a, PlaneRef b) { return a.plane == b.plane && (a.plane < 0 || a.front == b.front); }
constexpr std::int32_t boxFaceRef(int k) { return -1 - k; }

// Points counter-clockwise seen from outside: (p1 - p0) x (p2 - p1) points out of the solid.
struct Face {
    std::vector<Vec3> points;
    PlaneRef on;
};
using Polyhedron = std::vector<Face>;  // empty: nothing left

// The six faces of the box, each a quad, references boxFaceRef(0..5).
Polyhedron boxPolyhedron(Vec3 mins, Vec3 maxs);

// Splits `in` by the plane normal . p = dist. Points within `onPlane` of it count as on it and
// go to both parts unmoved; crossing points are interpolated from the front end of an edge, so
// that both parts and both faces of an edge get bit-identical points. The cap on the plane is
// referenced {planeRef, true} in the front part and {planeRef, false} in the back part. A part
// with nothing beyond the plane's band is left empty. front or back may be null.
void splitPolyhedron(const Polyhedron& in, Vec3 normal, double dist, std::int32_t planeRef, double onPlane,
                     Polyhedron* front, Polyhedron* back);

// The convex hull of `points`, which lie near one plane, counter-clockwise seen from the side
// `outward` points to; collinear and repeated points dropped.
std::vector<Vec3> planarHull(const std::vector<Vec3>& points, Vec3 outward);

double polyhedronVolume(const Polyhedron& p);
std::size_t pointCount(const Polyhedron& p);

}  // namespace openspace
