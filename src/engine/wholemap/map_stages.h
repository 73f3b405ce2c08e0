// The stages of the whole map (whole_map.h). The driver checks the tree, carves it, indexes the
// world's faces, then runs the stages in order: each writes its actors into one MapText given
// the carved space, the face index, the entities and the settings, claims the entities it
// wrote and adds to the counts. An entity no stage claims is counted as left out.
//
// A new kind of actor is a new stage: a function of the MapStage shape and a place in the
// driver's list. Stages that write actors for entities walk them in entity order and take
// only the ones not claimed yet, so that the first stage that knows an entity writes it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry/vec3.h"
#include "engine/map/entities.h"
#include "engine/map/map.h"
#include "engine/t3d/export_settings.h"
#include "engine/textures/texture_table.h"
#include "engine/wholemap/liquids.h"
#include "engine/wholemap/open_space.h"
#include "engine/wholemap/texture_pieces.h"
#include "engine/wholemap/whole_map.h"

class T3dStream;

// One face of model 0 as the world brushes texture it.
struct WorldFace {
    std::vector<Vec3> points;
    const BspTexInfo* texInfo = nullptr;
    const TextureEntry* texture = nullptr;  // convert's name and stretch; null without an entry
    bool sky = false;
};

// Model 0's faces by the tree plane they lie on: the one they name when they lie on it, else
// the one found where they lie; planes stored twice count as one. The faces on no plane of the
// tree are looked for on every polygon. FacePolygon::key indexes `faces`.
struct FaceIndex {
    std::vector<WorldFace> faces;
    std::vector<std::vector<openspace::FacePolygon>> byPlane;  // by the first plane at that place
    std::vector<std::int32_t> samePlane;  // each plane's first plane at its place
    // The sides of the tree's box (openspace::boxFaceRef): the tree plane at the same place, or
    // -1 and the faces lying there.
    std::array<std::int32_t, 6> boxPlane{-1, -1, -1, -1, -1, -1};
    std::array<std::vector<openspace::FacePolygon>, 6> onBox;
    std::vector<openspace::FacePolygon> loose;
    std::uint64_t work = 0;  // planes tried while indexing

    std::span<const openspace::FacePolygon> onPlane(std::int32_t plane) const {
        if (plane < 0) {
            const std::int64_t k = -1 - std::int64_t(plane);
            if (k >= 6) return {};
            return boxPlane[std::size_t(k)] >= 0 ? byPlane[std::size_t(boxPlane[std::size_t(k)])] : onBox[std::size_t(k)];
        }
        if (std::size_t(plane) >= byPlane.size()) return {};
        return byPlane[std::size_t(samePlane[std::size_t(plane)])];
    }
};
FaceIndex indexWorldFaces(const Map& map, const openspace::Tree& tree, const std::vector<TextureEntry>& textures);

// The face's points in the order it stores them (clockwise seen from the side it shows), into
// `out`, which is cleared first.
void facePoints(const Map& map, const MapFace& face, std::vector<Vec3>& out);

// Names of the actors and brush models, unique regardless of case.
class NameSet {
public:
    bool take(const std::string& name);
    // `base`, or base_2, base_3.. when taken.
    std::string unique(const std::string& base);
    // prefix N for the next N not taken, counting from `first` the first time a prefix is asked for.
    std::string next(const std::string& prefix, int first = 1);

private:
    std::set<std::string> taken_;
    std::map<std::string, int> counters_;
};

// The text of the map file as the stages write it: lines, points in the output frame, names.
class MapText {
public:
    MapText(T3dStream& out, const OutputFrame& frame, std::size_t entityCount);

