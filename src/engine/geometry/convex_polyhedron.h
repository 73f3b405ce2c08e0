// Convex polyhedra as lists of planar faces, split by planes in double precision. The open
// space carver (open_space.cpp) builds its cells with these; nothing here knows the map.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry/vec3.h"

namespace openspace {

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
