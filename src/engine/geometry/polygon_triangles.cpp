/*
 * Cuts a polygon into triangles by clipping one corner at a time from a shrinking list of indices.
 * Each round scans the corners left, using the sign of the turn to pass over reflex ones and a
 * containment test to reject blocked ones. Whatever the loop leaves becomes the last triangle or a
 * fan.
 */
#include "engine/geometry/polygon_triangles.h"

namespace {

double turn(Vec3 a, Vec3 b, Vec3 c, Vec3 normal) { return dot(cross(b - a, c - b), normal); }

// Inside or on the triangle a b c (counter-clockwise about normal).
bool within(Vec3 p, Vec3 a, Vec3 b, Vec3 c, Vec3 normal) {
    // Points on an edge count as inside, so a corner merely touching the candidate triangle blocks
    // that ear.
    return dot(cross(b - a, p - a), normal) >= 0 && dot(cross(c - b, p - b), normal) >= 0 &&
           dot(cross(a - c, p - c), normal) >= 0;
}

}  // namespace

std::vector<std::array<std::uint32_t, 3>> polygonTriangles(std::span<const Vec3> points, Vec3 normal) {
    std::vector<std::array<std::uint32_t, 3>> out;
    std::vector<std::uint32_t> left;
    for (std::uint32_t i = 0; i < points.size(); ++i) left.push_back(i);
    while (left.size() > 3) {
        const std::size_t n = left.size();
        std::size_t best = n, straight = n;
        double bestShape = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 a = points[left[(i + n - 1) % n]], b = points[left[i]], c = points[left[(i + 1) % n]];
            const double t = turn(a, b, c, normal);
            // An exactly straight corner goes first, without a triangle; its removal changes both
            // neighbours' turns, so the scan starts again.
            if (t == 0) {
                straight = i;
                break;
            }
            if (t < 0) continue;
            bool ear = true;
            for (std::size_t j = 0; j < n && ear; ++j) {
                if (j == i || j == (i + 1) % n || j == (i + n - 1) % n) continue;
                ear = !within(points[left[j]], a, b, c, normal);
            }
            if (!ear) continue;
            // Sides 1, 1 and root 2 give 1 / 4 = 0.25; slivers tend to 0.
            const double shape = t / (dot(b - a, b - a) + dot(c - b, c - b) + dot(a - c, a - c));
            if (best == n || shape > bestShape) best = i, bestShape = shape;
        }
        if (straight < n) {
            left.erase(left.begin() + std::ptrdiff_t(straight));
            continue;
        }
        if (best == n) break;
        out.push_back({left[(best + n - 1) % n], left[best], left[(best + 1) % n]});
        left.erase(left.begin() + std::ptrdiff_t(best));
    }
    if (left.size() == 3 && turn(points[left[0]], points[left[1]], points[left[2]], normal) != 0) {
        out.push_back({left[0], left[1], left[2]});
        return out;
    }
    // Runs only after the loop found no ear: four indices left give (0, 1, 2) and (0, 2, 3).
    for (std::size_t i = 1; left.size() > 3 && i + 1 < left.size(); ++i) out.push_back({left[0], left[i], left[i + 1]});
    return out;
}