    void line(std::string_view text);
    // The label and x, y, z as the writer writes a triple.
    void label(std::string_view label, double x, double y, double z);
    // The label and k M p.
    void point(std::string_view label, Vec3 p);
    // " Location=(X=..,Y=..,Z=..)" of k M p.
    void location(Vec3 p);
    void property(std::string_view name, long long value);
    // " NAME=(X=..,Y=..,Z=..)" of k M p: a point or a displacement as written.
    void vector(std::string_view name, Vec3 p);
    // " NAME=<value as %.6f>".
    void number(std::string_view name, double value);
    const OutputFrame& frame() const { return frame_; }
    double scale() const { return double(frame_.k); }
    double mirror() const { return double(frame_.mirror); }

    T3dStream& stream() { return out_; }
    bool mirrored() const { return frame_.mirrored(); }
    // A stage that cannot finish says why; the driver stops there and nothing is written.
    void fail(std::string reason) { error = std::move(reason); }

    std::string error;
    NameSet names;
    std::vector<bool> claimed;  // per entity: written by a stage, or the world

private:
    T3dStream& out_;
    const OutputFrame frame_;
};

// What every stage reads.
struct MapScene {
    const Map& map;
    const openspace::Tree& tree;
    const openspace::OpenSpace& space;
    const FaceIndex& faces;
    const EntityList& entities;
    const playable::SceneRoles& roles;  // by entity
    const WholeMapSettings& settings;
    // The models as convert writes them (kitExportSettings) in the frame, water included, with
    // the textures' entries: the movers, walls and liquid sheets.
    const ExportSettings& models;
    const std::vector<TextureEntry>& textures;  // by texture directory index
    const MapTextures& mapTextures;             // the same entries as the map names them
};

// Map-unit tolerances set for the default scale times this keep their size in the editor's
// units at the scale written: 1 at the default.
inline double toleranceFactor(const WholeMapSettings& settings) { return double(kScaleUnit) / double(settings.frame.k); }

using MapStage = void (*)(MapText& text, const MapScene& scene, WholeMapCounts& counts);

// A piece of a carved brush's polygon as the world's stages write it, with the world face it
// lies on (null: on none).
struct WorldPiece {
    openspace::TexturePiece piece;
    const WorldFace* face = nullptr;
};
// The pieces of `brush`, in polygon order, each of 3 points or more and at most the editor's
// vertex limit: each polygon cut along the world faces on it, or whole where a piece would face
// off its plane or be too small for the editor to keep; for an editor that reads floats
// (EditorTraits::readsFloats), also where it would do so once
// its points are read as floats in the output frame (the newer editors' far larger k puts the
// points where a float's step is coarse), or where a piece would have an edge shorter than
// twice the editor's point tolerance; there, a piece that welding bent so far that a
// point of the brush lies in front of it as read is folded into a fan of flat triangles where
// a corner gives one that keeps the brush behind. Then the pieces meet edge to edge
// (openspace::joinPieces): a point of one on another's edge goes into it, unless, as read, that
// would turn the piece off the brush. `out` is cleared first. `work` counts the faces tried, on
// from the face index's own; past settings.maxWork the stage fails (text.fail) and false
// comes back.
bool worldPieces(MapText& text, const MapScene& scene, const openspace::Brush& brush,
                 std::uint64_t& work, std::vector<WorldPiece>& out);

// The stages, in the order the driver runs them.
void writeBuilderBrush(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeWorldBrushes(MapText& text, const MapScene& scene, WholeMapCounts& counts);
// Model 0's faces as the liquid plan probes them (liquids.h), and whether any is sky.
std::vector<playable::SurfaceFace> worldSurfaceFaces(const MapScene& scene, bool& sky);
// Liquid sheets and their zones (liquids.h), then the sky box (sky_box.h).
void writeLiquidZones(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeSkyBox(MapText& text, const MapScene& scene, WholeMapCounts& counts);
// Every entity that plays, in entity order: movers with their keys, walls, illusions, triggers,
// teleporters, relays, counters, player starts and lights (entity_links.h, mover_keys.h,
// triggers.h); it claims the corners trains follow too.
void writeEntityActors(MapText& text, const MapScene& scene, WholeMapCounts& counts);
