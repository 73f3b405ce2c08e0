// The geometry that fits faces to the editor's polygons: collinear points, convex pieces and
// the texture base, on shapes whose answers are known by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/geometry/polygon_fit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 64-unit square in the z = 0 plane, corners at positions 0, 5, 10 and 15, each edge carrying
// four T-junction points; `wobble` moves them off the edge, alternately out and in. With a
// wobble the point the scan starts from, the greatest by x then y, is a junction: (64.004, 61).
std::vector<Vec3> squareWithJunctions(double wobble) {
    const Vec3 corners[4] = {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};
    const double along[4] = {3, 20, 41.5, 63};
    std::vector<Vec3> points;
    for (int c = 0; c < 4; ++c) {
        const Vec3 a = corners[c], b = corners[(c + 1) % 4];
        const Vec3 edge = b - a;
        const Vec3 outward{-edge.y / 64, edge.x / 64, 0};  // the loop runs clockwise
        points.push_back(a);
        for (int j = 0; j < 4; ++j)
            points.push_back(a + edge * (along[j] / 64) + outward * (j % 2 ? -wobble : wobble));
    }
    return points;
}

std::vector<int> kept(const std::vector<Vec3>& points, double tolerance) {
    std::vector<int> result{-1};  // cleared by the call
    dropCollinear(points.data(), int(points.size()), tolerance, result);
    return result;
}

// The loop started at position r instead of 0, and the kept positions mapped back.
std::vector<int> keptFromRotation(const std::vector<Vec3>& points, int r, double tolerance) {
    const int n = int(points.size());
    std::vector<Vec3> rotated(points.begin() + r, points.end());
    rotated.insert(rotated.end(), points.begin(), points.begin() + r);
    std::vector<int> back;
    for (int p : kept(rotated, tolerance)) back.push_back((p + r) % n);
    std::sort(back.begin(), back.end());
    return back;
}

TEST(DropCollinear, SquareWithJunctionPointsKeepsItsCornersFromEveryStart) {
    for (const double wobble : {0.0, 0.004}) {
        SCOPED_TRACE("wobble " + std::to_string(wobble));
        const std::vector<Vec3> square = squareWithJunctions(wobble);
        ASSERT_EQ(square.size(), 20u);
        EXPECT_EQ(kept(square, kCollinearTolerance), (std::vector<int>{0, 5, 10, 15}));
        for (int r = 1; r < 20; ++r) {
            SCOPED_TRACE("start " + std::to_string(r));
            EXPECT_EQ(keptFromRotation(square, r, kCollinearTolerance), (std::vector<int>{0, 5, 10, 15}));
        }
    }
}

TEST(DropCollinear, FineArcGivesTheSameAnswerFromEveryStart) {
    // 500 points on a circle of radius 100: each lies 0.0079 from the line through its
    // neighbours, every other one 0.032. Which ones go depends on where a scan starts.
    std::vector<Vec3> circle;
    for (int i = 0; i < 500; ++i) {
        const double angle = -2 * kPi * i / 500;
        circle.push_back({100 * std::cos(angle), 100 * std::sin(angle), 32});
    }
    const std::vector<int> fromZero = kept(circle, kCollinearTolerance);
    EXPECT_GT(fromZero.size(), 3u);
    EXPECT_LT(fromZero.size(), 500u);
    for (const int r : {1, 2, 3, 250, 499}) EXPECT_EQ(keptFromRotation(circle, r, kCollinearTolerance), fromZero) << "start " << r;
}

// The farthest any point left out lies from the line through the kept points either side of it.
double farthestLeftOut(const std::vector<Vec3>& points, const std::vector<int>& kept) {
    const int n = int(points.size());
    std::vector<bool> isKept(points.size());
    for (const int k : kept) isKept[std::size_t(k)] = true;
    double farthest = 0;
    for (int i = 0; i < n; ++i) {
        if (isKept[std::size_t(i)]) continue;
        int before = i, after = i;
        do before = (before + n - 1) % n; while (!isKept[std::size_t(before)]);
        do after = (after + 1) % n; while (!isKept[std::size_t(after)]);
        const Vec3 line = points[std::size_t(after)] - points[std::size_t(before)];
        const Vec3 off = cross(line, points[std::size_t(i)] - points[std::size_t(before)]);
        farthest = std::max(farthest, std::sqrt(dot(off, off) / dot(line, line)));
    }
    return farthest;
}

