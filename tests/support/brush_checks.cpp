/*
 * Checks carved brushes in three ways: brushFault tests one brush by its own corners, edges and
 * named planes, weldFault compares the corners of all brushes, and pointAgreement drops random
 * points to see whether tree and brushes agree on what is open. namedPlane gives the plane a
 * polygon refers to, while newell and average rebuild one from the polygon's points, so that the
 * two can be compared.
 */
#include "support/brush_checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

using openspace::Brush;
using openspace::BrushPolygon;
using openspace::Tree;

namespace {

std::string str(Vec3 p) {
    std::ostringstream s;
    s.precision(17);
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

// Sums the edge terms into a vector twice the polygon's area long, on the side from which the
// points run counter-clockwise, then scales it to length 1. The square (0,0,0) (1,0,0) (1,1,0)
// (0,1,0) sums to z = 2 and gives (0,0,1). A polygon without area keeps the zero vector instead of
// dividing by zero.
Vec3 newell(const std::vector<Vec3>& pts) {
    Vec3 n{};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec3 a = pts[i], b = pts[(i + 1) % pts.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    const double len = std::sqrt(dot(n, n));
    return len > 0 ? (1.0 / len) * n : n;
}

Vec3 average(const std::vector<Vec3>& pts) {
    Vec3 c{};
    for (const Vec3& p : pts) c = c + p;
    return (1.0 / double(pts.size())) * c;
}

// The outward plane a polygon names: inside where n . p - offset <= 0.
void namedPlane(const Tree& tree, openspace::PlaneRef on, Vec3& n, double& offset) {
    if (on.plane < 0) {
        // Box faces are numbered -1 to -6, low side then high side for x, y and z. -1 gives k = 0,
        // normal -x and offset -mins[0]; -4 gives k = 3, normal +y and offset maxs[1].
        const int k = -1 - on.plane, axis = k / 2;
        const double sign = k % 2 ? 1 : -1;
        n = {axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
        offset = k % 2 ? tree.maxs[axis] : -double(tree.mins[axis]);
        return;
    }
    const openspace::Plane& p = tree.planes[std::size_t(on.plane)];
    n = {p.normal[0], p.normal[1], p.normal[2]};
    offset = p.dist;
    // A brush in front of the plane has its outside behind it; normal and offset change sign
    // together, so the plane itself stays the same.
    if (on.front) n = -1.0 * n, offset = -offset;
}

using Key = std::tuple<double, double, double>;
Key keyOf(Vec3 p) { return {p.x, p.y, p.z}; }

}  // namespace

std::string brushFault(const Brush& brush, const Tree& tree, std::size_t maxPoints, double flat, double minSide) {
    if (brush.polygons.size() < 4) return "fewer than four polygons";
    std::vector<Vec3> all;
    for (const BrushPolygon& p : brush.polygons) all.insert(all.end(), p.points.begin(), p.points.end());
    const Vec3 centre = average(all);
    std::map<std::pair<Key, Key>, int> edges;
    for (std::size_t i = 0; i < brush.polygons.size(); ++i) {
        const BrushPolygon& poly = brush.polygons[i];
        const std::string at = "polygon " + std::to_string(i) + ": ";
        const std::size_t n = poly.points.size();
        if (n < 3 || n > maxPoints) return at + std::to_string(n) + " points";
        const Vec3 normal = newell(poly.points);
        const Vec3 c = average(poly.points);
        for (const Vec3& p : poly.points)
            if (std::fabs(dot(normal, p - c)) > flat) return at + "not flat at " + str(p);
        Vec3 named;
        double offset;
        namedPlane(tree, poly.on, named, offset);
        // 0.99 is the cosine of about 8 degrees, the most the two normals may lean apart. A
        // polygon without area has a zero normal and stops here.
        if (dot(named, normal) < 0.99) return at + "does not face the way its plane says";
        if (dot(normal, centre - c) >= 0) return at + "faces into the brush";
        for (std::size_t k = 0; k < n; ++k) {
            const Vec3 a = poly.points[k], b = poly.points[(k + 1) % n], d = poly.points[(k + 2) % n];
            const Vec3 e = b - a;
            if (std::sqrt(dot(e, e)) <= minSide) return at + "side " + str(a) + " " + str(b) + " too short";
            // b's distance inside the line from a to d: past the collinear tolerance is a dent.
            const Vec3 ad = d - a;
            const double span = std::sqrt(dot(ad, ad));
            // The cross product over the span is b's signed height over the line from a to d,
            // positive at a convex corner. With normal +z, a (0,0), b (1,0.02), d (2,0) gives
            // -0.04 / 2 = -0.02, a dent.
            if (span > 0 && dot(cross(e, d - b), normal) / span < -0.01) return at + "not convex at " + str(b);
            // The insert fails when this directed edge is already there, as when two neighbours
            // wind the same way; the stored index serves the partner check below.
            if (!edges.emplace(std::pair{keyOf(a), keyOf(b)}, int(i)).second) return at + "edge twice " + str(a);
        }
        for (const Vec3& p : all)
            if (dot(normal, p - c) > flat) return at + "point " + str(p) + " in front of it: not convex";
    }
    // Needs the edges of every polygon in the map first. Partners must match exactly: a side that
    // only the neighbour splits with an extra corner has no reverse and counts as open.
    for (const auto& [e, poly] : edges) {
        auto it = edges.find({e.second, e.first});
        if (it == edges.end()) return "edge from " + std::to_string(poly) + " has no partner: not closed";
        if (it->second == poly) return "edge and its reverse in one polygon";
    }
    return {};
}

std::string weldFault(const std::vector<Brush>& brushes, double weld) {
    std::vector<Vec3> pts;
    for (const Brush& b : brushes)
        for (const BrushPolygon& p : b.polygons) pts.insert(pts.end(), p.points.begin(), p.points.end());
    std::sort(pts.begin(), pts.end(), [](Vec3 a, Vec3 b) { return keyOf(a) < keyOf(b); });
    // Exact copies are shared corners, not weld faults. unique drops only adjacent copies, so the
    // sort has to come first.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Sorted by x: only the run within `weld` on x can be near.
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (std::size_t j = i + 1; j < pts.size() && pts[j].x - pts[i].x <= weld; ++j)
            if (std::fabs(pts[j].y - pts[i].y) <= weld && std::fabs(pts[j].z - pts[i].z) <= weld)
                return "points " + str(pts[i]) + " and " + str(pts[j]) + " are within the weld distance";
    return {};
}

bool insideByPlanes(const Brush& brush, const Tree& tree, Vec3 p) {
    for (const BrushPolygon& poly : brush.polygons) {
        Vec3 n;
        double offset;
        namedPlane(tree, poly.on, n, offset);
        if (dot(n, p) - offset > 0) return false;
    }
    return true;
}

bool insideByPoints(const Brush& brush, Vec3 p) {
    for (const BrushPolygon& poly : brush.polygons)
        if (dot(newell(poly.points), p - average(poly.points)) > 0) return false;
    return true;
}

// Draws points, drops those too near a plane, and compares leafAt with the brushes listed in the
// point's grid cell. tested is written only when no disagreement is found; on a fault the caller's
// value is unchanged.
std::string pointAgreement(const Tree& tree, const std::vector<Brush>& brushes, int samples, double margin,
                           bool byPoints, unsigned seed, int* tested) {
    struct Box {
        Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    };
    std::vector<Box> boxes(brushes.size());
    for (std::size_t i = 0; i < brushes.size(); ++i)
        for (const BrushPolygon& poly : brushes[i].polygons)
            for (const Vec3& v : poly.points) {
                boxes[i].lo = {std::min(boxes[i].lo.x, v.x), std::min(boxes[i].lo.y, v.y), std::min(boxes[i].lo.z, v.z)};
                boxes[i].hi = {std::max(boxes[i].hi.x, v.x), std::max(boxes[i].hi.y, v.y), std::max(boxes[i].hi.z, v.z)};
            }
    // A coarse grid of the brushes' boxes, so that each point meets a few brushes.
    constexpr int kGrid = 24;
    const Vec3 lo{tree.mins[0], tree.mins[1], tree.mins[2]}, hi{tree.maxs[0], tree.maxs[1], tree.maxs[2]};
    const Vec3 size = hi - lo;
    // Turns a coordinate into a cell from 0 to 23. With l = -100 and s = 240, 35 gives 13.5 and so
    // cell 13; the far end 140 gives 24, which the clamp brings to 23. An axis without extent uses
    // cell 0.
    auto cellOf = [&](double v, double l, double s) {
        return std::clamp(int(s > 0 ? (v - l) / s * kGrid : 0), 0, kGrid - 1);
    };
    std::vector<std::vector<std::size_t>> grid(kGrid * kGrid * kGrid);
    for (std::size_t i = 0; i < brushes.size(); ++i) {
        const Box& b = boxes[i];
        // The extra unit on each side matches the box test in the sampling loop: with less here, a
        // point passing that test could fall in a cell that does not list the brush.
        for (int x = cellOf(b.lo.x - 1, lo.x, size.x); x <= cellOf(b.hi.x + 1, lo.x, size.x); ++x)
            for (int y = cellOf(b.lo.y - 1, lo.y, size.y); y <= cellOf(b.hi.y + 1, lo.y, size.y); ++y)
                for (int z = cellOf(b.lo.z - 1, lo.z, size.z); z <= cellOf(b.hi.z + 1, lo.z, size.z); ++z)
                    grid[std::size_t((x * kGrid + y) * kGrid + z)].push_back(i);
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(lo.x, hi.x), uy(lo.y, hi.y), uz(lo.z, hi.z);
    int count = 0;
    // Rejected draws count as attempts, so the loop ends even when the planes leave little room;
    // count may then fall short of samples.
    for (int attempt = 0; attempt < samples * 20 && count < samples; ++attempt) {
        const Vec3 p{ux(rng), uy(rng), uz(rng)};
        bool clear = p.x - lo.x >= margin && hi.x - p.x >= margin && p.y - lo.y >= margin && hi.y - p.y >= margin &&
                     p.z - lo.z >= margin && hi.z - p.z >= margin;
        for (std::size_t k = 0; clear && k < tree.planes.size(); ++k) {
            const openspace::Plane& pl = tree.planes[k];
            clear = std::fabs(pl.normal[0] * p.x + pl.normal[1] * p.y + pl.normal[2] * p.z - pl.dist) >= margin;
        }
        if (!clear) continue;
        ++count;
        const std::int32_t leaf = openspace::leafAt(tree, p);
        if (leaf < 0) return "no leaf for " + str(p);
        const bool open = openspace::isOpen(tree.leaves[std::size_t(leaf)].contents);
        const auto& near = grid[std::size_t((cellOf(p.x, lo.x, size.x) * kGrid + cellOf(p.y, lo.y, size.y)) * kGrid +
                                            cellOf(p.z, lo.z, size.z))];
        int byPlanes = 0, byPts = 0;
        std::int32_t contents = 0;
        for (std::size_t i : near) {
            const Box& b = boxes[i];
            if (p.x < b.lo.x - 1 || p.y < b.lo.y - 1 || p.z < b.lo.z - 1 || p.x > b.hi.x + 1 || p.y > b.hi.y + 1 ||
                p.z > b.hi.z + 1)
                continue;
            // contents keeps the last brush that matches. It is read only after the check for more
            // than one brush, so by then it belongs to the single holder.
            if (insideByPlanes(brushes[i], tree, p)) ++byPlanes, contents = brushes[i].contents;
            if (byPoints && insideByPoints(brushes[i], p)) ++byPts;
        }
        if ((byPlanes > 0) != open)
            return str(p) + " is in leaf " + std::to_string(leaf) + " (contents " +
                   std::to_string(tree.leaves[std::size_t(leaf)].contents) + ") but in " + std::to_string(byPlanes) +
                   " brushes by their planes";
        if (byPlanes > 1) return str(p) + " is in " + std::to_string(byPlanes) + " brushes";
        if (open && contents != tree.leaves[std::size_t(leaf)].contents) return str(p) + " is in a brush of other contents";
        if (byPoints && (byPts > 0) != open)
            return str(p) + " is in leaf " + std::to_string(leaf) + " but in " + std::to_string(byPts) +
                   " brushes by their points";
    }
    if (tested) *tested = count;
    return {};
}
