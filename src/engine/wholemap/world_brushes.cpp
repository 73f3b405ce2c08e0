#include <algorithm>
#include <cmath>

#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/brush_writer.h"
#include "engine/wholemap/map_stages.h"

namespace {

// How far a point of a brush may lie in front of one of its polygons, in map units at the default
// scale: well within the 0.10 units the editor's own tests allow.
constexpr double kConvexSlack = 0.02;
constexpr double kFloatSlack = 0.05;       // output units, half the editor's 0.10
constexpr double kShortestCutEdge = 0.03;  // output units, twice the editor's 0.015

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
        const double len = length(n);
        // The editor drops a polygon whose normal, as long as twice its area, is shorter than
        // 0.01 once written at scale k (the area grows by k squared); here with room to spare.
        if (!(len * scale * scale >= 0.02)) return false;
        const Vec3 centre = centroid(piece.points);
        for (const Vec3& p : brushPoints)
            if (dot(n, p - centre) > slack * len) return false;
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
void writePiece(BrushWriter& brush, const openspace::TexturePiece& piece, const WorldFace* face, WholeMapCounts& counts) {
    PolygonLook look;
    Vec3 q;
    if (face && face->texInfo && textureBase(*face->texInfo, face->points.data(), int(face->points.size()), q)) {
        look.texInfo = face->texInfo;
        look.base = q;
        look.entry = face->texture;
        ++counts.textured;
    }
    if (face && face->texture) look.texture = face->texture->name;
    look.fakeBackdrop = face && face->sky;
    brush.polygon(piece.points, look);
    ++counts.polygons;
}

// The points as an editor that reads them as floats has them: k M p, each number a float.
std::vector<Vec3> asFloats(const std::vector<Vec3>& points, double scale, double mirror) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const Vec3& p : points)
        out.push_back({double(float(mirror * scale * p.x)), double(float(scale * p.y)), double(float(scale * p.z))});
    return out;
}

// The same test on the points as floats in the output frame, where a small piece far from the
// origin can turn its normal; and no piece with an edge too short. Slack in output units.
bool floatPiecesKeepTheBrushBehind(const std::vector<openspace::TexturePiece>& pieces,
                                   const std::vector<Vec3>& floatBrushPoints, double scale, double mirror) {
    if (pieces.size() <= 1) return true;
    std::vector<openspace::TexturePiece> read;
    for (const openspace::TexturePiece& piece : pieces) read.push_back({asFloats(piece.points, scale, mirror), piece.face});
    // A cut point this near a corner makes an edge its neighbours cannot be told to run back
    // along (the editor's points are one within 0.015): such a polygon is written whole.
    for (const openspace::TexturePiece& piece : read)
        for (std::size_t i = 0; i < piece.points.size(); ++i)
            if (!(length(piece.points[(i + 1) % piece.points.size()] - piece.points[i]) >= kShortestCutEdge)) return false;
    // The mirror turns the winding round; so does reading the brush's points through it.
    if (mirror < 0)
        for (openspace::TexturePiece& piece : read) std::reverse(piece.points.begin(), piece.points.end());
    return piecesKeepTheBrushBehind(read, floatBrushPoints, kFloatSlack, 1.0);
}

// Whether every point of the brush lies behind `piece` as the editor reads it: its fan normal
// and its first point, the points as floats. Slack in output units.
bool floatPieceKeepsTheBrushBehind(const std::vector<Vec3>& piece, const std::vector<Vec3>& floatBrushPoints,
                                   double scale, double mirror) {
    std::vector<Vec3> read = asFloats(piece, scale, mirror);
    if (mirror < 0) std::reverse(read.begin(), read.end());
    const Vec3 n = fanNormal(read);
    const double len = length(n);
    if (!(len > 0)) return true;  // left out by the writer
    for (const Vec3& p : floatBrushPoints)
        if (dot(n, p - read[0]) > kFloatSlack * len) return false;
    return true;
}

// Whether the piece's own points as floats lie within the slack of the plane the editor reads.
bool floatPieceIsFlat(const std::vector<Vec3>& piece, double scale, double mirror) {
    const std::vector<Vec3> read = asFloats(piece, scale, mirror);
    const Vec3 n = fanNormal(read);
    const double len = length(n);
    for (const Vec3& p : read)
        if (!(std::fabs(dot(n, p - read[0])) <= kFloatSlack * len)) return false;
    return true;
}