TEST(DropCollinear, PointsLeftOutLieOnTheOutlineThatRemains) {
    // Each point the scan drops is near the line through its neighbours at the time, but a
    // neighbour may go after it: along an arc of 20,000 points, 0.0002 each off the line
    // through their neighbours, the scan alone kept 10 and left points 5.2 units off the
    // outline. The fuzzer's fold runs out to (0, 0, -1) and back along a line through two
    // points 7e-45 apart: the scan dropped (0, 0, 7e-45), 0.71 off the triangle it kept.
    std::vector<Vec3> arc;
    for (int i = 0; i < 20000; ++i) {
        const double angle = -2 * kPi * i / 20000;
        arc.push_back({100 * std::cos(angle), 100 * std::sin(angle), 32});
    }
    const std::vector<Vec3> fold{{0, 0, -1}, {0, 0, 7.00649232e-45}, {1, 0, 0}, {0, 0, 0}};
    struct Case {
        std::string name;
        const std::vector<Vec3>& points;
        std::vector<int> rotations;
    };
    const Case cases[] = {{"arc", arc, {1, 7, 9999}}, {"fold", fold, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> k = kept(c.points, kCollinearTolerance);
        EXPECT_GE(k.size(), 3u);
        EXPECT_LT(farthestLeftOut(c.points, k), kCollinearTolerance);
        for (const int r : c.rotations)
            EXPECT_EQ(keptFromRotation(c.points, r, kCollinearTolerance), k) << "start " << r;
    }
    EXPECT_LT(kept(arc, kCollinearTolerance).size(), 1000u);
    EXPECT_EQ(kept(fold, kCollinearTolerance), (std::vector<int>{0, 1, 2, 3}));
}

TEST(DropCollinear, LargestFaceAMapCanHold) {
    // The largest face a map can hold: 65,535 vertices, all but 3 on the triangle's edges.
    std::vector<Vec3> triangle;
    const Vec3 a{-4096, -4096, 8}, b{-4096, 4096, 8}, c{4096, -4096, 8};
    for (int i = 0; i < 21845; ++i) triangle.push_back(a + (b - a) * (i / 21845.0));
    for (int i = 0; i < 21845; ++i) triangle.push_back(b + (c - b) * (i / 21845.0));
    for (int i = 0; i < 21845; ++i) triangle.push_back(c + (a - c) * (i / 21845.0));
    ASSERT_EQ(triangle.size(), 65535u);
    EXPECT_EQ(kept(triangle, kCollinearTolerance), (std::vector<int>{0, 21845, 43690}));
    EXPECT_EQ(keptFromRotation(triangle, 30000, kCollinearTolerance), (std::vector<int>{0, 21845, 43690}));
}

TEST(DropCollinear, PointAtExactlyTheToleranceStays) {
    // (4, -0.5) lies 0.5 from the line through (0, 0) and (8, 0); the numbers are exact in binary.
    const std::vector<Vec3> square{{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}, {4, -0.5, 0}};
    struct Case {
        double tolerance;
        std::vector<int> kept;
    };
    const Case cases[] = {{0.5, {0, 1, 2, 3, 4}}, {0.5000001, {0, 1, 2, 3}}, {0.4999999, {0, 1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tolerance " + std::to_string(c.tolerance));
        EXPECT_EQ(kept(square, c.tolerance), c.kept);
        for (int r = 1; r < 5; ++r) EXPECT_EQ(keptFromRotation(square, r, c.tolerance), c.kept) << "start " << r;
    }
    // Tolerance 0: a point exactly on its edge is not below it, and stays.
    EXPECT_EQ(kept(squareWithJunctions(0), 0).size(), 20u);
}

TEST(DropCollinear, KeepsThreeOfADegenerateFace) {
    struct Case {
        std::string name;
        std::vector<Vec3> points;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"all on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0.001, 0}, {3, 0, 0}, {9, 0, 0}}, {0, 2, 4}},
        {"one point repeated", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 1, 2}},
        {"a triangle as it is", {{0, 0, 0}, {0.001, 0, 0}, {0.002, 0, 0}}, {0, 1, 2}},
        {"duplicates of a corner go", {{0, 0, 0}, {0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 8, 0}, {8, 0, 0}}, {1, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> k = kept(c.points, kCollinearTolerance);
        ASSERT_EQ(k.size(), c.kept.size());
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
        if (c.name == "one point repeated") continue;  // any three are the same point
        EXPECT_EQ(k, c.kept);
        for (int r = 1; r < int(c.points.size()); ++r)
            EXPECT_EQ(keptFromRotation(c.points, r, kCollinearTolerance), c.kept) << "start " << r;
    }
}

// A convex 40-gon, radius varying so that no two pieces are alike, wound clockwise seen from
// +z like the map's faces.
std::vector<Vec3> convexPolygon(int n) {
    std::vector<Vec3> points;
    for (int i = 0; i < n; ++i) {
        const double angle = -2 * kPi * i / n;
        const double radius = 100 + 3 * std::cos(3 * angle);
        points.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    return points;
}

double signedArea(const std::vector<Vec3>& points, const std::vector<int>& loop) {
    double twice = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec3& a = points[std::size_t(loop[i])];
        const Vec3& b = points[std::size_t(loop[(i + 1) % loop.size()])];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

TEST(SplitConvex, PiecesFitTheLimitAndCoverThePolygonExactly) {
    struct Case {
        int n, limit;
        std::size_t pieces;  // ceil((n - 2) / (limit - 2)): no cut along diagonals has fewer
    };
    const Case cases[] = {{40, 8, 7}, {40, 3, 38}, {40, 16, 3}, {17, 16, 2}, {9, 8, 2}, {4, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " limit " + std::to_string(c.limit));
        const std::vector<Vec3> points = convexPolygon(c.n);
        std::vector<int> whole(std::size_t(c.n));
        for (int i = 0; i < c.n; ++i) whole[std::size_t(i)] = i;
        const double area = signedArea(points, whole);
        ASSERT_LT(area, 0);

        std::vector<int> positions{99}, sizes{99};  // appended to, never cleared
        splitConvex(c.n, c.limit, positions, sizes);
        ASSERT_EQ(sizes.size(), c.pieces + 1);
        std::size_t at = 1, total = 1;
        for (std::size_t k = 1; k < sizes.size(); ++k) total += std::size_t(sizes[k]);
        ASSERT_EQ(positions.size(), total);

        double sum = 0;
        std::set<int> used;
        for (std::size_t k = 1; k < sizes.size(); ++k) {
            SCOPED_TRACE("piece " + std::to_string(k - 1));
            ASSERT_GE(sizes[k], 3);
            ASSERT_LE(sizes[k], c.limit);
            const std::vector<int> piece(positions.begin() + std::ptrdiff_t(at),
                                         positions.begin() + std::ptrdiff_t(at + std::size_t(sizes[k])));
            at += std::size_t(sizes[k]);
            // The polygon's own order with at most one wrap, so the winding is the polygon's.
            int wraps = 0;
            for (std::size_t i = 0; i < piece.size(); ++i) {
                ASSERT_GE(piece[i], 0);
                ASSERT_LT(piece[i], c.n);
                if (piece[(i + 1) % piece.size()] <= piece[i]) ++wraps;
                used.insert(piece[i]);
            }
            EXPECT_EQ(wraps, 1);
            // Convex with the polygon's winding: every turn the same way.
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const std::vector<int> corner{piece[i], piece[(i + 1) % piece.size()], piece[(i + 2) % piece.size()]};
                EXPECT_LT(signedArea(points, corner), 0) << "turn at " << piece[(i + 1) % piece.size()];
            }
            sum += signedArea(points, piece);
        }
        EXPECT_NEAR(sum, area, 1e-9 * std::fabs(area));
        EXPECT_EQ(used.size(), std::size_t(c.n));
    }
}

TEST(SplitConvex, PolygonWithinTheLimitIsOnePiece) {
    std::vector<int> positions, sizes;
    splitConvex(5, 8, positions, sizes);
    splitConvex(8, 8, positions, sizes);
    EXPECT_EQ(sizes, (std::vector<int>{5, 8}));
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5, 6, 7}));
}

BspTexInfo projection(Vector3 s, float s0, Vector3 t, float t0) { return {s, s0, t, t0, 0, 0}; }

TEST(TextureBase, PointOnATiltedFaceWhereBothCoordinatesVanish) {
    // A pentagon on the plane x + 2y + 3z = 600, far from the origin, with sheared axes.
    const Vec3 normal{1, 2, 3};
    const Vec3 u{2, -1, 0}, v{3, 6, -5};  // both in the plane's directions
    const Vec3 centre{1500, 1200, -1000};  // 1500 + 2400 - 3000 = 900: moved onto the plane below
    const Vec3 onPlane = centre - normal * ((dot(centre, normal) - 600) / dot(normal, normal));
    std::vector<Vec3> face;
    for (int i = 0; i < 5; ++i) {
        const double angle = 2 * kPi * i / 5;
        face.push_back(onPlane + u * (40 * std::cos(angle)) + v * (25 * std::sin(angle)));
    }
    struct Case {
        BspTexInfo ti;
    };
    const Case cases[] = {{projection({1, 0, 0}, 17.5f, {0, 0, -1}, -230.25f)},
                          {projection({0.5f, 0.25f, 0}, -3, {0, 0.125f, -2}, 1000)},
                          {projection({0, 1, 0}, 0, {0, 0, -1}, 0)}};
    for (const Case& c : cases) {
        Vec3 q{1e30, 1e30, 1e30};
        ASSERT_EQ(textureBase(c.ti, face.data(), int(face.size()), q), 1);
        const Vec3 s{c.ti.sAxis.x, c.ti.sAxis.y, c.ti.sAxis.z}, t{c.ti.tAxis.x, c.ti.tAxis.y, c.ti.tAxis.z};
        EXPECT_NEAR(dot(q, s), -c.ti.sOffset, 1e-9);
        EXPECT_NEAR(dot(q, t), -c.ti.tOffset, 1e-9);
        EXPECT_NEAR(dot(q, normal), 600, 1e-9);
        // What the texture lines rest on: at each vertex, (P - Q)·S is the map's s = P·S + s0.
        for (const Vec3& p : face) {
            EXPECT_NEAR(dot(p - q, s), dot(p, s) + c.ti.sOffset, 1e-9);
            EXPECT_NEAR(dot(p - q, t), dot(p, t) + c.ti.tOffset, 1e-9);
        }
    }
}

// The plane of points read where they lie, here single-precision corners through an index
// list, is the plane of the same points copied out as Vec3, to the last bit.
TEST(FacePlane, PointsReadInPlaceGiveThePlaneOfTheirCopy) {
    std::vector<Vector3> corners;
    for (int i = 0; i < 9; ++i) {
        const double angle = 2 * kPi * i / 9;
        corners.push_back({float(4093.7 + 77.3 * std::cos(angle)), float(-3011.1 + 51.9 * std::sin(angle)),
                           float(0.3 * i * i - 517.25)});
    }
    const std::vector<std::uint32_t> order{4, 5, 6, 7, 8, 0, 1, 2, 3};
    for (int n = 3; n <= 9; ++n) {
        SCOPED_TRACE(n);
        std::vector<Vec3> copied;
        for (int i = 0; i < n; ++i) {
            const Vector3& v = corners[order[i]];
            copied.push_back({v.x, v.y, v.z});
        }
        const FacePlane copy = facePlane(copied.data(), n);
        const FacePlane inPlace = facePlaneOf(
            [&](int i) {
                const Vector3& v = corners[order[i]];
                return Vec3{v.x, v.y, v.z};
            },
            n);
        const double a[4] = {copy.normal.x, copy.normal.y, copy.normal.z, copy.offset};
        const double b[4] = {inPlace.normal.x, inPlace.normal.y, inPlace.normal.z, inPlace.offset};
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
        EXPECT_GT(std::fabs(copy.offset), 1.0);  // a plane off the origin: the sums are not trivially zero
    }
}

TEST(TextureBase, SingularSystemGivesZeroAndLeavesTheResult) {
    const std::vector<Vec3> floor{{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};
    const std::vector<Vec3> wallX{{0, 0, 0}, {0, 0, 64}, {0, 64, 64}, {0, 64, 0}};
    const std::vector<Vec3> line{{0, 0, 0}, {32, 0, 0}, {64, 0, 0}};
    struct Case {
        std::string name;
        BspTexInfo ti;
        const std::vector<Vec3>* face;
        int n;
    };
    const Case cases[] = {
        {"parallel axes", projection({1, 0, 0}, 4, {2, 0, 0}, 8), &floor, 4},
        {"zero axis", projection({0, 0, 0}, 4, {0, 1, 0}, 8), &floor, 4},
        {"face edge-on to the projection", projection({1, 0, 0}, 4, {0, 1, 0}, 8), &wallX, 4},
        {"nearly edge-on", projection({1, 1e-7f, 0}, 4, {0, 0, 1}, 8), &wallX, 4},
        {"face without area", projection({1, 0, 0}, 4, {0, 1, 0}, 8), &line, 3},
        {"two points", projection({1, 0, 0}, 4, {0, 1, 0}, 8), &floor, 2},
        {"NaN axis", projection({std::nanf(""), 0, 0}, 4, {0, 1, 0}, 8), &floor, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 q{7, 8, 9};
        EXPECT_EQ(textureBase(c.ti, c.face->data(), c.n, q), 0);
        EXPECT_EQ(q.x, 7);
        EXPECT_EQ(q.y, 8);
        EXPECT_EQ(q.z, 9);
    }
    // Just past the threshold the system is solved.
    Vec3 q;
    EXPECT_EQ(textureBase(projection({1, 1e-5f, 0}, 4, {0, 0, 1}, 8), wallX.data(), 4, q), 1);
}

}  // namespace
