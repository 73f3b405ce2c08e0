// The liquid and sky stages of the whole map: sheets on the liquid surfaces with their zone
// actors, and the sky box with its SkyZoneInfo. What lies where is liquids.h's and sky_box.h's.
#include <algorithm>
#include <map>

#include "engine/t3d/poly_flags.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/brush_writer.h"
#include "engine/wholemap/liquids.h"
#include "engine/wholemap/map_stages.h"
#include "engine/wholemap/sky_box.h"

namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The map's own name of a face's texture, empty when the directory does not have it.
std::string_view quakeName(const MapScene& scene, const MapFace& face) {
    const std::size_t mip = static_cast<std::uint32_t>(scene.map.texInfos[face.texInfo].mipTex);
    if (mip >= scene.mapTextures.entries.size() || !scene.mapTextures.entries[mip].named) return {};
    return scene.mapTextures.entries[mip].name;
}

}  // namespace

std::vector<playable::SurfaceFace> worldSurfaceFaces(const MapScene& scene, bool& sky) {
    const Map& map = scene.map;
    const MapModel& world = map.models[0];
    // Every face is probed, whatever its texture: the tree alone says what lies either side.
    std::vector<playable::SurfaceFace> faces(std::size_t(std::max(world.numFaces, 0)));
    sky = false;
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        const std::string_view name = quakeName(scene, face);
        sky = sky || isSkyFace(map, map.texInfos[face.texInfo], true);
        playable::SurfaceFace& sf = faces[std::size_t(f - world.firstFace)];
        sf.tele = startsWith(name, "*tele");
        sf.projection = face.texInfo;
        facePoints(map, face, sf.points);
    }
    return faces;
}

void writeLiquidZones(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    const Map& map = scene.map;
    const MapModel& world = map.models[0];
    bool sky = false;
    const std::vector<playable::SurfaceFace> faces = worldSurfaceFaces(scene, sky);
    const playable::LiquidPlan plan = playable::planLiquids(scene.tree, faces, scene.space.brushes, sky);
    playable::PlayableCounts& p = counts.playable;
    p.zones = plan.zones;
    p.regionsWithoutPortals = plan.regionsWithoutPortals;

    // Each sheet is the face as convert writes it, with its texture and exact texture lines.
    const ExportSettings& settings = scene.models;
    PolyListWriter<MapRecords> writer(map, settings);
    BrushWriter brush(text);
    for (const playable::LiquidSheet& sheet : plan.sheets) {
        const bool tele = faces[sheet.face].tele;
        const long long flags = kPolyNotSolid | kPolyTwoSided | (tele ? 0 : kPolyTranslucent) | (sheet.portal ? kPolyPortal : 0);
        brush.begin("Brush", text.names.next("Brush"), Csg::add, flags);
        brush.beginModel();
        brush.face(writer, map.faces[world.firstFace + std::int32_t(sheet.face)], reversedVertexOrder(settings, 0));
        brush.endModel();
        brush.end();
        ++p.sheets;
        p.teleSheets += tele;
    }
    static const char* const kZoneClass[3] = {"WaterZone", "SlimeZone", "LavaZone"};
    for (const playable::LiquidRegion& r : plan.regions) {
        if (!r.zone) continue;
        const int kind = r.contents == openspace::kWater ? 0 : r.contents == openspace::kSlime ? 1 : 2;
        text.line(std::string("Begin Actor Class=") + kZoneClass[kind] + " Name=" + text.names.next(kZoneClass[kind], 0));
        text.location(r.zonePoint);
        // Quake's damage with the feet in, not the classes' own 40 a second.
        if (kind == 1) text.number("DamagePerSec", 4);
        if (kind == 2) text.number("DamagePerSec", 50);
        text.line("End Actor");
        ++p.liquidZones[kind];
    }
}

void writeSkyBox(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    const Map& map = scene.map;
    const MapModel& world = map.models[0];
    // The sky texture most of the world's sky faces carry.
    std::map<std::size_t, std::int64_t> uses;
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const BspTexInfo& ti = map.texInfos[map.faces[f].texInfo];
        const std::size_t mip = static_cast<std::uint32_t>(ti.mipTex);
        if (isSkyFace(map, ti, true) && mip < scene.textures.size()) ++uses[mip];
    }
    if (uses.empty()) return;
    std::size_t sky = uses.begin()->first;
    for (const auto& [mip, n] : uses)
        if (n > uses[sky]) sky = mip;
    const TextureEntry& texture = scene.textures[sky];
    const playable::SkyBox box = playable::skyBox({world.mins.x, world.mins.y, world.mins.z}, {world.maxs.x, world.maxs.y, world.maxs.z});
    BrushWriter brush(text);
    brush.begin("Brush", text.names.next("Brush"), Csg::subtract);
    brush.beginModel();
    for (const openspace::BrushPolygon& polygon : box.brush.polygons) {
        // A compiler's projection for the side's axis, zero at the world's origin, in the image's texels.
        const int axis = (-1 - polygon.on.plane) / 2;
        BspTexInfo projection{};
        projection.sAxis = axis == 0 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
        projection.tAxis = axis == 2 ? Vector3{0, -1, 0} : Vector3{0, 0, -1};
        const Vec3 p0 = polygon.points[0];
        const Vec3 q = axis == 0 ? Vec3{p0.x, 0, 0} : axis == 1 ? Vec3{0, p0.y, 0} : Vec3{0, 0, p0.z};
        // Facing out of the brush, as the carver's brushes do.
        brush.polygon(polygon.points, {texture.name, false, &projection, q, &texture});
    }
    brush.endModel();
    brush.end();
    text.line("Begin Actor Class=SkyZoneInfo Name=" + text.names.next("SkyZoneInfo", 0));
    text.location(box.zonePoint);
    text.line("End Actor");
    counts.playable.skyBox = true;
}