// Welding bends a polygon of the open space a little; at a large scale the bend grows past the
// editor's 0.10, and a point of the polygon itself lies in front of its plane. Folded along a
// fan of triangles, each flat, it keeps the brush behind when the fan starts at a corner from
// which the bend folds outward; `pieces` is left alone when no corner gives such a fan.
void foldBentPieces(std::vector<openspace::TexturePiece>& pieces, const std::vector<Vec3>& floatBrushPoints,
                    double scale, double mirror) {
    std::vector<openspace::TexturePiece> folded, fan;
    for (openspace::TexturePiece& piece : pieces) {
        const std::size_t n = piece.points.size();
        // Only a piece whose own points leave its plane can be helped, and most are flat.
        if (n <= 3 || floatPieceIsFlat(piece.points, scale, mirror) ||
            floatPieceKeepsTheBrushBehind(piece.points, floatBrushPoints, scale, mirror)) {
            folded.push_back(std::move(piece));
            continue;
        }
        bool found = false;
        for (std::size_t start = 0; start < n && !found; ++start) {
            fan.clear();
            for (std::size_t i = 1; i + 1 < n; ++i)
                fan.push_back({{piece.points[start], piece.points[(start + i) % n], piece.points[(start + i + 1) % n]},
                               piece.face});
            found = floatPiecesKeepTheBrushBehind(fan, floatBrushPoints, scale, mirror);
            for (std::size_t i = 0; found && i < fan.size(); ++i)
                found = floatPieceKeepsTheBrushBehind(fan[i].points, floatBrushPoints, scale, mirror);
        }
        if (found) folded.insert(folded.end(), fan.begin(), fan.end());
        else folded.push_back(std::move(piece));
    }
    pieces = std::move(folded);
}

// A piece so small that the plane the editor reads from its floats tilts past the brush (a
// sliver the carver leaves at a corner, which the editor drops at the default scale but keeps at
// a larger one) joins a neighbour that runs back along one of its edges: the larger piece's
// points fix the plane, and the edges of both still meet their other neighbours. The joined
// piece must keep the brush behind, lie flat and stay within the editor's points.
void joinTiltedPieces(std::vector<WorldPiece>& out, const std::vector<Vec3>& floatBrushPoints, double scale,
                      double mirror, std::size_t maxPoints) {
    bool joinedAny = false;
    std::vector<Vec3> merged;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::vector<Vec3>& small = out[i].piece.points;
        const std::size_t ns = small.size();
        if (ns < 3 || floatPieceKeepsTheBrushBehind(small, floatBrushPoints, scale, mirror)) continue;
        bool done = false;
        for (std::size_t j = 0; j < out.size() && !done; ++j) {
            const std::vector<Vec3>& big = out[j].piece.points;
            const std::size_t nb = big.size();
            if (j == i || nb < 3 || nb + ns - 2 > maxPoints) continue;
            for (std::size_t s = 0; s < nb && !done; ++s) {
                const Vec3 a = big[s], b = big[(s + 1) % nb];
                for (std::size_t t = 0; t < ns && !done; ++t) {
                    if (!(small[t] == b && small[(t + 1) % ns] == a)) continue;
                    merged.clear();
                    for (std::size_t k = 0; k <= s; ++k) merged.push_back(big[k]);
                    for (std::size_t k = 2; k < ns; ++k) merged.push_back(small[(t + k) % ns]);
                    for (std::size_t k = s + 1; k < nb; ++k) merged.push_back(big[k]);
                    if (floatPieceIsFlat(merged, scale, mirror) &&
                        floatPieceKeepsTheBrushBehind(merged, floatBrushPoints, scale, mirror)) {
                        out[j].piece.points = merged;
                        out[i].piece.points.clear();
                        joinedAny = done = true;
                    }
                }
            }
        }
    }
    if (joinedAny)
        out.erase(std::remove_if(out.begin(), out.end(), [](const WorldPiece& w) { return w.piece.points.empty(); }),
                  out.end());
}

}  // namespace

