#include "engine/wholemap/newer_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/textures/python_script.h"

namespace {

// Indented as the first generation's file is: the editor reads past leading blanks, and a
// deeper indent grows the file by a quarter.
constexpr std::string_view kActor = "";
constexpr std::string_view kInActor = " ";
constexpr std::string_view kInBrush = "";
constexpr std::string_view kPolygon = "  ";
constexpr std::string_view kVertex = "    Vertex   ";

std::string classPath(const MapScene& scene, const char* name) { return editorClass(scene.settings.frame.editor, name); }

void beginBrush(MapText& text, const MapScene& scene, const char* className, const std::string& actor, bool subtract) {
    text.line(std::string(kActor) + "Begin Actor Class=" + classPath(scene, className) + " Name=" + actor);
    text.line(std::string(kInActor) + (subtract ? "BrushType=Brush_Subtract" : "BrushType=Brush_Add"));
}
void beginModel(MapText& text, const std::string& actor) {
    text.line(std::string(kInActor) + "Begin Brush Name=Model_" + actor);
    text.line(std::string(kInBrush) + "Begin PolyList");
}
void endBrush(MapText& text, const std::string& actor) {
    text.line(std::string(kInBrush) + "End PolyList");
    text.line(std::string(kInActor) + "End Brush");
    text.line(std::string(kInActor) + "Brush=Model'Model_" + actor + "'");
    text.line(std::string(kActor) + "End Actor");
}

// What a polygon on a face of the map carries: its projection, the texture's entry and Q.
struct Texturing {
    const BspTexInfo* texInfo = nullptr;
    const TextureEntry* texture = nullptr;
    Vec3 base;
    bool onFace = false;  // Q found: a polygon on a face of the map, as the first generation counts it
    bool lines = false;   // Origin, TextureU and TextureV
};

// Q on the plane of `points`: Q . S = -s0, Q . T = -t0 (polygon_fit.h).
Texturing texturingOf(const BspTexInfo* ti, const TextureEntry* texture, std::span<const Vec3> points) {
    Texturing t{ti, texture, {}, false, false};
    t.onFace = ti && textureBase(*ti, points.data(), int(points.size()), t.base);
    t.lines = t.onFace && texture && texture->uFactor > 0 && texture->vFactor > 0;
    return t;
}

// Polygons as the newer editors take them, with the scratch of one polygon.
class PolygonWriter {
public:
    PolygonWriter(MapText& text, const MapScene&)
        : text_(text), frame_(text.frame()), vertexLimit_(editorTraits(frame_.editor).vertexLimit) {}

    // `points` counter-clockwise seen from outside the brush in the map's frame; false when the
    // polygon is left out: fewer than 3 points once read back and equal neighbours merged, or no area.
    bool write(std::span<const Vec3> points, const Texturing* texturing);

private:
    struct Written {
        std::size_t at, size;   // its triple in text_
        std::array<float, 3> read;
    };
    // The point as the editor reads it: each number of the text as a float. The float of the
    // double is the same or one step off, which is all a far neighbour needs; a near one is
    // compared by the text's own floats.
    static bool same(const Written& a, const Written& b, const std::string& text);

    MapText& text_;
    const OutputFrame& frame_;
    std::size_t vertexLimit_;
    std::string lines_;
    std::vector<Written> points_;
};

bool PolygonWriter::same(const Written& a, const Written& b, const std::string& text) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.read[std::size_t(i)] - b.read[std::size_t(i)]) >
            4 * std::fabs(std::nextafter(a.read[std::size_t(i)], 0.0f) - a.read[std::size_t(i)]) + 1e-30f)
            return false;
    const auto exact = [&text](const Written& w) {
        std::array<float, 3> v{};
        const char* at = text.c_str() + w.at;
        for (float& f : v) {
            char* stop = nullptr;
            f = std::strtof(at, &stop);
            at = stop + 1;
        }
        return v;
    };
    return exact(a) == exact(b);
}

