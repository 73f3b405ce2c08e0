// `tarvelon-kit map`: the whole map as one T3D map file for the editor's File > Import.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/map/entities.h"
#include "engine/t3d/export_settings.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/textures/python_script.h"
#include "engine/wholemap/newer_map.h"
#include "engine/wholemap/whole_map.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "platform/atomic_file.h"

namespace {

constexpr const char* kMapUsage =
    "usage: tarvelon-kit map [options] MAP.bsp\n"
    "\n"
    "Writes the whole map as one T3D map for the editor's File > Import: a builder brush, the\n"
    "open space of the world as convex subtractive brushes textured as in the map, each brush\n"
    "entity (doors, platforms, buttons...) as a mover, the player starts and the lights.\n"
    "For the newer editors (--editor ue5 or ue4): one additive box around the world first,\n"
    "then the open space, the brush entities as additive brushes, water, slime and lava as\n"
    "volumes, and the player starts; textures named as materials under /Game/<root>/<package>.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE       write FILE (default: <map name>.t3d here)\n"
    "      --editor ue1|ue4|ue5\n"
    "                          the editor to write for (default: ue1, the first generation)\n"
    "      --scale N           scale by N x 1.35, for ue4 and ue5 N x 3.2 (default: N = 1)\n"
    "      --no-mirror         keep X as it is (default: mirrored)\n"
    "      --package NAME      the package the textures are in (default: from the map's name,\n"
    "                          as the textures command names it)\n"
    "      --content-root DIR  ue4, ue5: the folder under /Game the packages are in (default:\n"
    "                          Quake)\n"
    "      --texel-scale 100|128\n"
    "                          ue4, ue5: the editor's texel scale (default: 100; 128 when it\n"
    "                          snaps to powers of two)\n"
    "  -h, --help              show this help\n";

// The line the command prints: what was written, how long it took.
void printSummary(const std::string& output, const WholeMapSettings& settings, const WholeMapCounts& c, double seconds) {
    const std::string carving = " (" + std::to_string(c.carve.openLeaves) + " open leaves, " +
                                std::to_string(c.carve.cells) + " cells, " + std::to_string(c.carve.brushes) +
                                " after merging, " + std::to_string(c.carve.openLeavesOutside) +
                                " open leaves outside the bounds left out)";
    if (settings.editor == WholeMapEditor::ue1) {
        std::printf("wrote %s: %s%s, %s (%lld on map faces), %s, %s, %s, %s left out; %.2f s\n", output.c_str(),
                    counted(c.brushes, "brush", "brushes").c_str(), carving.c_str(),
                    counted(c.polygons, "polygon", "polygons").c_str(), static_cast<long long>(c.textured),
                    counted(c.movers, "mover", "movers").c_str(),
                    counted(c.playerStarts, "player start", "player starts").c_str(),
                    counted(c.lights, "light", "lights").c_str(), counted(c.leftOut, "entity", "entities").c_str(),
                    seconds);
        return;
    }
    std::printf("wrote %s for %s: a box, %s%s, %s (%lld on map faces, %lld without area left out), %s, %s, %s, %s "
                "left out; %.2f s\n",
                output.c_str(), settings.editor == WholeMapEditor::ue4 ? "UE4" : "UE5",
                counted(c.brushes, "brush", "brushes").c_str(), carving.c_str(),
                counted(c.polygons, "polygon", "polygons").c_str(), static_cast<long long>(c.textured),
                static_cast<long long>(c.polygonsLeftOut), counted(c.additive, "additive brush", "additive brushes").c_str(),
                counted(c.volumes, "volume", "volumes").c_str(),
                counted(c.playerStarts, "player start", "player starts").c_str(),
                counted(c.leftOut, "entity", "entities").c_str(), seconds);
}

// `bytes` into `output`, whole or not at all; 0 after a message.
int writeMapFile(const std::string& output, std::string_view bytes) {
    AtomicFile file(output);
    std::string error;
    if (!file.open(error)) {
        kitError("%s: cannot create: %s", output.c_str(), error.c_str());
        return 0;
    }
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    if (!written) {
        const std::string why = errno ? std::strerror(errno) : "write failed";
        file.commit(false, error);
        kitError("%s: cannot write: %s", output.c_str(), why.c_str());
        return 0;
    }
    if (!file.commit(true, error)) {
        kitError("%s: cannot write: %s", output.c_str(), error.c_str());
        return 0;
    }
    return 1;
}

// Every model is written, with texture lines: the bound convert puts on them, with the factor of
// the editor written for; the newer editors' box around the world is written too. 0 after a
// message when a point would lie past the edge of the world.
int scaleFitsTheWorld(const char* mapPath, const std::string& scaleText, const Map& map, const MapTree& tree,
                      const WholeMapSettings& settings) {
    std::vector<std::int32_t> models(std::size_t(map.modelCount));
    for (std::int32_t m = 0; m < map.modelCount; ++m) models[std::size_t(m)] = m;
    ScaleReach reach = scaleReach(map, models);
    const bool newer = settings.editor != WholeMapEditor::ue1;
    if (newer)
        for (int a = 0; a < 3; ++a)
            reach.coordinate = std::fmax(reach.coordinate, std::fmax(std::fabs(double(tree.mins[a])),
                                                                     std::fabs(double(tree.maxs[a]))) + kNewerBoxMargin);
    return scaleInsideTheWorld(mapPath, scaleText, settings.scale, reach, true, newer ? kNewerScaleUnit : kScaleUnit);
}

}  // namespace

