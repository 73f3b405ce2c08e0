#include "engine/wholemap/whole_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "engine/t3d/poly_writer.h"
#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/playable_actors.h"
#include "engine/wholemap/texture_pieces.h"
#include "engine/textures/texture_table.h"

namespace {

using openspace::Vec3;

// Names of the actors and brush models, unique regardless of case.
class NameSet {
public:
    bool take(const std::string& name) { return taken_.insert(lower(name)).second; }
    std::string unique(const std::string& base) {
        if (take(base)) return base;
        for (int n = 2;; ++n) {
            const std::string candidate = base + "_" + std::to_string(n);
            if (take(candidate)) return candidate;
        }
    }
    std::string next(const char* prefix, int& counter) {
        for (;;) {
            const std::string candidate = prefix + std::to_string(counter++);
            if (take(candidate)) return candidate;
        }
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::set<std::string> taken_;
};

struct Writer {
    T3dStream& out;
    double scale, mirror;

    void line(std::string_view text) {
        out.put(text);
        out.put("\r\n");
    }
    void label(std::string_view label, double x, double y, double z) {
        out.put(label);
        char buffer[T3dStream::kTripleRoom];
        char* end = T3dStream::formatTriple(buffer, x, y, z);
        out.put(std::string_view(buffer, std::size_t(end - buffer)));
    }
    void point(std::string_view name, Vec3 p) { label(name, mirror * scale * p.x, scale * p.y, scale * p.z); }
    void location(Vec3 p) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " Location=(X=%.6f,Y=%.6f,Z=%.6f)", mirror * scale * p.x, scale * p.y,
                      scale * p.z);
        line(buffer);
    }
    void property(const char* name, long long value) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " %s=%lld", name, value);
        line(buffer);
    }
};

// One face of model 0 as the texture pieces see it, and what a piece on it carries.
struct WorldFace {
    std::vector<Point3d> points;
    const BspTexInfo* texInfo = nullptr;
    std::string texture;  // <package>.<name>, empty without a name
    double uFactor = 1, vFactor = 1;
    bool sky = false;
};

// How far a point of a brush may lie in front of one of its polygons: well within the 0.10 units
// the editor's own tests allow, at any scale up to 4.
constexpr double kConvexSlack = 0.02;

double area(const std::vector<Vec3>& points) { return std::sqrt(dot(areaNormal(points), areaNormal(points))) / 2; }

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
        Vec3 centre;
        for (const Vec3& p : piece.points) centre = centre + (1.0 / double(piece.points.size())) * p;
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

}  // namespace

std::int32_t editorYaw(double angle, bool mirrored) {
    double units = std::fmod(angle, 360.0) * 65536.0 / 360.0;
    if (mirrored) units = 32768.0 - units;
    long long yaw = std::llround(units) % 65536;
    if (yaw < 0) yaw += 65536;
    return std::int32_t(yaw);
}