bool PolygonWriter::write(std::span<const Vec3> points, const Texturing* t) {
    // The mirror turns the winding round: written reversed with it, as it is without.
    const bool mirrored = frame_.mirrored();
    const double k = double(frame_.k), m = double(frame_.mirror);
    const std::size_t n = points.size();
    lines_.clear();
    points_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = points[mirrored ? n - 1 - i : i];
        const double x = m * k * p.x, y = k * p.y, z = k * p.z;
        const std::size_t at = lines_.size();
        lines_.resize(at + T3dStream::kTripleRoom);
        char* const end = T3dStream::formatTriple(lines_.data() + at, x, y, z);
        lines_.resize(std::size_t(end - lines_.data()));
        const Written w{at, lines_.size() - at, {float(x), float(y), float(z)}};
        if (!points_.empty() && same(points_.back(), w, lines_)) {
            lines_.resize(at);
            continue;
        }
        points_.push_back(w);
    }
    while (points_.size() > 1 && same(points_.back(), points_.front(), lines_)) points_.pop_back();
    if (points_.size() < 3 || points_.size() > vertexLimit_) return false;
    Vec3 normal;
    const auto vec = [](const Written& w) { return Vec3{w.read[0], w.read[1], w.read[2]}; };
    const Vec3 o = vec(points_[0]);
    for (std::size_t i = 2; i < points_.size(); ++i) normal = normal + cross(vec(points_[i - 1]) - o, vec(points_[i]) - o);
    if (!(dot(normal, normal) >= kNewerLeastNormal)) return false;

    T3dStream& out = text_.stream();
    out.put(kPolygon);
    out.put("Begin Polygon");
    if (t && t->texture && !t->texture->name.empty()) {
        out.put(" Texture=");
        out.put(t->texture->name);
    }
    out.put("\r\n");
    if (t && t->lines) putExactTextureLines(out, *t->texInfo, t->base, t->texture, frame_.k, frame_.mirror);
    for (const Written& w : points_) {
        out.put(kVertex);
        out.put(std::string_view(lines_.data() + w.at, w.size));
    }
    out.put(kPolygon);
    out.put("End Polygon\r\n");
    return true;
}

bool isLiquid(std::int32_t contents) {
    return contents == openspace::kWater || contents == openspace::kSlime || contents == openspace::kLava;
}

// The liquid of `brush` outside the box (axis-aligned), in convex pieces.
std::vector<openspace::Polyhedron> outsideBox(const openspace::Brush& brush, Vec3 mins, Vec3 maxs) {
    openspace::Polyhedron rest;
    for (const openspace::BrushPolygon& p : brush.polygons) rest.push_back({p.points, p.on});
    std::vector<openspace::Polyhedron> pieces;
    const double lo[3] = {mins.x, mins.y, mins.z}, hi[3] = {maxs.x, maxs.y, maxs.z};
    for (int axis = 0; axis < 3 && !rest.empty(); ++axis) {
        const Vec3 n{axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
        openspace::Polyhedron outside, inside;
        openspace::splitPolyhedron(rest, n, lo[axis], openspace::boxFaceRef(2 * axis), 1e-6, &inside, &outside);
        if (!outside.empty()) pieces.push_back(std::move(outside));
        rest = std::move(inside);
        if (rest.empty()) break;
        outside.clear(), inside.clear();
        openspace::splitPolyhedron(rest, n, hi[axis], openspace::boxFaceRef(2 * axis + 1), 1e-6, &outside, &inside);
        if (!outside.empty()) pieces.push_back(std::move(outside));
        rest = std::move(inside);
    }
    return pieces;
}

}  // namespace

std::vector<TextureEntry> newerTextures(const MapTextures& textures, const WholeMapSettings& settings) {
    std::vector<TextureEntry> out(textures.entries.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string_view name = textures.editorName(i);
        if (!name.empty()) out[i].name = materialPath(settings.contentRoot, settings.package, name);
        const MipTexture& t = textures.entries[i];
        out[i].uFactor = t.width > 0 ? settings.texelScale / double(t.width) : 0;
        out[i].vFactor = t.height > 0 ? settings.texelScale / double(t.height) : 0;
    }
    return out;
}

// The box the open space is carved from, model 0's box and the margin, each side
// counter-clockwise seen from outside.
void writeNewerBox(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    const MapModel& world = scene.map.models[0];
    const double d = kNewerBoxMargin;
    const Vec3 lo{world.mins.x - d, world.mins.y - d, world.mins.z - d};
    const Vec3 hi{world.maxs.x + d, world.maxs.y + d, world.maxs.z + d};
    const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const std::string actor = text.names.unique("Box");
    beginBrush(text, scene, "Brush", actor, false);
    beginModel(text, actor);
    PolygonWriter polygons(text, scene);
    for (const auto& side : sides) {
        const Vec3 quad[4] = {c[side[0]], c[side[1]], c[side[2]], c[side[3]]};
        if (!polygons.write(quad, nullptr)) ++counts.polygonsLeftOut;
    }
    endBrush(text, actor);
}

