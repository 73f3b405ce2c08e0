// Triangles that tile a planar polygon exactly, each turning as the polygon does: for faces that
// are convex but for the rounding of their corners, where a fan from one corner would fold a
// sliver back over its neighbours. For the glTF writer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/geometry/vec3.h"

// `points`: a simple polygon, counter-clockwise about `normal` (a unit vector), no two
// neighbours equal. Ear clipping: each time the ear of best shape (twice its area over the sum of
// its squared sides) whose triangle holds no other corner; a corner in line with its
// neighbours is passed by (it adds no area). The triangles index `points`; none when the polygon
// has no area. A polygon that rounding made no ear of is finished as a fan.
std::vector<std::array<std::uint32_t, 3>> polygonTriangles(std::span<const Vec3> points, Vec3 normal);