WholeMapResult writeWholeMap(T3dStream& out, const Map& map, const MapTree& mapTree, const EntityList& entities,
                             const WholeMapSettings& settings) {
    WholeMapResult result;
    const openspace::Tree tree = mapTree.tree();
    const openspace::TreeCheck check = openspace::checkTree(tree);
    if (!check.error.empty()) {
        result.error = "the map's tree is broken: " + check.error;
        return result;
    }
    openspace::OpenSpace space = openspace::carveOpenSpace(tree);
    if (!space.error.empty()) {
        result.error = "the open space cannot be carved: " + space.error;
        return result;
    }
    WholeMapCounts& counts = result.counts;
    counts.carve = space.counts;

    // The textures as convert names and stretches them, by directory index.
    const MapTextures mapTextures =
        readMapTextures(std::span<const std::uint8_t>(map.textureData.get(), map.textureDataLength()));
    const std::vector<TextureEntry> textures = writerTextures(mapTextures, settings.package);

    // Model 0's faces, by the plane they name when they lie on it; the rest are tried everywhere.
    const MapModel& world = map.models[0];
    std::vector<WorldFace> faces;
    std::vector<std::vector<openspace::FacePolygon>> byPlane(tree.planes.size());
    std::vector<openspace::FacePolygon> loose;
    faces.reserve(std::size_t(world.numFaces));
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        const FaceCorners corners(map, face);
        WorldFace wf;
        openspace::FacePolygon fp;
        for (int k = 0; k < corners.size(); ++k) {
            const Vector3& v = map.vertices[corners[k]];
            wf.points.push_back({v.x, v.y, v.z});
            fp.points.push_back({v.x, v.y, v.z});
        }
        // Stored clockwise seen from the open space: the right-handed normal looks away from it.
        const Vec3 n = areaNormal(fp.points);
        const double length = std::sqrt(dot(n, n));
        if (!(length > 0)) continue;
        fp.normal = (-1.0 / length) * n;
        Vec3 centre;
        for (const Vec3& p : fp.points) centre = centre + (1.0 / double(fp.points.size())) * p;
        fp.dist = dot(fp.normal, centre);
        const BspTexInfo& ti = map.texInfos[face.texInfo];
        wf.texInfo = &ti;
        const std::size_t mip = static_cast<std::uint32_t>(ti.mipTex);
        if (mip < textures.size()) {
            wf.texture = textures[mip].name;
            wf.uFactor = textures[mip].uFactor;
            wf.vFactor = textures[mip].vFactor;
        }
        wf.sky = isSkyFace(map, ti) != 0;
        fp.key = std::int64_t(faces.size());
        faces.push_back(std::move(wf));
        // A face lying on the plane it names is looked for only on that plane's polygons.
        const std::uint32_t plane = static_cast<std::uint32_t>(face.plane);
        bool onIt = plane < tree.planes.size();
        if (onIt) {
            const openspace::Plane& pl = tree.planes[plane];
            const Vec3 pn{pl.normal[0], pl.normal[1], pl.normal[2]};
            onIt = std::fabs(std::fabs(dot(pn, fp.normal)) - 1) < 0.01;
            for (const Vec3& p : fp.points)
                if (!(std::fabs(dot(pn, p) - pl.dist) < 0.1)) onIt = false;
        }
        (onIt ? byPlane[plane] : loose).push_back(std::move(fp));
    }

    Writer w{out, double(settings.scale), double(settings.mirror)};
    const bool mirrored = settings.mirror < 0;
    NameSet names;
    w.line("Begin Map");

    // The builder brush: a 256-unit cube, polygons facing out.
    names.take("Brush0");
    names.take("Brush");
    w.line("Begin Actor Class=Brush Name=Brush0");
    w.line(" CsgOper=CSG_Active");
    w.line(" Begin Brush Name=Brush");
    w.line("Begin PolyList");
    {
        const double h = 128;
        // Each side counter-clockwise seen from outside in the output frame itself.
        const double sides[6][4][3] = {
            {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
            {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
            {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}};
        for (const auto& side : sides) {
            w.line("  Begin Polygon");
            for (const auto& p : side) w.label("    Vertex   ", p[0], p[1], p[2]);
            w.line("  End Polygon");
        }
    }
    w.line("End PolyList");
    w.line(" End Brush");
    w.line(" Brush=Model'MyLevel.Brush'");
    w.line("End Actor");

    // The world.
    int brushNumber = 1, modelNumber = 1;
    for (const openspace::Brush& brush : space.brushes) {
        const std::string actor = names.next("Brush", brushNumber);
        const std::string model = names.next("Model", modelNumber);
        w.line("Begin Actor Class=Brush Name=" + actor);
        w.line(" CsgOper=CSG_Subtract");
        w.line(" Begin Brush Name=" + model);
        w.line("Begin PolyList");
        std::vector<Vec3> brushPoints;
        for (const openspace::BrushPolygon& polygon : brush.polygons)
            brushPoints.insert(brushPoints.end(), polygon.points.begin(), polygon.points.end());
        for (const openspace::BrushPolygon& polygon : brush.polygons) {
            const std::span<const openspace::FacePolygon> onPlane =
                polygon.on.plane >= 0 && std::size_t(polygon.on.plane) < byPlane.size()
                    ? std::span<const openspace::FacePolygon>(byPlane[std::size_t(polygon.on.plane)])
                    : std::span<const openspace::FacePolygon>();
            std::vector<openspace::FacePolygon> candidates(onPlane.begin(), onPlane.end());
            candidates.insert(candidates.end(), loose.begin(), loose.end());
            std::vector<openspace::TexturePiece> pieces = openspace::texturePieces(polygon, candidates);
            if (!piecesKeepTheBrushBehind(pieces, brushPoints, kConvexSlack, w.scale)) pieces = {wholePolygon(pieces, polygon)};
            for (const openspace::TexturePiece& piece : pieces) {
                if (piece.points.size() < 3) continue;
                const WorldFace* face =
                    piece.face >= 0 ? &faces[std::size_t(candidates[std::size_t(piece.face)].key)] : nullptr;
                std::string start = "  Begin Polygon";
                Point3d q{};
                const bool textured = face && face->texInfo &&
                                      textureBase(*face->texInfo, face->points.data(), int(face->points.size()), q);
                if (face && !face->texture.empty()) start += " Texture=" + face->texture;
                if (face && face->sky) start += " Flags=128";
                w.line(start);
                if (textured) {
                    const BspTexInfo& ti = *face->texInfo;
                    w.point("    Origin   ", {q.x, q.y, q.z});
                    w.label("    TextureU ", w.mirror * ti.sAxis.x * face->uFactor / w.scale,
                            ti.sAxis.y * face->uFactor / w.scale, ti.sAxis.z * face->uFactor / w.scale);
                    w.label("    TextureV ", w.mirror * ti.tAxis.x * face->vFactor / w.scale,
                            ti.tAxis.y * face->vFactor / w.scale, ti.tAxis.z * face->vFactor / w.scale);
                    ++counts.textured;
                }
                const std::size_t n = piece.points.size();
                for (std::size_t i = 0; i < n; ++i) w.point("    Vertex   ", piece.points[mirrored ? n - 1 - i : i]);
                w.line("  End Polygon");
                ++counts.polygons;
            }
        }
        w.line("End PolyList");
        w.line(" End Brush");
        w.line(" Brush=Model'MyLevel." + model + "'");
        w.line("End Actor");
        ++counts.brushes;
    }

    // The rest of the level: liquids, the sky box and every entity that plays.
    std::map<std::string, int> numbers{{"Brush", brushNumber}, {"Model", modelNumber}};
    playable::ActorText actorText{out, w.scale, w.mirror,
                                  [&](const char* prefix) { return names.next(prefix, numbers[prefix]); }};
    std::vector<std::string> quakeNames;
    for (const MipTexture& entry : mapTextures.entries) quakeNames.push_back(entry.named ? entry.name : std::string());
    counts.playable = playable::writePlayable(actorText, {map, tree, entities, space.brushes, textures, quakeNames});
    counts.movers = counts.playable.movers;
    counts.playerStarts = counts.playable.playerStarts;
    counts.lights = counts.playable.lights;
    counts.leftOut = std::int64_t(counts.playable.leftOut.size());
    w.line("End Map");
    return result;
}