// The open space, one subtractive brush a carved cell; the world's entity is these.
void writeNewerWorldBrushes(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    for (std::size_t e = 0; e < scene.entities.size(); ++e)
        if (scene.roles[e].role == playable::Role::world) text.claimed[e] = true;
    PolygonWriter polygons(text, scene);
    std::vector<WorldPiece> pieces;
    std::uint64_t work = scene.faces.work;
    for (const openspace::Brush& brush : scene.space.brushes) {
        const std::string actor = text.names.next("Brush_");
        beginBrush(text, scene, "Brush", actor, true);
        beginModel(text, actor);
        if (!worldPieces(text, scene, brush, work, pieces)) return;
        for (const WorldPiece& p : pieces) {
            // Q from the piece itself, so that Origin lies on the plane of the polygon written
            // (welding can leave it a little off the face's).
            const Texturing t = p.face ? texturingOf(p.face->texInfo, p.face->texture, p.piece.points) : Texturing{};
            if (!polygons.write(p.piece.points, &t)) {
                ++counts.polygonsLeftOut;
                continue;
            }
            ++counts.polygons;
            counts.textured += t.onFace;
        }
        endBrush(text, actor);
        ++counts.brushes;
    }
}

// Movers, walls and illusions, each model with faces once, as additive brushes at rest.
void writeNewerBrushEntities(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    PolygonWriter polygons(text, scene);
    std::vector<Vec3> stored, outward;
    for (std::size_t e = 0; e < scene.entities.size(); ++e) {
        const playable::EntityRole& r = scene.roles[e];
        // A model without faces (a compiler keeps none of a clip brush) would be an empty brush.
        if (text.claimed[e] || !playable::isBrushAtRest(r.role) || scene.map.models[r.model].numFaces <= 0) continue;
        const std::int32_t model = r.model;
        text.claimed[e] = true;
        const EntityList::Entity entity = scene.entities[e];
        const std::string_view classname = entity.find("classname").value_or("");
        const std::string actor = text.names.unique(playable::editorName(entity.find("targetname").value_or(classname), "Entity"));
        beginBrush(text, scene, "Brush", actor, false);
        const MapModel& m = scene.map.models[model];
        if (m.origin.x != 0 || m.origin.y != 0 || m.origin.z != 0) text.location({m.origin.x, m.origin.y, m.origin.z});
        beginModel(text, actor);
        for (std::int32_t f = m.firstFace; f < m.firstFace + m.numFaces; ++f) {
            const MapFace& face = scene.map.faces[f];
            facePoints(scene.map, face, stored);
            // Stored clockwise seen from outside the model: turned round to face out.
            outward.assign(stored.rbegin(), stored.rend());
            const BspTexInfo& ti = scene.map.texInfos[face.texInfo];
            const std::size_t mip = static_cast<std::uint32_t>(ti.mipTex);
            const Texturing t = texturingOf(&ti, mip < scene.textures.size() ? &scene.textures[mip] : nullptr, stored);
            if (!polygons.write(outward, &t)) ++counts.polygonsLeftOut;
        }
        endBrush(text, actor);
        ++counts.additive;
    }
}

