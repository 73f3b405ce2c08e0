// Texture pieces: a brush polygon cut along the map faces on it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/wholemap/texture_pieces.h"

namespace {

using namespace openspace;

double area(const std::vector<Vec3>& pts) {
    Vec3 n{};
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) n = n + cross(pts[i] - pts[0], pts[i + 1] - pts[0]);
    return 0.5 * std::sqrt(dot(n, n));
}
Vec3 normalOf(const std::vector<Vec3>& pts) {
    Vec3 n{};
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) n = n + cross(pts[i] - pts[0], pts[i + 1] - pts[0]);
    return (1.0 / std::sqrt(dot(n, n))) * n;
}
// A rectangle x0..x1, y0..y1 at height z, counter-clockwise seen from +z.
std::vector<Vec3> rect(double x0, double y0, double x1, double y1, double z) {
    return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// A room's floor: the brush polygon faces down (out of the room), the floor faces up into it.
const BrushPolygon kFloor{{{0, 0, 0}, {0, 256, 0}, {256, 256, 0}, {256, 0, 0}}, {4, true}};

TEST(TexturePieces, FloorIsCutAlongTheFacesThatLookIntoTheRoom) {
    const std::vector<FacePolygon> faces = {
        {rect(0, 0, 128, 256, 0), {0, 0, 1}, 0, 7},
        {rect(0, 0, 256, 256, 0), {0, 0, -1}, 0, 5},        // the ceiling below: looks the other way
        {rect(128, 0, 256, 192, 0.05), {0, 0, 1}, 0.05, 9}, // within the editor's 0.10
        {rect(128, 192, 256, 256, 0.5), {0, 0, 1}, 0.5, 3}, // a step up, not on the floor
    };
    const std::vector<TexturePiece> pieces = texturePieces(kFloor, faces);
    std::map<std::int32_t, double> areaByFace;
    for (const TexturePiece& p : pieces) {
        ASSERT_GE(p.points.size(), 3u);
        EXPECT_LE(p.points.size(), 16u);
        EXPECT_NEAR(dot(normalOf(p.points), Vec3{0, 0, -1}), 1, 1e-12);  // the polygon's own winding
        for (const Vec3& v : p.points) EXPECT_EQ(v.z, 0);
        areaByFace[p.face] += area(p.points);
    }
    EXPECT_EQ(areaByFace, (std::map<std::int32_t, double>{{-1, 128 * 64}, {0, 128 * 256}, {2, 128 * 192}}));
}

TEST(TexturePieces, EdgesWithinTheSliverWidthLeaveNoStrip) {
    // The first face stops 0.01 short of the second one's edge at x = 128.
    const std::vector<FacePolygon> faces = {{rect(0, 0, 127.99, 256, 0), {0, 0, 1}, 0, 1},
                                        {rect(128, 0, 256, 256, 0), {0, 0, 1}, 0, 2}};
    const std::vector<TexturePiece> pieces = texturePieces(kFloor, faces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].face, 0);
    EXPECT_EQ(pieces[1].face, 1);
    EXPECT_NEAR(area(pieces[0].points) + area(pieces[1].points), 256.0 * 256, 1e-9);
    EXPECT_NEAR(area(pieces[1].points), 128.01 * 256, 1e-6);
}

TEST(TexturePieces, ManyFacesGivePiecesOfAtMostSixteenPoints) {
    // A 20-sided face inside the floor: its piece has 20 corners and goes out as two.
    FacePolygon round{{}, {0, 0, 1}, 0, 4};
    for (int k = 0; k < 20; ++k) {
        const double a = 2 * 3.14159265358979 * k / 20;
        round.points.push_back({128 + 100 * std::cos(a), 128 + 100 * std::sin(a), 0});
    }
    const std::vector<FacePolygon> faces{round};
    const std::vector<TexturePiece> pieces = texturePieces(kFloor, faces);
    double covered = 0, total = 0;
    int onFace = 0;
    for (const TexturePiece& p : pieces) {
        EXPECT_LE(p.points.size(), 16u);
        total += area(p.points);
        if (p.face == 0) covered += area(p.points), ++onFace;
    }
    EXPECT_EQ(onFace, 2);
    EXPECT_NEAR(covered, area(round.points), 1e-6);
    EXPECT_NEAR(total, 256.0 * 256, 1e-6);
}

}  // namespace