int mapCommand(int argc, char** argv) {
    std::string output, package;  // package empty: from the map's name
    WholeMapSettings settings;
    std::string scaleText = "1", contentRoot, texelScale;  // as given
    const KitOption options[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--editor", {}, OptionTakes::value, [&](const std::string& v) { return takeEditor(v, settings.editor); }},
        {"--scale", {}, OptionTakes::value, [&](const std::string& v) { scaleText = v; return takeScale(v, settings.scale); }},
        {"--no-mirror", {}, [&] { settings.mirror = 1.0f; }},
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, package); }},
        {"--content-root", {}, OptionTakes::value, [&](const std::string& v) { contentRoot = v; return contentRootProblem(v); }},
        {"--texel-scale", {}, OptionTakes::value, [&](const std::string& v) {
             texelScale = v;
             return v == "100" || v == "128" ? std::string() : "takes 100 or 128, not '" + v + "'";
         }},
    };
    std::vector<const char*> maps;
    if (int status = kExitUsage; !readCommandLine({kMapUsage, options, "map"}, argc, argv, maps, status)) return status;
    const char* mapPath = maps[0];
    const bool newer = settings.editor != WholeMapEditor::ue1;
    if (!newer && !(contentRoot.empty() && texelScale.empty()))
        return usageError(kMapUsage, std::string("option '") + (contentRoot.empty() ? "--texel-scale" : "--content-root") +
                                         "' is for the newer editors: give --editor ue5 or ue4 with it");
    if (newer) {
        parseKitScale(scaleText, settings.scale, kNewerScaleUnit);
        if (!contentRoot.empty()) settings.contentRoot = contentRoot;
        if (!texelScale.empty()) settings.texelScale = std::atof(texelScale.c_str());
    }

    const auto started = std::chrono::steady_clock::now();
    Map map{};
    MapEntityText entityText;
    MapTree tree;
    if (!loadMap(mapPath, map, &entityText, &tree)) return kExitFailed;
    const std::string shown = inputName(mapPath);
    if (map.modelCount < 1) {
        kitError("%s: the map has no models, so no world to write", shown.c_str());
        return kExitFailed;
    }
    if (!scaleFitsTheWorld(mapPath, scaleText, map, tree, settings)) return kExitFailed;
    const std::string base = mapBaseName(mapPath);
    settings.package = packageFor(package, mapPath);
    if (output.empty()) output = (base.empty() ? std::string("map") : base) + ".t3d";

    EntityList entities(entityText.read ? std::move(entityText.bytes) : std::string());
    WholeMapResult result;
    try {
        T3dStream text;  // in memory first: nothing is written for a map that cannot be
        result = writeWholeMap(text, map, tree, entities, settings);
        if (!result.error.empty()) {
            kitError("%s: %s; nothing written", shown.c_str(), result.error.c_str());
            return kExitFailed;
        }
        if (!writeMapFile(output, text.text())) return kExitFailed;
    } catch (const std::bad_alloc&) {
        kitError("%s: out of memory", shown.c_str());
        return kExitFailed;
    }
    printSummary(output, settings, result.counts,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return kExitOk;
}