// Each liquid brush again as a volume of its shape.
void writeNewerVolumes(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    // Teleporter fields compile as water: a region whose every surface is *tele is no water to
    // swim in, as the first generation gives it no zone.
    bool sky = false;
    const std::vector<playable::SurfaceFace> faces = worldSurfaceFaces(scene, sky);
    const playable::LiquidPlan plan = playable::planLiquids(scene.tree, faces, scene.space.brushes, sky);
    std::vector<bool> field(scene.space.brushes.size(), false);
    // A field that shares its region with real water (a teleporter beside a pool) is cut out of
    // that region's brushes: the box of its *tele sheets, taken down to the region's floor, since
    // the field is all the liquid under its surface.
    std::vector<std::optional<std::pair<Vec3, Vec3>>> fieldBox(scene.space.brushes.size());
    for (const playable::LiquidRegion& r : plan.regions) {
        if (r.tele) {
            for (const std::size_t b : r.brushes) field[b] = true;
            ++counts.teleFields;
            continue;
        }
        Vec3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        double floor = HUGE_VAL;
        for (const std::size_t b : r.brushes)
            for (const openspace::BrushPolygon& p : scene.space.brushes[b].polygons)
                for (const Vec3& q : p.points) floor = std::min(floor, q.z);
        for (const playable::LiquidSheet& sheet : plan.sheets) {
            const playable::SurfaceFace& f = faces[sheet.face];
            if (!f.tele || f.points.empty()) continue;
            Vec3 c{0, 0, 0};
            for (const Vec3& q : f.points) c = c + (1.0 / double(f.points.size())) * q;
            const bool inRegion = std::any_of(r.brushes.begin(), r.brushes.end(), [&](std::size_t b) {
                return playable::insideBrush(scene.space.brushes[b], c, 0.5);
            });
            if (!inRegion) continue;
            for (const Vec3& q : f.points) {
                lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
                hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
            }
        }
        if (lo.x > hi.x) continue;
        lo.z = std::min(lo.z, floor);
        for (const std::size_t b : r.brushes) fieldBox[b] = std::pair{lo, hi};
        ++counts.teleFields;
    }
    PolygonWriter polygons(text, scene);
    for (std::size_t b = 0; b < scene.space.brushes.size(); ++b) {
        const openspace::Brush& brush = scene.space.brushes[b];
        if (!isLiquid(brush.contents) || field[b]) continue;
        std::vector<std::vector<std::vector<Vec3>>> pieces;
        if (fieldBox[b]) {
            for (const openspace::Polyhedron& piece : outsideBox(brush, fieldBox[b]->first, fieldBox[b]->second)) {
                pieces.emplace_back();
                for (const openspace::Face& f : piece) pieces.back().push_back(f.points);
            }
        } else {
            pieces.emplace_back();
            for (const openspace::BrushPolygon& polygon : brush.polygons) pieces.back().push_back(polygon.points);
        }
        const bool water = brush.contents == openspace::kWater, slime = brush.contents == openspace::kSlime;
        for (const auto& piece : pieces) {
            const std::string actor = text.names.next(water ? "WaterVolume_" : slime ? "SlimeVolume_" : "LavaVolume_");
            beginBrush(text, scene, water ? "PhysicsVolume" : "PainCausingVolume", actor, false);
            text.line(std::string(kInActor) + "bWaterVolume=True");
            if (!water) {
                text.line(std::string(kInActor) + "bPainCausing=True");
                text.line(std::string(kInActor) + (slime ? "DamagePerSec=4.000000" : "DamagePerSec=50.000000"));
            }
            beginModel(text, actor);
            for (const std::vector<Vec3>& points : piece)
                if (!polygons.write(points, nullptr)) ++counts.polygonsLeftOut;
            endBrush(text, actor);
            ++counts.volumes;
        }
    }
}

void writeNewerPlayerStarts(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    for (std::size_t e = 0; e < scene.entities.size(); ++e) {
        if (text.claimed[e]) continue;
        if (scene.roles[e].role != playable::Role::playerStart) continue;
        const EntityList::Entity entity = scene.entities[e];
        text.claimed[e] = true;
        text.line(std::string(kActor) + "Begin Actor Class=" + classPath(scene, "PlayerStart") +
                  " Name=" + text.names.next("PlayerStart_"));
        text.location(playable::entityOrigin(entity));
        char rotation[96];
        std::snprintf(rotation, sizeof rotation, " Rotation=(Pitch=0,Yaw=%.6f,Roll=0)",
                      newerYaw(playable::entityAngle(entity), text.mirrored()));
        text.line(rotation);
        text.line(std::string(kActor) + "End Actor");
        ++counts.playerStarts;
    }
}

double newerYaw(double angle, bool mirrored) {
    double yaw = std::fmod(angle, 360.0);
    if (mirrored) yaw = 180.0 - yaw;
    yaw = std::fmod(yaw, 360.0);
    if (yaw < 0) yaw += 360.0;
    return yaw >= 360.0 ? 0.0 : yaw;
}
