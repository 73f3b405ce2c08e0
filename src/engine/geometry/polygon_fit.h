// Geometry that fits a face to what the editor keeps of a polygon: collinear points dropped,
// pieces of a bounded vertex count, and the texture base that reproduces the map's texturing.
// Called by the polygon writer when a style asks for it and by the whole map's world brushes;
// pure functions of their arguments.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/generation/editor_generation.h"
#include "engine/geometry/vec3.h"
#include "engine/map/records.h"

constexpr std::uint32_t kEditorVertexLimit = editorTraits(EditorGeneration::ue1).vertexLimit;  // the first generation's

// Map compilers put T-junction points within 0.0042 units of a straight edge and real corners
// at least 0.086 off the line through their neighbours.
constexpr double kCollinearTolerance = 0.01;  // map units

// Positions (into points, ascending) of the vertices kept once collinear ones go: a point whose
// distance from the straight line through its kept neighbours is below `tolerance`. Every point
// left out lies that close to the line through the kept points either side of it, so the
// outline moves by less than the tolerance. A face keeps at least 3; the result is the same
// whichever vertex the loop starts at. `kept` is cleared first.
void dropCollinear(const Vec3* points, int n, double tolerance, std::vector<int>& kept);

// Convex pieces of a convex polygon of n vertices (n > limit >= 3), at most `limit` vertices
// each, in order, winding kept, together covering it exactly: appended to `positions` (into
// 0..n-1), with each piece's vertex count appended to `sizes`. The pieces are as few as any
// cut along diagonals allows, of nearly equal size, laid out as a strip across the polygon
// rather than a fan around one corner. With n <= limit the one piece is the whole polygon.
void splitConvex(int n, int limit, std::vector<int>& positions, std::vector<int>& sizes);

// The point Q on the plane of the face (Newell normal N of its points through their centroid)
// with Q·S = -s0 and Q·T = -t0. 0 when that 3x3 system is singular: |N·(S×T)| not above
// 1e-6·|N|·|S|·|T| (the axes nearly parallel, the projection nearly edge-on to the face, or
// the face without area), or anything is not finite.
int textureBase(const BspTexInfo& ti, const Vec3* points, int n, Vec3& q);
// What Q takes of the points: N, and N·C with C their centroid. Faces that give the same
// plane to the last bit give the same Q.
struct FacePlane {
    Vec3 normal;
    double offset;
};
FacePlane facePlane(const Vec3* points, int n);  // n >= 3
// The same plane, of point(0) .. point(n-1): for points that are not held as Vec3, such as a
// face's corners read from the map's vertices, so that they need not be copied out first.
template <class PointAt>
FacePlane facePlaneOf(PointAt point, int n) {  // n >= 3
    // Relative to the first point: the sums stay small for a face far from the map's origin.
    const Vec3 origin = point(0);
    // Each point is taken relative to the origin once, and is the next edge's start.
    const Vec3 first = origin - origin;
    Vec3 normal{0, 0, 0}, sum{0, 0, 0}, a = first;
    for (int i = 0; i < n; ++i) {
        const Vec3 b = i + 1 == n ? first : point(i + 1) - origin;
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
        sum = sum + a;
        a = b;
    }
    const Vec3 centre = origin + sum * (1.0 / n);
    return {normal, dot(normal, centre)};
}
int textureBase(const BspTexInfo& ti, const FacePlane& plane, Vec3& q);
