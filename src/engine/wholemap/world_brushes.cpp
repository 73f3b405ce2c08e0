#include <algorithm>
#include <cmath>

#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/map_stages.h"

namespace {

// How far a point of a brush may lie in front of one of its polygons, in map units at the default
// scale: well within the 0.10 units the editor's own tests allow.
constexpr double kConvexSlack = 0.02;

double area(const std::vector<Vec3>& points) { return length(areaNormal(points)) / 2; }

// Welding can leave a brush polygon a little off one plane; cut into pieces along the map's
// faces, a small piece near the bend can then face off the polygon's way, so that a point of the
// brush lies in front of it and the editor sees the brush as not convex. Such a polygon is
// written whole. So is one whose cut would leave a piece too small for the editor to keep.
// `slack` is in map units, `scale` the written k.
bool piecesKeepTheBrushBehind(const std::vector<openspace::TexturePiece>& pieces, const std::vector<Vec3>& brushPoints,
                              double slack, double scale) {
    if (pieces.size() <= 1) return true;
    for (const openspace::TexturePiece& piece : pieces) {
        if (piece.points.size() < 3) continue;
        const Vec3 n = areaNormal(piece.points);
        const double length = std::sqrt(dot(n, n));
        // The editor drops a polygon whose normal, as long as twice its area, is shorter than
        // 0.01 once written at scale k (the area grows by k squared); here with room to spare.
        if (!(length * scale * scale >= 0.02)) return false;
        const Vec3 centre = centroid(piece.points);
        for (const Vec3& p : brushPoints)
            if (dot(n, p - centre) > slack * length) return false;
    }
    return true;
}

// The polygon uncut, carrying the face of its largest piece.
openspace::TexturePiece wholePolygon(const std::vector<openspace::TexturePiece>& pieces,
                                     const openspace::BrushPolygon& polygon) {
    openspace::TexturePiece whole{polygon.points, -1};
    double largest = 0;
    for (const openspace::TexturePiece& piece : pieces)
        if (piece.points.size() >= 3 && piece.face >= 0 && area(piece.points) > largest)
            largest = area(piece.points), whole.face = piece.face;
    return whole;
}

// One piece as a Polygon block: the face's texture, sky flag and exact lines when it lies on one.
void writePiece(MapText& text, const MapScene& scene, const openspace::TexturePiece& piece, const WorldFace* face,
                WholeMapCounts& counts) {
    std::string start = "  Begin Polygon";
    Vec3 q;
    const bool textured =
        face && face->texInfo && textureBase(*face->texInfo, face->points.data(), int(face->points.size()), q);
    if (face && face->texture && !face->texture->name.empty()) start += " Texture=" + face->texture->name;
    if (face && face->sky) start += " Flags=128";
    text.line(start);
    if (textured) {
        putExactTextureLines(text.stream(), *face->texInfo, q, face->texture, scene.settings.scale,
                             scene.settings.mirror);
        ++counts.textured;
    }
    const std::size_t n = piece.points.size();
    for (std::size_t i = 0; i < n; ++i) text.point("    Vertex   ", piece.points[text.mirrored() ? n - 1 - i : i]);
    text.line("  End Polygon");
    ++counts.polygons;
}

}  // namespace

// A 256-unit cube, polygons facing out.
void writeBuilderBrush(MapText& text, const MapScene&, WholeMapCounts&) {
    text.names.take("Brush0");
    text.names.take("Brush");
    text.line("Begin Actor Class=Brush Name=Brush0");
    text.line(" CsgOper=CSG_Active");
    text.line(" Begin Brush Name=Brush");
    text.line("Begin PolyList");
    const double h = 128;
    // Each side counter-clockwise seen from outside in the output frame itself.
    const double sides[6][4][3] = {
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
        {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}};
    for (const auto& side : sides) {
        text.line("  Begin Polygon");
        for (const auto& p : side) text.label("    Vertex   ", p[0], p[1], p[2]);
        text.line("  End Polygon");
    }
    text.line("End PolyList");
    text.line(" End Brush");
    text.line(" Brush=Model'MyLevel.Brush'");
    text.line("End Actor");
}

// The open space of model 0, one subtractive brush a carved cell; the world's entity is these.
void writeWorldBrushes(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    for (std::size_t e = 0; e < scene.entities.size(); ++e)
        if (scene.entities[e].find("classname") == std::string_view("worldspawn")) text.claimed[e] = true;
    std::vector<Vec3> brushPoints;
    std::vector<openspace::FacePolygon> both;
    std::uint64_t work = scene.faces.work;
    const double f = toleranceFactor(scene.settings);
    openspace::PieceSettings pieceSettings;
    // Longer in map units at small scales, to stay past the editor's weld; never shorter at
    // large ones, where so short an edge's direction is too rough for the editor's closure test
    // along the long edges beside it.
    pieceSettings.minEdge *= std::max(f, 1.0);
    pieceSettings.minArea *= std::max(f, 1.0) * std::max(f, 1.0);
    for (const openspace::Brush& brush : scene.space.brushes) {
        const std::string actor = text.names.next("Brush");
        const std::string model = text.names.next("Model");
        text.line("Begin Actor Class=Brush Name=" + actor);
        text.line(" CsgOper=CSG_Subtract");
        text.line(" Begin Brush Name=" + model);
        text.line("Begin PolyList");
        brushPoints.clear();
        for (const openspace::BrushPolygon& polygon : brush.polygons)
            brushPoints.insert(brushPoints.end(), polygon.points.begin(), polygon.points.end());
        for (const openspace::BrushPolygon& polygon : brush.polygons) {
            const std::span<const openspace::FacePolygon> onPlane = scene.faces.onPlane(polygon.on.plane);
            work += onPlane.size() + scene.faces.loose.size();
            if (work > scene.settings.maxWork) {
                text.fail("texturing the brushes needs more than " + std::to_string(scene.settings.maxWork) +
                          " face tests");
                return;
            }
            std::span<const openspace::FacePolygon> candidates = onPlane;
            if (!scene.faces.loose.empty()) {  // rare: faces on no plane of the tree
                both.assign(onPlane.begin(), onPlane.end());
                both.insert(both.end(), scene.faces.loose.begin(), scene.faces.loose.end());
                candidates = both;
            }
            std::vector<openspace::TexturePiece> pieces = openspace::texturePieces(polygon, candidates, pieceSettings);
            if (!piecesKeepTheBrushBehind(pieces, brushPoints, kConvexSlack * f, double(scene.settings.scale)))
                pieces = {wholePolygon(pieces, polygon)};
            for (const openspace::TexturePiece& piece : pieces) {
                if (piece.points.size() < 3) continue;
                const WorldFace* face =
                    piece.face >= 0 ? &scene.faces.faces[std::size_t(candidates[std::size_t(piece.face)].key)] : nullptr;
                writePiece(text, scene, piece, face, counts);
            }
        }
        text.line("End PolyList");
        text.line(" End Brush");
        text.line(" Brush=Model'MyLevel." + model + "'");
        text.line("End Actor");
        ++counts.brushes;
    }
}