bool worldPieces(MapText& text, const MapScene& scene, const openspace::Brush& brush,
                 std::uint64_t& work, std::vector<WorldPiece>& out) {
    out.clear();
    const OutputFrame& frame = text.frame();
    const bool floats = frame.floats();
    const double k = double(frame.k), m = double(frame.mirror);
    std::vector<Vec3> brushPoints;
    for (const openspace::BrushPolygon& polygon : brush.polygons)
        brushPoints.insert(brushPoints.end(), polygon.points.begin(), polygon.points.end());
    const std::vector<Vec3> floatBrushPoints =
        floats ? asFloats(brushPoints, k, m) : std::vector<Vec3>();
    const double f = toleranceFactor(scene.settings);
    openspace::PieceSettings settings;
    settings.maxPoints = editorTraits(frame.editor).vertexLimit;
    // Longer in map units at small scales, to stay past the editor's weld; never shorter at
    // large ones, where so short an edge's direction is too rough for the editor's closure test
    // along the long edges beside it.
    settings.minEdge *= std::max(f, 1.0);
    settings.minArea *= std::max(f, 1.0) * std::max(f, 1.0);
    std::vector<openspace::FacePolygon> both;
    for (const openspace::BrushPolygon& polygon : brush.polygons) {
        const std::span<const openspace::FacePolygon> onPlane = scene.faces.onPlane(polygon.on.plane);
        work += onPlane.size() + scene.faces.loose.size();
        if (work > scene.settings.maxWork) {
            text.fail("texturing the brushes needs more than " + std::to_string(scene.settings.maxWork) + " face tests");
            return false;
        }
        std::span<const openspace::FacePolygon> candidates = onPlane;
        if (!scene.faces.loose.empty()) {  // rare: faces on no plane of the tree
            both.assign(onPlane.begin(), onPlane.end());
            both.insert(both.end(), scene.faces.loose.begin(), scene.faces.loose.end());
            candidates = both;
        }
        std::vector<openspace::TexturePiece> pieces = openspace::texturePieces(polygon, candidates, settings);
        if (!piecesKeepTheBrushBehind(pieces, brushPoints, kConvexSlack * f, k) ||
            (floats && !floatPiecesKeepTheBrushBehind(pieces, floatBrushPoints, k, m)))
            pieces = {wholePolygon(pieces, polygon)};
        if (floats) foldBentPieces(pieces, floatBrushPoints, k, m);
        for (openspace::TexturePiece& piece : pieces) {
            if (piece.points.size() < 3) continue;
            const WorldFace* face =
                piece.face >= 0 ? &scene.faces.faces[std::size_t(candidates[std::size_t(piece.face)].key)] : nullptr;
            out.push_back({std::move(piece), face});
        }
    }
    if (floats) joinTiltedPieces(out, floatBrushPoints, k, m, std::max<std::size_t>(settings.maxPoints, 3));
    // The pieces meet their neighbours point for point; each carries its own piece's face.
    std::vector<openspace::TexturePiece> joined;
    joined.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) joined.push_back({out[i].piece.points, std::int32_t(i)});
    openspace::JoinSettings join;
    join.minEdge = settings.minEdge;
    if (floats) join.minEdge = std::max(join.minEdge, kShortestCutEdge / k);
    join.maxPoints = settings.maxPoints;
    openspace::joinPieces(joined, join);
    // A junction in a long thin piece can turn the normal read from its floats (the fan from
    // its first point) so far that the brush no longer lies behind it: such a piece starts at
    // another point, or where none will do goes out as it was.
    std::vector<bool> asItWas(out.size(), false);
    for (openspace::TexturePiece& piece : joined) {
        if (!floats || piece.points.size() <= 3) continue;
        bool behind = false;
        for (std::size_t turn = 0; turn < piece.points.size() && !behind; ++turn) {
            if (turn > 0) std::rotate(piece.points.begin(), piece.points.begin() + 1, piece.points.end());
            behind = floatPieceKeepsTheBrushBehind(piece.points, floatBrushPoints, k, m);
        }
        if (!behind) asItWas[std::size_t(piece.face)] = true;
    }
    std::vector<WorldPiece> pieces;
    pieces.reserve(joined.size());
    for (openspace::TexturePiece& piece : joined) {
        const std::size_t from = std::size_t(piece.face);
        if (!asItWas[from]) {
            pieces.push_back({{std::move(piece.points), out[from].piece.face}, out[from].face});
        } else if (!out[from].piece.points.empty()) {
            pieces.push_back(std::move(out[from]));
            out[from].piece.points.clear();
        }
    }
    out = std::move(pieces);
    return true;
}

// A 256-unit cube, polygons facing out.
void writeBuilderBrush(MapText& text, const MapScene&, WholeMapCounts&) {
    text.names.take("Brush0");
    text.names.take("Brush");
    BrushWriter brush(text);
    brush.begin("Brush", "Brush0", Csg::active);
    brush.beginModel("Brush");
    const double h = 128;
    // Each side counter-clockwise seen from outside in the output frame itself.
    const Vec3 sides[6][4] = {
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
        {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}};
    for (const auto& side : sides) brush.polygonAsWritten(side);
    brush.endModel();
    brush.end();
}

// The open space of model 0, one subtractive brush a carved cell; the world's entity is these.
void writeWorldBrushes(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    for (std::size_t e = 0; e < scene.entities.size(); ++e)
        if (scene.roles[e].role == playable::Role::world) text.claimed[e] = true;
    std::vector<WorldPiece> pieces;
    std::uint64_t work = scene.faces.work;
    BrushWriter out(text);
    for (const openspace::Brush& brush : scene.space.brushes) {
        out.begin("Brush", text.names.next("Brush"), Csg::subtract);
        out.beginModel();
        if (!worldPieces(text, scene, brush, work, pieces)) return;
        for (const WorldPiece& p : pieces) writePiece(out, p.piece, p.face, counts);
        out.endModel();
        out.end();
        ++counts.brushes;
    }
}
