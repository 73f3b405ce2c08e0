// The triangles of a face for the glTF writer: they tile the polygon (their areas add up to its
// own, each turning its way), on faces a fan gets wrong: a sliver whose corners rounding left a
// hair concave, corners in line, a convex polygon of many corners.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/geometry/polygon_triangles.h"

namespace {

double twiceArea(Vec3 a, Vec3 b, Vec3 c, Vec3 normal) { return dot(cross(b - a, c - a), normal); }

}  // namespace

TEST(PolygonTriangles, TileThePolygonEachTurningItsWay) {
    struct Case {
        std::string name;
        std::vector<Vec3> points;  // counter-clockwise about +Z
        std::size_t triangles;
    };
    std::vector<Vec3> circle;
    for (int i = 0; i < 40; ++i) circle.push_back({100 * std::cos(i * 2 * std::numbers::pi / 40), 100 * std::sin(i * 2 * std::numbers::pi / 40), 0});
    // A face of a real map (pd_bosses, face 1652), flattened: out along one line and back along
    // another 0.03 units off, two of its corners a hair concave.
    const std::vector<Vec3> sliver = {{-1263.8250732421875, 1429.2728271484375, 0}, {-1280.0, 1440.0518798828125, 0},
                                      {-1408.0, 1525.3505859375, 0}, {-1472.0, 1568.0, 0},
                                      {-1408.0, 1525.34033203125, 0}, {-1280.0, 1440.02099609375, 0},
                                      {-1263.8250732421875, 1429.2393798828125, 0}};
    const Case cases[] = {
        {"square", {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}}, 2},
        {"corners in line", {{0, 0, 0}, {32, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}, {0, 32, 0}}, 2},
        {"circle", circle, 38},
        {"sliver", sliver, 4},  // one corner exactly in line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 up{0, 0, 1};
        const double whole = dot(areaNormal(c.points), up);
        ASSERT_GT(whole, 0);
        const auto triangles = polygonTriangles(c.points, up);
        EXPECT_EQ(triangles.size(), c.triangles);
        double sum = 0;
        for (const auto& t : triangles) {
            const double a = twiceArea(c.points[t[0]], c.points[t[1]], c.points[t[2]], up);
            EXPECT_GT(a, 0) << t[0] << " " << t[1] << " " << t[2];
            sum += std::fabs(a);
        }
        EXPECT_NEAR(sum, whole, 1e-9 * whole);
    }
}

TEST(PolygonTriangles, NoneForAPolygonWithoutArea) {
    const std::vector<Vec3> line = {{0, 0, 0}, {32, 0, 0}, {64, 0, 0}};
    EXPECT_TRUE(polygonTriangles(line, {0, 0, 1}).empty());
}
