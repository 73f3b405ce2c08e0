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

// A cube 0..256 as pieces facing out, each side its own face number, the floor (face 4) cut
// into strips at the given x.
std::vector<TexturePiece> cubeWithStrips(const std::vector<double>& cuts) {
    const double s = 256;
    std::vector<TexturePiece> pieces = {
        {{{0, 0, 0}, {0, 0, s}, {0, s, s}, {0, s, 0}}, 0}, {{{s, 0, 0}, {s, s, 0}, {s, s, s}, {s, 0, s}}, 1},
        {{{0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}}, 2}, {{{0, s, 0}, {0, s, s}, {s, s, s}, {s, s, 0}}, 3},
        {{{0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}}, 5}};
    std::vector<double> at{0};
    at.insert(at.end(), cuts.begin(), cuts.end());
    at.push_back(s);
    for (std::size_t i = 0; i + 1 < at.size(); ++i)
        pieces.push_back({{{at[i], 0, 0}, {at[i], s, 0}, {at[i + 1], s, 0}, {at[i + 1], 0, 0}}, 4});
    return pieces;
}

// The first directed edge without its exact reverse in another piece, or "".
std::string edgeWithoutReverse(const std::vector<TexturePiece>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i)
        for (std::size_t k = 0; k < pieces[i].points.size(); ++k) {
            const Vec3 a = pieces[i].points[k], b = pieces[i].points[(k + 1) % pieces[i].points.size()];
            bool back = false;
            for (std::size_t j = 0; j < pieces.size() && !back; ++j)
                for (std::size_t m = 0; j != i && m < pieces[j].points.size() && !back; ++m)
                    back = pieces[j].points[m] == b && pieces[j].points[(m + 1) % pieces[j].points.size()] == a;
            if (!back)
                return "piece " + std::to_string(i) + " edge (" + std::to_string(a.x) + "," + std::to_string(a.y) + "," +
                       std::to_string(a.z) + ") -> (" + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
                       std::to_string(b.z) + ")";
        }
    return {};
}

std::map<std::int32_t, double> areaByFace(const std::vector<TexturePiece>& pieces) {
    std::map<std::int32_t, double> out;
    for (const TexturePiece& p : pieces) out[p.face] += area(p.points);
    return out;
}

TEST(JoinPieces, EveryEdgeMeetsItsReverseOnceTheJunctionsAreIn) {
    // Cuts near the corners too: their short edges are what the walls' long ones must meet.
    std::vector<TexturePiece> pieces = cubeWithStrips({0.1, 100, 255.9});
    const std::map<std::int32_t, double> before = areaByFace(pieces);
    EXPECT_NE(edgeWithoutReverse(pieces), "");
    joinPieces(pieces);
    EXPECT_EQ(edgeWithoutReverse(pieces), "");
    for (const auto& [face, total] : areaByFace(pieces)) EXPECT_NEAR(total, before.at(face), 1e-6) << "face " << face;
    for (const TexturePiece& p : pieces) {
        // The walls along x (faces 2 and 3) take the three junctions; the others none.
        const std::size_t want = p.face == 2 || p.face == 3 ? 7 : 4;
        EXPECT_EQ(p.points.size(), want) << "face " << p.face;
        EXPECT_NEAR(normalOf(p.points).z, p.face == 4 ? -1 : p.face == 5 ? 1 : 0, 1e-12);
    }
}

TEST(JoinPieces, APointTooNearAnEndStaysOutOfTheEdge) {
    // A cut 0.01 from the corner: put into the wall it would leave an edge the editor welds.
    std::vector<TexturePiece> pieces = cubeWithStrips({0.01, 128});
    joinPieces(pieces);
    for (const TexturePiece& p : pieces) {
        if (p.face != 2 && p.face != 3) continue;
        EXPECT_EQ(p.points.size(), 5u);
        for (std::size_t k = 0; k < p.points.size(); ++k)
            EXPECT_GE(length(p.points[(k + 1) % p.points.size()] - p.points[k]), JoinSettings{}.minEdge);
    }
}

TEST(JoinPieces, APiecePastTheLimitIsCutBetweenItsSides) {
    // Seven junctions on each wall along x: 11 points, cut into pieces of at most 5.
    std::vector<TexturePiece> pieces = cubeWithStrips({32, 64, 96, 128, 160, 192, 224});
    const std::map<std::int32_t, double> before = areaByFace(pieces);
    JoinSettings settings;
    settings.maxPoints = 5;
    joinPieces(pieces, settings);
    EXPECT_EQ(edgeWithoutReverse(pieces), "");
    for (const auto& [face, total] : areaByFace(pieces)) EXPECT_NEAR(total, before.at(face), 1e-6) << "face " << face;
    int wallPieces = 0;
    for (const TexturePiece& p : pieces) {
        EXPECT_LE(p.points.size(), 5u);
        // No piece lies along one straight side of its wall.
        EXPECT_GT(area(p.points), 1000) << "face " << p.face;
        wallPieces += p.face == 2;
    }
    EXPECT_EQ(wallPieces, 3);  // 11 points: no fewer pieces of 5 hold them
}

}  // namespace
