#include "engine/wholemap/whole_map.h"

#include <algorithm>
#include <span>

#include "engine/t3d/t3d_stream.h"
#include "engine/textures/texture_table.h"
#include "engine/wholemap/entity_links.h"
#include "engine/wholemap/map_stages.h"
#include "engine/wholemap/newer_map.h"

namespace {

// The carver's tolerances are tuned in map units for the default scale; the editor's are
// absolute in its own units, so they shrink in map units as the scale grows.
openspace::Settings carveSettings(const WholeMapSettings& settings) {
    openspace::Settings s;
    const double f = toleranceFactor(settings);
    s.collinear *= f;
    // Welding, snapping and cutting move points: at large scales by no more than the editor's
    // units allow, or a polygon bends past its plane tolerance; at small scales as at the default.
    s.weld *= std::min(f, 1.0);
    s.integerSnap *= std::min(f, 1.0);
    s.onPlane *= std::min(f, 1.0);
    s.minArea *= f * f;  // the editor drops a polygon by its area as written
    return s;
}

constexpr MapStage kStages[] = {writeBuilderBrush, writeWorldBrushes, writeLiquidZones, writeSkyBox, writeEntityActors};

constexpr MapStage kNewerStages[] = {writeNewerBox, writeNewerWorldBrushes, writeNewerBrushEntities, writeNewerVolumes,
                                     writeNewerPlayerStarts, writeNewerLights, writeNewerSky};


}  // namespace

WholeMapResult writeWholeMap(T3dStream& out, const Map& map, const MapTree& mapTree, const EntityList& entities,
                             const WholeMapSettings& settings) {
    WholeMapResult result;
    const openspace::Tree tree = mapTree.tree();
    // A map made without one (an editor's test map, a compiler stopped early) is not a broken one.
    if (tree.nodes.empty()) {
        result.error = "the map has no tree (its node table is empty), so there is no open space to carve";
        return result;
    }
    const openspace::TreeCheck check = openspace::checkTree(tree);
    if (!check.error.empty()) {
        result.error = "the map's tree is broken: " + check.error;
        return result;
    }
    const EditorTraits& editor = editorTraits(settings.frame.editor);
    const bool newer = editor.newer;
    openspace::Settings carving = carveSettings(settings);
    carving.maxPolygonPoints = editor.vertexLimit;
    const openspace::OpenSpace space = openspace::carveOpenSpace(tree, carving);
    if (!space.error.empty()) {
        result.error = "the open space cannot be carved: " + space.error;
        return result;
    }
    result.counts.carve = space.counts;
    // The textures as convert names and stretches them, or as the newer editors' materials, by
    // directory index.
    const MapTextures mapTextures =
        readMapTextures(std::span<const std::uint8_t>(map.textureData.get(), map.textureDataLength()));
    const std::vector<TextureEntry> textures =
        newer ? newerTextures(mapTextures, settings) : writerTextures(mapTextures, settings.package);
    const FaceIndex faces = indexWorldFaces(map, tree, textures);

    const playable::SceneRoles roles = playable::classifyEntities(map, entities);
    ExportSettings models = kitExportSettings(settings.frame);
    models.textures = &textures;
    models.includeWater = true;  // a func_illusionary of water is drawn as the game draws it
    const MapScene scene{map, tree, space, faces, entities, roles, settings, models, textures, mapTextures};
    MapText text(out, settings.frame, entities.size());
    // An actor named as a Tag would read, in the editor, as the thing its triggers name.
    if (!newer)
        for (std::size_t e = 0; e < entities.size(); ++e)
            if (const auto name = entities[e].find("targetname"); name && !name->empty()) text.names.take(playable::safeTag(*name));
    text.line("Begin Map");
    if (newer) text.line("Begin Level");
    for (const MapStage stage : newer ? std::span<const MapStage>(kNewerStages) : std::span<const MapStage>(kStages)) {
        stage(text, scene, result.counts);
        if (!text.error.empty()) {
            result.error = text.error;
            return result;
        }
    }
    if (newer) text.line("End Level");
    text.line("End Map");
    for (const bool written : text.claimed) result.counts.leftOut += !written;
    return result;
}
